stagetune_add_bench(tools_bench ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp)
target_compile_definitions(tools_bench PRIVATE CLI_PROGRAM="$<TARGET_FILE:stagetune-cli>")
add_dependencies(tools_bench stagetune-cli)
