stagetune_add_bench(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
