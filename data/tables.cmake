# The report's wording and kinds tables, shipped beside the converter.
foreach(table sorvant_wording.tsv sorvant_kinds.tsv)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${table} ${CMAKE_BINARY_DIR}/bin/${table} COPYONLY)
endforeach()

# A template data module of sorvant's writers, written by data/mkNAME.cpp from its hex
# description data/NAME.hex.
function(quorvel_hex_template name comment)
  add_executable(mk${name} ${CMAKE_CURRENT_LIST_DIR}/mk${name}.cpp)
  target_link_libraries(mk${name} PRIVATE common ZLIB::ZLIB)
  set_target_properties(mk${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/sorvant/${name}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/sorvant)
  add_custom_command(
    OUTPUT ${out}
    COMMAND mk${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.hex ${out}
    DEPENDS mk${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.hex
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${out})
  target_sources(sorvant_writers PRIVATE ${out})
  add_dependencies(sorvant_writers ${name})
endfunction()

# The part clip writer's: the clip entry of one part.
quorvel_hex_template(addclips_template "Generating the part clip template data")
# The clip importers': file record, whole-file clip, lane row.
quorvel_hex_template(addclip_template "Generating the clip import template data")

# A table module of sorvant's writers, written by data/mkNAME.cpp alone.
function(quorvel_table name comment)
  add_executable(mk${name} ${CMAKE_CURRENT_LIST_DIR}/mk${name}.cpp)
  target_link_libraries(mk${name} PRIVATE common)
  set_target_properties(mk${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/sorvant/${name}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/sorvant)
  add_custom_command(
    OUTPUT ${out}
    COMMAND mk${name} ${out}
    DEPENDS mk${name}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${out})
  target_sources(sorvant_writers PRIVATE ${out})
  add_dependencies(sorvant_writers ${name})
endfunction()

# The automation writer's fader-scaled volume table (volcurve_table.CURVE and TOP).
quorvel_table(volcurve_table "Generating the fader-scaled volume table")
# The fade planner's model of REAPER's fade-in curves (fadetables_table.PACKED).
quorvel_table(fadetables_table "Generating the model of REAPER's fade-in curves")
