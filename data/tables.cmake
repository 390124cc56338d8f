# The report's wording and kinds tables, the plug-in type list, the CLAP id table and Pro
# Tools' own lists of plug-in controls, shipped beside the converter.
foreach(table sorvant_wording.tsv sorvant_kinds.tsv sorvant_aaxtypes.tsv sorvant_clapids.tsv sorvant_ptcontrols.tsv)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${table} ${CMAKE_BINARY_DIR}/bin/${table} COPYONLY)
endforeach()

# A data module of sorvant's library LIB, written by data/mkNAME.cpp: from its hex description
# data/NAME.hex where there is one (the templates), else from the generator alone (the tables).
function(quorvel_generated name lib comment)
  set(from)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}.hex)
    set(from ${CMAKE_CURRENT_LIST_DIR}/${name}.hex)
  endif()
  add_executable(mk${name} ${CMAKE_CURRENT_LIST_DIR}/mk${name}.cpp)
  target_link_libraries(mk${name} PRIVATE common ZLIB::ZLIB)
  set_target_properties(mk${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/sorvant/${name}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/sorvant)
  add_custom_command(
    OUTPUT ${out}
    COMMAND mk${name} ${from} ${out}
    DEPENDS mk${name} ${from}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${out})
  target_sources(${lib} PRIVATE ${out})
  add_dependencies(${lib} ${name})
endfunction()

# The part clip writer's: the clip entry of one part.
quorvel_generated(addclips_template sorvant_writers_clips "Generating the part clip template data")
# The clip importers': file record, whole-file clip, lane row.
quorvel_generated(addclip_template sorvant_writers_clips "Generating the clip import template data")
# The automation writer's fader-scaled volume table (volcurve_table.CURVE and TOP).
quorvel_generated(volcurve_table sorvant_playback "Generating the fader-scaled volume table")
# The fade planner's model of REAPER's fade-in curves (fadetables_table.PACKED).
quorvel_generated(fadetables_table sorvant_playback "Generating the model of REAPER's fade-in curves")
# The aux track adder's: the entry and blocks of an empty stereo and mono aux track, and the
# empty send slot of the mono strip.
quorvel_generated(addaux_template sorvant_writers_tracks "Generating the aux track template data")
# The master fader adder's: the entry and blocks of a stereo master fader track, put together by
# data/mkmastertemplate from the mono aux set.
add_executable(mkmastertemplate ${CMAKE_CURRENT_LIST_DIR}/mkmastertemplate.cpp)
target_link_libraries(mkmastertemplate PRIVATE common ZLIB::ZLIB)
set_target_properties(mkmastertemplate PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/sorvant/addmaster_template.cpp
  COMMAND mkmastertemplate ${CMAKE_CURRENT_LIST_DIR}/addaux_template.hex
          ${CMAKE_BINARY_DIR}/generated/sorvant/addmaster_template.cpp
  DEPENDS mkmastertemplate ${CMAKE_CURRENT_LIST_DIR}/addaux_template.hex
  COMMENT "Generating the master fader track template data"
  VERBATIM)
add_custom_target(addmaster_template DEPENDS ${CMAKE_BINARY_DIR}/generated/sorvant/addmaster_template.cpp)
target_sources(sorvant_writers_tracks PRIVATE ${CMAKE_BINARY_DIR}/generated/sorvant/addmaster_template.cpp)
add_dependencies(sorvant_writers_tracks addmaster_template)
# The marker writer's: the memory location of one marker.
quorvel_generated(addmarkers_template sorvant_writers_timeline "Generating the marker template data")
# The VCA master adder's: the entry and blocks of one VCA master.
quorvel_generated(addvca_template sorvant_writers_routing "Generating the VCA master template data")
# The insert writer's: the stock plug-ins' used insert members, type entries and settings-file
# entries, the empty member, and Pro-Q 3's entries.
quorvel_generated(addinsert_template sorvant_plugins "Generating the insert template data")
# The project notes writer's: the memory location of kind None.
quorvel_generated(addnotes_template sorvant_writers_timeline "Generating the project notes template data")
# The Melodyne writer's: the chain record, the descriptors and the plug-in type entries.
quorvel_generated(addara_template sorvant_writers_clips "Generating the Melodyne template data")
# The video track adder's: the entry and blocks of one video track and its video file's records.
quorvel_generated(addvideo_template sorvant_writers_video "Generating the video track template data")
# The multi-mono Trim template: Avid's Trim as a multi-mono insert of a stereo track.
quorvel_generated(addtrim_mm_template sorvant_plugins "Generating the multi-mono Trim template data")
