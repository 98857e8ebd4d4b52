# The benchmarks' worlds, which the soaks and the Windows checks play too. Included by bench/ and
# by tests/, either of which may be configured without the other; the first to ask defines it.
if(NOT TARGET twinholster_bench_worlds)
  add_library(twinholster_bench_worlds STATIC ${CMAKE_CURRENT_LIST_DIR}/worlds.cpp)
  target_link_libraries(twinholster_bench_worlds PUBLIC twinholster_sim)
  # The worlds hold the plugin's own state for the in-process plugin: natively its library; under
  # Windows, where the plugin is the .asi the programs load, its headers alone.
  if(WIN32)
    target_link_libraries(twinholster_bench_worlds PUBLIC twinholster_plugin_headers)
  else()
    target_link_libraries(twinholster_bench_worlds PUBLIC twinholster_plugin)
  endif()
endif()
