stagetune_add_bench(controller_bench ${CMAKE_CURRENT_LIST_DIR}/controller_bench.cpp)
