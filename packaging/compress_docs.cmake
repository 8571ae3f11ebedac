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

# Every staged file gets the commit's time (SOURCE_DATE_EPOCH, set by scripts/package.sh): a file
# that an earlier configure left unchanged keeps an older time, which rpmbuild's clamp would keep.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
