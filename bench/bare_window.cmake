# The peak memory of a bare Qt window with the desktop program's font: what any
# window costs here, beside the window program's own figure.
if(KESTRANI_GUI)
  add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE kestrani_ui)
endif()
