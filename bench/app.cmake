if(TARGET stagetune_ui)
  stagetune_add_bench(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS stagetune_ui_bench_support)
  # Not a Google Benchmark program: scripts/idle-cpu runs it.
  add_executable(idle_cpu ${CMAKE_CURRENT_LIST_DIR}/idle_cpu.cpp)
  target_link_libraries(idle_cpu PRIVATE stagetune_bench_support stagetune_ui)
endif()
