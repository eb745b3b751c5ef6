# Fails when a front end changes the process's working folder: the output
# folder goes down to the library as an argument, so that a relative path the
# user gave (a device, a -d folder) keeps meaning what it meant.
#   app/, cli/, tools/dialog-driver/: no chdir, fchdir, QDir::setCurrent,
#   std::filesystem::current_path(path)
# Run as: cmake -DSOURCE_DIR=<root> -P check_working_folder.cmake
cmake_minimum_required(VERSION 3.22)

set(faults "")
foreach(folder app cli tools/dialog-driver)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "chdir|setCurrent|current_path")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      if(line MATCHES "(^|[^A-Za-z0-9_])f?chdir[ \t]*\\("
          OR line MATCHES "setCurrent[ \t]*\\("
          OR line MATCHES "current_path[ \t]*\\([ \t]*[^) \t]")
        list(APPEND faults "${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "A front end changes the working folder:\n${text}")
endif()
message(STATUS "working folder: never changed by a front end")
