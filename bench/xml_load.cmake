# bench/xml_load: XmlTree::load against pugixml on a generated ~1 MB offer answer.
# pugixml is a dependency of this benchmark only.
find_package(pugixml QUIET)
if(pugixml_FOUND AND TARGET kestrani_xml)
  add_executable(xml_load ${CMAKE_CURRENT_LIST_DIR}/xml_load.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/xml_load_fixture.cpp)
  target_link_libraries(xml_load PRIVATE kestrani_xml kestrani_flags pugixml::pugixml
                                         benchmark::benchmark)
else()
  message(STATUS "bench/xml_load skipped: pugixml not found")
endif()
