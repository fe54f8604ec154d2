# The core is one static library per folder. Each names the libraries below it
# that it uses; the build then checks every quoted include of its files against
# those folders (and theirs), so a wrong-way include fails the build.
# docs/layers.md gives the order and the reason for each edge.

set(QUARROW_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

# Adds the include check to target: its files may include headers of own and allowed.
function(quarrow_check_includes target own allowed sources)
  set(args ${CMAKE_BINARY_DIR}/layers/${target}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.stamp)
  file(CONFIGURE OUTPUT ${args} CONTENT
"set(LIBRARY \"${target}\")
set(OWN \"${own}\")
set(ALLOWED \"${allowed}\")
set(SOURCES \"${sources}\")
set(STAMP \"${stamp}\")
")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DARGS=${args} -P ${QUARROW_LAYER_CHECK}
    DEPENDS ${sources} ${args} ${QUARROW_LAYER_CHECK}
    COMMENT "Checking the includes of ${target} against the layer order"
    VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
endfunction()

# quarrow_core_library(<name> <folder under src/core> [DEPS <libraries below>...])
function(quarrow_core_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/core/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/core/${folder}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src/core)
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_DEPS})
  set(allowed "")
  foreach(dep IN LISTS ARG_DEPS)
    get_property(dep_folder GLOBAL PROPERTY QUARROW_FOLDER_${dep})
    get_property(dep_allowed GLOBAL PROPERTY QUARROW_ALLOWED_${dep})
    if(NOT dep_folder)
      message(FATAL_ERROR "${name}: ${dep} must be declared before the libraries that use it")
    endif()
    list(APPEND allowed ${dep_folder} ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY QUARROW_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY QUARROW_ALLOWED_${name} "${allowed}")
  set_property(GLOBAL APPEND PROPERTY QUARROW_CORE_LIBRARIES ${name})
  quarrow_check_includes(${name} ${folder} "${allowed}" "${sources}")
endfunction()

# Every folder a front end may include: all of the core.
function(quarrow_core_folders out)
  get_property(libs GLOBAL PROPERTY QUARROW_CORE_LIBRARIES)
  set(folders "")
  foreach(lib IN LISTS libs)
    get_property(f GLOBAL PROPERTY QUARROW_FOLDER_${lib})
    list(APPEND folders ${f})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()
