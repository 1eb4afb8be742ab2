if(TARGET stagetune_ui)
  stagetune_add_bench(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS stagetune_ui_bench_support)
endif()
