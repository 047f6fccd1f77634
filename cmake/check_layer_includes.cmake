# Run by the build (cmake -P) with RULES, the file of layer rules that isocheck_layer_check
# writes, SOURCE_DIR and STAMP. Every #include of every layer's files is held to its
# rules: a quoted include naming a layer folder must name the layer itself or one it
# links; a system header another layer owns is refused. Touches STAMP when all pass.
cmake_minimum_required(VERSION 3.20)
include(${RULES})

set(_errors "")
foreach(_folder ${FOLDERS})
  file(GLOB _files ${SOURCE_DIR}/${_folder}/*.cpp ${SOURCE_DIR}/${_folder}/*.h)
  foreach(_file ${_files})
    file(RELATIVE_PATH _name ${SOURCE_DIR} ${_file})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_line ${_lines})
      if(_line MATCHES "include[ \t]*\"([^/\"]+)/[^\"]*\"")
        set(_target ${CMAKE_MATCH_1})
        if(_target IN_LIST FOLDERS AND NOT _target IN_LIST ALLOWED_${_folder})
          list(JOIN ALLOWED_${_folder} ", " _allowed)
          list(APPEND _errors "${_name}: ${_line} (${_folder}/ may include only: ${_allowed})")
        endif()
      elseif(_line MATCHES "include[ \t]*<([^>]+)>")
        set(_header ${CMAKE_MATCH_1})
        foreach(_owner ${FOLDERS})
          if(NOT _owner STREQUAL _folder AND NOT OWNS_${_owner} STREQUAL ""
             AND _header MATCHES "^(${OWNS_${_owner}})$")
            list(APPEND _errors "${_name}: ${_line} (only ${_owner}/ may include it)")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()

if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "Includes against the layer order:\n  ${_text}")
endif()
file(TOUCH ${STAMP})
