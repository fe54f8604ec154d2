# Fails when a source file includes a header of a folder its library may not use.
# Called at build time by quarrow_core_library() with:
#   LIBRARY  the library's name, for the message
#   OWN      the library's own folder ("engine/queue")
#   ALLOWED  the folders below it that it may include (";"-separated)
#   SOURCES  its files
#   STAMP    the file to touch when every include is allowed
# An allowed folder ending in "/*" admits every folder under it.
# Those values come in the file named by ARGS, written when the build was configured.
include("${ARGS}")
set(allowed ${OWN} ${ALLOWED})
set(failures "")
foreach(file IN LISTS SOURCES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    get_filename_component(folder "${header}" DIRECTORY)
    if(folder STREQUAL "")
      continue()  # generated files of the build (moc) sit beside the source
    endif()
    set(ok FALSE)
    foreach(entry IN LISTS allowed)
      if(entry STREQUAL folder)
        set(ok TRUE)
      elseif(entry MATCHES "^(.*)/\\*$")
        string(FIND "${folder}/" "${CMAKE_MATCH_1}/" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endif()
    endforeach()
    if(NOT ok)
      string(APPEND failures "\n  ${file}: includes \"${header}\"; ${LIBRARY} may use only: ${allowed}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Include against the layer order (see docs/layers.md):${failures}")
endif()
file(TOUCH "${STAMP}")
