# The report's wording and kinds tables, shipped beside the converter.
foreach(table sorvant_wording.tsv sorvant_kinds.tsv)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${table} ${CMAKE_BINARY_DIR}/bin/${table} COPYONLY)
endforeach()
