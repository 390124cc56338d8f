# The report's wording and kinds tables, shipped beside the converter.
foreach(table sorvant_wording.tsv sorvant_kinds.tsv)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${table} ${CMAKE_BINARY_DIR}/bin/${table} COPYONLY)
endforeach()

# The part clip writer's template data module, from its hex description.
add_executable(mkaddclips_template ${CMAKE_CURRENT_LIST_DIR}/mkaddclips_template.cpp)
target_link_libraries(mkaddclips_template PRIVATE common ZLIB::ZLIB)
set_target_properties(mkaddclips_template PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(QUORVEL_ADDCLIPS_TEMPLATE ${CMAKE_BINARY_DIR}/generated/sorvant/addclips_template.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/sorvant)
add_custom_command(
  OUTPUT ${QUORVEL_ADDCLIPS_TEMPLATE}
  COMMAND mkaddclips_template ${CMAKE_CURRENT_LIST_DIR}/addclips_template.hex ${QUORVEL_ADDCLIPS_TEMPLATE}
  DEPENDS mkaddclips_template ${CMAKE_CURRENT_LIST_DIR}/addclips_template.hex
  COMMENT "Generating the part clip template data"
  VERBATIM)
add_custom_target(addclips_template DEPENDS ${QUORVEL_ADDCLIPS_TEMPLATE})
target_sources(sorvant_lib PRIVATE ${QUORVEL_ADDCLIPS_TEMPLATE})
add_dependencies(sorvant_lib addclips_template)

# The clip importers' template data module (file record, whole-file clip, lane row).
add_executable(mkaddclip_template ${CMAKE_CURRENT_LIST_DIR}/mkaddclip_template.cpp)
target_link_libraries(mkaddclip_template PRIVATE common ZLIB::ZLIB)
set_target_properties(mkaddclip_template PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(QUORVEL_ADDCLIP_TEMPLATE ${CMAKE_BINARY_DIR}/generated/sorvant/addclip_template.cpp)
add_custom_command(
  OUTPUT ${QUORVEL_ADDCLIP_TEMPLATE}
  COMMAND mkaddclip_template ${CMAKE_CURRENT_LIST_DIR}/addclip_template.hex ${QUORVEL_ADDCLIP_TEMPLATE}
  DEPENDS mkaddclip_template ${CMAKE_CURRENT_LIST_DIR}/addclip_template.hex
  COMMENT "Generating the clip import template data"
  VERBATIM)
add_custom_target(addclip_template DEPENDS ${QUORVEL_ADDCLIP_TEMPLATE})
target_sources(sorvant_lib PRIVATE ${QUORVEL_ADDCLIP_TEMPLATE})
add_dependencies(sorvant_lib addclip_template)
