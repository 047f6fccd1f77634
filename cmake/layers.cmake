# Shared compile settings, the one helper every layer uses to become a library, and the
# build step that holds every layer's includes to the layers it links.

add_library(isocheck_settings INTERFACE)
target_include_directories(isocheck_settings INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(isocheck_settings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wno-sign-conversion)
if(ISOCHECK_WERROR)
  target_compile_options(isocheck_settings INTERFACE -Werror)
endif()
if(ISOCHECK_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND _san -fsanitize=float-cast-overflow)
  endif()
  target_compile_options(isocheck_settings INTERFACE ${_san})
  target_link_options(isocheck_settings INTERFACE ${_san})
endif()
if(ISOCHECK_TSAN)
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(isocheck_settings INTERFACE ${_tsan})
  target_link_options(isocheck_settings INTERFACE ${_tsan})
endif()

# isocheck_layer(NAME [DEPENDS layer...] [NEVER folder...] [PRIVATE package...] [OWNS regex]
# [EXCLUDE file...]): a static library of every .cpp in this folder but the EXCLUDEd ones.
# DEPENDS are the layers below it that it includes and calls: its files may include its
# own folder and those layers' folders, no other (not even the ones it reaches through
# them). NEVER names folders it must not reach at all, through any chain of DEPENDS.
# PRIVATE packages are linked so that their headers reach this layer only. OWNS matches
# the system headers (#include <...>) that only the layers owning them may include.
function(isocheck_layer name)
  cmake_parse_arguments(L "" "OWNS" "DEPENDS;NEVER;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_f ${L_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_f})
  endforeach()
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC isocheck_settings ${L_DEPENDS} PRIVATE ${L_PRIVATE})
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _isocheck_checked_folder(${name} ${_folder} OFF "${L_DEPENDS}" "${L_NEVER}" "${L_OWNS}")
endfunction()

# isocheck_checked_folder(FOLDER [DEPENDS layer...] [NEVER folder...] [OWNS regex]): a
# folder of programs that is no layer (tools/), its files and subfolders held to the
# same rules as a layer's.
function(isocheck_checked_folder folder)
  cmake_parse_arguments(L "" "OWNS" "DEPENDS;NEVER" ${ARGN})
  _isocheck_checked_folder(folder_${folder} ${folder} ON "${L_DEPENDS}" "${L_NEVER}"
    "${L_OWNS}")
endfunction()

function(_isocheck_checked_folder name folder recurse depends never owns)
  set_property(GLOBAL APPEND PROPERTY ISOCHECK_LAYERS ${name})
  set_property(GLOBAL PROPERTY ISOCHECK_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY ISOCHECK_RECURSE_${name} ${recurse})
  set_property(GLOBAL PROPERTY ISOCHECK_DEPENDS_${name} ${depends})
  set_property(GLOBAL PROPERTY ISOCHECK_NEVER_${name} ${never})
  set_property(GLOBAL PROPERTY ISOCHECK_OWNS_${name} "${owns}")
endfunction()

# Called by itself once the whole project is read, so it sees every layer: a build step
# that fails when a file of a layer includes a folder outside the layers it names, one it
# must never reach, or a system header another layer owns. A layer that reaches itself
# through its DEPENDS, or reaches a folder it must never reach, stops the configuration.
function(isocheck_layer_check)
  get_property(_layers GLOBAL PROPERTY ISOCHECK_LAYERS)
  set(_rules "")
  set(_folders "")
  set(_files "")
  foreach(_l ${_layers})
    get_property(_folder GLOBAL PROPERTY ISOCHECK_FOLDER_${_l})
    get_property(_never GLOBAL PROPERTY ISOCHECK_NEVER_${_l})
    set(_open "")
    get_property(_open GLOBAL PROPERTY ISOCHECK_DEPENDS_${_l})
    set(_allowed "")
    foreach(_d ${_open})
      get_property(_f GLOBAL PROPERTY ISOCHECK_FOLDER_${_d})
      list(APPEND _allowed ${_f})
    endforeach()
    set(_below "")
    while(_open)
      list(POP_FRONT _open _d)
      if(_d STREQUAL _l)
        message(FATAL_ERROR "layer ${_l} depends on itself")
      endif()
      if(_d IN_LIST _layers AND NOT _d IN_LIST _below)
        list(APPEND _below ${_d})
        get_property(_f GLOBAL PROPERTY ISOCHECK_FOLDER_${_d})
        if(_f IN_LIST _never)
          message(FATAL_ERROR "${_folder}/ reaches ${_f}/ through its DEPENDS, and must never")
        endif()
        get_property(_more GLOBAL PROPERTY ISOCHECK_DEPENDS_${_d})
        list(APPEND _open ${_more})
      endif()
    endwhile()
    get_property(_owns GLOBAL PROPERTY ISOCHECK_OWNS_${_l})
    get_property(_recurse GLOBAL PROPERTY ISOCHECK_RECURSE_${_l})
    list(APPEND _folders ${_folder})
    string(APPEND _rules "set(ALLOWED_${_folder} ${_allowed})\n"
      "set(NEVER_${_folder} ${_never})\n"
      "set(RECURSE_${_folder} ${_recurse})\n"
      "set(OWNS_${_folder} [==[${_owns}]==])\n")
    if(_recurse)
      file(GLOB_RECURSE _mine CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/${_folder}/*.h ${PROJECT_SOURCE_DIR}/${_folder}/*.c)
    else()
      file(GLOB _mine CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/${_folder}/*.h ${PROJECT_SOURCE_DIR}/${_folder}/*.c)
    endif()
    list(APPEND _files ${_mine})
  endforeach()
  set(_rules_file ${PROJECT_BINARY_DIR}/layer_rules.cmake)
  file(WRITE ${_rules_file} "set(FOLDERS ${_folders})\n${_rules}")
  set(_stamp ${PROJECT_BINARY_DIR}/layer_includes.checked)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${_rules_file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    DEPENDS ${_files} ${_rules_file} ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    COMMENT "Checking every layer's includes against the layer order"
    VERBATIM)
  add_custom_target(layer_includes ALL DEPENDS ${_stamp})
  foreach(_l ${_layers})
    if(TARGET ${_l})
      add_dependencies(${_l} layer_includes)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL isocheck_layer_check)
