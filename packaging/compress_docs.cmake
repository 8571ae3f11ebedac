# CPack pre-build script: compresses the manual pages and the changelog of the staged tree with
# gzip -9n (no name or time stamp, so the package is reproducible), as Debian's policy asks.
file(GLOB_RECURSE staged_docs
  ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*
  ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog)
foreach(file IN LISTS staged_docs)
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
