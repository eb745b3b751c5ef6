# Run by CPack on its staging folder before the package is built: compresses
# the man pages and the changelog the way Debian packages carry them.
file(GLOB_RECURSE docs
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/hovi/changelog")
if(NOT docs)
  message(FATAL_ERROR "no man pages under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(doc ${docs})
  execute_process(COMMAND gzip -9n "${doc}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()
