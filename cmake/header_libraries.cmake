# The header-only libraries the tools use, Debian's nlohmann/json and CLI11, as one target each
# for both platforms: natively by their own packages' targets; under the Windows toolchain from
# the build machine's /usr/include, put last, after every system folder, so that mingw's headers
# are always found first and only what mingw lacks comes from there.
if(WIN32)
  find_path(TWINHOLSTER_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(TWINHOLSTER_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  add_library(twinholster_json INTERFACE)
  target_compile_options(twinholster_json INTERFACE
                         "SHELL:-idirafter ${TWINHOLSTER_NLOHMANN_INCLUDE}")
  add_library(twinholster_cli INTERFACE)
  target_compile_options(twinholster_cli INTERFACE "SHELL:-idirafter ${TWINHOLSTER_CLI11_INCLUDE}")
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 2 CONFIG REQUIRED)
  add_library(twinholster_json INTERFACE)
  target_link_libraries(twinholster_json INTERFACE nlohmann_json::nlohmann_json)
  add_library(twinholster_cli INTERFACE)
  target_link_libraries(twinholster_cli INTERFACE CLI11::CLI11)
endif()
