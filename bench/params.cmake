stagetune_add_bench(params_bench ${CMAKE_CURRENT_LIST_DIR}/params_bench.cpp)
