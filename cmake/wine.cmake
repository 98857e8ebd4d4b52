# The Wine that plays the Windows build, and the environment it plays in: the Windows build's
# own prefix, quiet, and no attempt at installing Mono or Gecko. The Windows checks run with it,
# and the runner's relay has it compiled in, so both start Wine alike.
find_program(TWINHOLSTER_WINE NAMES wine64 HINTS /usr/lib/wine)
set(TWINHOLSTER_WINDOWS_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/windows"
    CACHE PATH "Where the Windows build puts the programs played under Wine")

if(WIN32)
  set(wine_prefix "${CMAKE_BINARY_DIR}/wine-prefix")
else()
  set(wine_prefix "${TWINHOLSTER_WINDOWS_BUILD_DIR}/wine-prefix")
endif()
# Debian's /usr/bin/wine wrapper asks for a 32-bit Wine that a 64-bit program never needs.
set(wine_loader "${TWINHOLSTER_WINE}")
if(NOT TWINHOLSTER_WINE)
  set(wine_loader wine64)
endif()
set(TWINHOLSTER_WINE_LOADER "${wine_loader}")
set(TWINHOLSTER_WINE_PREFIX "${wine_prefix}")
set(TWINHOLSTER_WINE_ENVIRONMENT
    "WINEPREFIX=${wine_prefix}"
    "WINELOADER=${wine_loader}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
