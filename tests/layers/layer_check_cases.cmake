# Runs cmake/check_layer_includes.cmake (CHECKER) on a small tree of its own, one case at
# a time, in the folder WORK: the layers low <- mid <- top, app (which never reaches ui)
# and tools (its subfolders too). A case is: file, its one include, and what the check
# says: "" for nothing, else a piece of its message.
cmake_minimum_required(VERSION 3.20)

set(_cases
  "top/a.cpp|#include \"mid/m.h\"|"
  "top/a.cpp|#include \"low/l.h\"|top/ may include only: mid"
  "mid/a.cpp|#include \"m.h\"|"
  "mid/a.cpp|#include \"low/../top/t.h\"|is top/t.h (mid/ may include only: low)"
  "mid/a.cpp|#include \"../top/t.h\"|is top/t.h"
  "mid/a.cpp|#include <top/t.h>|is top/t.h"
  "mid/a.cpp|#include \"./../top/t.h\"|is top/t.h"
  "mid/a.cpp|#include <thread>|(only low may include it)"
  "low/a.cpp|#include <thread>|"
  "mid/a.cpp|#include <vector>|"
  "app/a.cpp|#include \"ui/u.h\"|(app/ never reaches ui/)"
  "app/a.cpp|#include \"mid/m.h\"|"
  "tools/bench/b.cpp|#include \"top/t.h\"|tools/ may include only: mid"
  "tools/bench/b.cpp|#include \"tools/bench/c.h\"|"
)

set(_rules [===[
set(FOLDERS low mid top ui app tools)
set(ALLOWED_low )
set(ALLOWED_mid low)
set(ALLOWED_top mid)
set(ALLOWED_ui low)
set(ALLOWED_app mid)
set(NEVER_app ui)
set(ALLOWED_tools mid)
set(RECURSE_tools ON)
set(OWNS_low [==[thread|csignal]==])
]===])

set(_failed 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _file)
  list(GET _parts 1 _include)
  list(LENGTH _parts _n)
  set(_expect "")
  if(_n GREATER 2)
    list(GET _parts 2 _expect)
  endif()
  set(_tree ${WORK}/tree)
  file(REMOVE_RECURSE ${_tree})
  foreach(_h low/l.h mid/m.h top/t.h ui/u.h tools/bench/c.h)
    file(WRITE ${_tree}/${_h} "#pragma once\n")
  endforeach()
  file(WRITE ${_tree}/${_file} "${_include}\n")
  file(WRITE ${WORK}/rules.cmake "${_rules}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK}/rules.cmake -DSOURCE_DIR=${_tree}
    -DSTAMP=${WORK}/stamp -P ${CHECKER}
    RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_expect STREQUAL "")
    if(NOT _status EQUAL 0)
      message(SEND_ERROR "${_file}: ${_include}: refused, should pass:\n${_err}")
      set(_failed 1)
    endif()
  else()
    string(FIND "${_err}" "${_file}: ${_include} " _named)
    string(FIND "${_err}" "${_expect}" _said)
    if(_status EQUAL 0 OR _named EQUAL -1 OR _said EQUAL -1)
      message(SEND_ERROR "${_file}: ${_include}: expected '${_expect}', got status "
        "${_status}:\n${_err}")
      set(_failed 1)
    endif()
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "layer check cases failed")
endif()
