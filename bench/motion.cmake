if(TARGET stagetune_ui)
  stagetune_add_bench(motion_bench ${CMAKE_CURRENT_LIST_DIR}/motion_bench.cpp LIBS stagetune_ui_bench_support)
endif()
