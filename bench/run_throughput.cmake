# Items per second of a generation run against the simulator at 50 ms latency,
# shipped against the one-at-a-time design in the same process run; then CPU per
# item and peak memory of a 1000-item run at no latency.
add_executable(run_throughput ${CMAKE_CURRENT_LIST_DIR}/run_throughput.cpp
  ${PROJECT_SOURCE_DIR}/tests/generation/market_credentials.cpp)
target_link_libraries(run_throughput PRIVATE kestrani_generation kestrani_collection kestrani_workspace
  kestrani_test_support)
target_include_directories(run_throughput PRIVATE ${PROJECT_SOURCE_DIR}/tests
  ${PROJECT_SOURCE_DIR}/tests/generation)
