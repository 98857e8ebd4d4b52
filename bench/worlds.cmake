# The benchmarks' worlds, which the soaks and the Windows checks play too. Included by bench/ and
# by tests/, either of which may be configured without the other; the first to ask defines it.
if(NOT TARGET twinholster_bench_worlds)
  add_library(twinholster_bench_worlds STATIC ${CMAKE_CURRENT_LIST_DIR}/worlds.cpp)
  target_link_libraries(twinholster_bench_worlds PUBLIC twinholster_sim)
endif()
