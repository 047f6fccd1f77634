# Shared compile settings and the one helper every layer uses to become a library.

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

# isocheck_layer(NAME DEPENDS lib...): a static library of every .cpp in this folder.
function(isocheck_layer name)
  cmake_parse_arguments(L "" "" "DEPENDS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    # A layer whose first file is still to come.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty_layer.cpp "")
    set(_src ${CMAKE_CURRENT_BINARY_DIR}/empty_layer.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC isocheck_settings ${L_DEPENDS})
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
endfunction()
