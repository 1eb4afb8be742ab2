stagetune_add_bench(sim_bench ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp)
