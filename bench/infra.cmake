stagetune_add_bench(infra_bench ${CMAKE_CURRENT_LIST_DIR}/infra_bench.cpp LIBS brvlog_viewer)
