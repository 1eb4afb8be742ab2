# The trace is linked ahead of the driver, as a program started with
# --trace has it loaded first.
stagetune_add_bench(sim_shared_bench ${CMAKE_CURRENT_LIST_DIR}/sim_shared_bench.cpp
  LIBS ${CMAKE_DL_LIBS})
target_link_libraries(sim_shared_bench PRIVATE qbctrace)
target_compile_definitions(sim_shared_bench PRIVATE
  QBCSIM_CTL_PROGRAM="$<TARGET_FILE:qbcsim-ctl>")
add_dependencies(sim_shared_bench qbcsim-ctl)
