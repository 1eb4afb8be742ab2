if(TARGET stagetune_ui)
  stagetune_add_bench(scope_bench ${CMAKE_CURRENT_LIST_DIR}/scope_bench.cpp LIBS stagetune_ui_bench_support)
endif()
