# How long "导入列表" takes to bring a list file of 20,000 lines into the
# window's list view.
if(KESTRANI_GUI AND TARGET kestrani_gui_test_support)
  add_executable(list_import ${CMAKE_CURRENT_LIST_DIR}/list_import.cpp)
  target_link_libraries(list_import PRIVATE kestrani_gui_test_support)
endif()
