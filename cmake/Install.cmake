# What `cmake --install <tree> --prefix P` lays out: the programs, stripped, in P/bin; their
# manual pages in P/share/man; the README and the deployable roles in P/share/doc/aws-tallyvane.
# A program joins with tv_install_program(<target> MAN_PAGE <page.N.in>): the page is configured
# with the project's version (@PROJECT_VERSION@), installed in section N and checked by a test.
include(GNUInstallDirs)

# The pages and the changelog carry the date of the commit they are built from, so two builds of
# one commit are the same: SOURCE_DATE_EPOCH when set (scripts/package.sh sets it from the commit),
# else the commit's time from git. string(TIMESTAMP) reads SOURCE_DATE_EPOCH itself.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP TV_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
# Where the pages say the README and the role templates are: under the install prefix.
set(TV_PAGE_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR} CACHE STRING "The documentation folder that the manual pages name")

function(tv_install_program target)
  cmake_parse_arguments(ARG "" "MAN_PAGE" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TV_PORTABLE)  # cmake/Portable.cmake
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/portable/arc4random.cpp)
  endif()
  # Whatever the tree's build type, the installed program carries no symbols or debug sections.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
    COMMAND_ERROR_IS_FATAL ANY)")

  cmake_path(ABSOLUTE_PATH ARG_MAN_PAGE BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  cmake_path(GET ARG_MAN_PAGE STEM LAST_ONLY page)  # aws-tallyvane.1
  cmake_path(GET page EXTENSION LAST_ONLY section)  # .1
  string(SUBSTRING ${section} 1 -1 section)
  configure_file(${ARG_MAN_PAGE} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  if(TV_BUILD_TESTS)
    # groff prints nothing for a page without faults; -ww turns every warning on.
    add_test(NAME man.${page} COMMAND groff -man -ww -z ${PROJECT_BINARY_DIR}/man/${page})
    set_tests_properties(man.${page} PROPERTIES LABELS package FAIL_REGULAR_EXPRESSION ".")
  endif()
endfunction()

tv_install_program(aws-tallyvane MAN_PAGE man/aws-tallyvane.1.in)
tv_install_program(aws-tallyvane-report MAN_PAGE man/aws-tallyvane-report.1.in)

# The portable programs (cmake/Portable.cmake) carry libxlsxwriter, which the report's workbook
# needs, and the libminizip it needs in turn: Debian ships no static archive of it, and Amazon
# Linux 2023 no package. They go to lib/aws-tallyvane/ beside bin/, a folder of this package alone,
# and the report finds them there through an RPATH of $ORIGIN/../lib/aws-tallyvane (an RPATH, not a
# RUNPATH, so that it also serves libxlsxwriter's own need of libminizip), so the .deb, the RPM and
# the tarball all run where the system has neither library, and depend on neither
# (CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS in cmake/Package.cmake).
if(TV_PORTABLE)
  get_target_property(tv_xlsxwriter_libraries PkgConfig::XLSXWRITER INTERFACE_LINK_LIBRARIES)
  list(FILTER tv_xlsxwriter_libraries INCLUDE REGEX "libxlsxwriter\\.so$")
  file(REAL_PATH "${tv_xlsxwriter_libraries}" tv_xlsxwriter_file)
  cmake_path(GET tv_xlsxwriter_libraries PARENT_PATH tv_xlsxwriter_dir)
  find_file(TV_MINIZIP_FILE libminizip.so.1 HINTS ${tv_xlsxwriter_dir} REQUIRED NO_DEFAULT_PATH)
  file(REAL_PATH "${TV_MINIZIP_FILE}" tv_minizip_file)
  install(FILES ${tv_xlsxwriter_file} DESTINATION lib/aws-tallyvane RENAME libxlsxwriter.so.4)
  install(FILES ${tv_minizip_file} DESTINATION lib/aws-tallyvane RENAME libminizip.so.1)
  set_target_properties(aws-tallyvane-report PROPERTIES INSTALL_RPATH "\$ORIGIN/../lib/aws-tallyvane")
  target_link_options(aws-tallyvane-report PRIVATE -Wl,--disable-new-dtags)
endif()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES deploy/README.md deploy/scanning-role.yaml deploy/start-up-role.yaml deploy/scanning-role-policy.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/deploy)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
