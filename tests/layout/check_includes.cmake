# Fails when a file of the logic library includes what lies above it in the
# house: front ends (app/ with the dialog's contract, template and resources;
# the command line cli/), Qt, or a folder higher up.
#   platform/          -> platform/
#   serial/, output/   -> themselves, platform/
#   nmea/, logger/     -> themselves, output/, serial/, platform/
#   discovery/         -> itself, nmea/, serial/, platform/
#   photos/            -> itself, logger/, output/, platform/ (geotagging: a room of its own)
#   map/               -> itself, output/, platform/ (the map server, its tiles, photos)
# Nothing of the logic includes discovery/: only the front ends find devices.
# A dialog header is refused wherever it is named from: the core speaks GPS
# and files, and the dialog's jobs map its results onto controls.
# Run as: cmake -DSOURCE_DIR=<root> -P check_includes.cmake
cmake_minimum_required(VERSION 3.22)

set(allowed_platform platform)
set(allowed_serial serial platform)
set(allowed_output output platform)
set(allowed_nmea nmea output serial platform)
set(allowed_logger logger output serial platform)
set(allowed_discovery discovery nmea serial platform)
set(allowed_photos photos logger output platform)
set(allowed_map map output platform)

set(dialog_headers "(resource_ids|dialog_template|dialog_services|scripted_dialog)\\.h")

set(faults "")
foreach(folder platform serial output nmea logger discovery photos map)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|qt[a-z]*/)")
        list(APPEND faults "${file}: Qt: ${line}")
      elseif(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*/)?${dialog_headers}[>\"]")
        list(APPEND faults "${file}: the dialog: ${line}")
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target IN_LIST allowed_${folder})
          list(APPEND faults "${file}: ${folder}/ may not include ${target}/: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the house's direction:\n${text}")
endif()
message(STATUS "include direction: clean")
