if(TARGET stagetune_ui)
  stagetune_add_bench(diag_bench ${CMAKE_CURRENT_LIST_DIR}/diag_bench.cpp LIBS stagetune_ui_bench_support)
endif()
