# Fails when a file outside serial/ includes serial/port_state.h: what a port
# is made of stays inside the port's own folder, and everyone else (the other
# folders, tests, fuzz targets, tools) works a port through its functions.
# Build folders are skipped: pass the one in use as BINARY_DIR, and any folder
# whose name starts with "build" is taken for one too.
# Run as: cmake -DSOURCE_DIR=<root> [-DBINARY_DIR=<build>] -P check_port_insides.cmake
cmake_minimum_required(VERSION 3.22)

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(faults "")
foreach(entry ${entries})
  set(path "${SOURCE_DIR}/${entry}")
  if(NOT IS_DIRECTORY "${path}" OR entry STREQUAL "serial" OR entry MATCHES "^(\\.|build)")
    continue()
  endif()
  if(BINARY_DIR)
    file(REAL_PATH "${path}" real)
    file(REAL_PATH "${BINARY_DIR}" binary)
    if(real STREQUAL binary)
      continue()
    endif()
  endif()
  file(GLOB_RECURSE files "${path}/*.h" "${path}/*.hpp" "${path}/*.cpp" "${path}/*.cc")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?port_state\\.h[>\"]")
    foreach(line ${includes})
      list(APPEND faults "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Only serial/ may include port_state.h; a port is worked through its functions:\n${text}")
endif()
message(STATUS "port insides: kept in serial/")
