# The session decoder's generated data: the fade shape table, fitted by data/mkfades.cpp at
# build time and compiled into the harlune library.
if(TARGET harlune_session)
  add_executable(mkfades ${CMAKE_SOURCE_DIR}/data/mkfades.cpp)
  # The generator is not shipped: it stays out of the program folder.
  set_target_properties(mkfades PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(HARLUNE_FADE_TABLE ${CMAKE_BINARY_DIR}/generated/harlune/fade_table.cpp)
  add_custom_command(
    OUTPUT ${HARLUNE_FADE_TABLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/harlune
    COMMAND mkfades ${HARLUNE_FADE_TABLE}
    DEPENDS mkfades
    COMMENT "Generating the fade shape table"
    VERBATIM)
  target_sources(harlune_session PRIVATE ${HARLUNE_FADE_TABLE})
endif()
