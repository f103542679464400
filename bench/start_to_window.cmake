# From the desktop program's process start to its main window shown, against
# the simulator with no latency.
if(KESTRANI_GUI)
  add_executable(start_to_window ${CMAKE_CURRENT_LIST_DIR}/start_to_window.cpp)
  target_link_libraries(start_to_window PRIVATE kestrani_ui kestrani_test_support)
  target_include_directories(start_to_window PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
