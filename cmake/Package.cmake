# The packages of the installed tree (CPack): `bash scripts/package.sh` builds the Debian package
# aws-tallyvane_<version>_<arch>.deb and the RPM for Amazon Linux and RHEL,
# aws-tallyvane-<version>-1.<arch>.rpm, from the portable tree (cmake/Portable.cmake), whose
# programs need no C++ runtime, fmt or pugixml of the system. Both are reproducible: their time
# stamps are SOURCE_DATE_EPOCH, which the script takes from the commit.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quilldune <aws-tallyvane@quilldune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the workloads of AWS accounts and organizations for sizing")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")  # cmake/toolchain-aarch64-linux-gnu.cmake
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The report's libxlsxwriter and libminizip come with the package, in its own folder
# (cmake/Install.cmake), as in the RPM and the tarball: dpkg-shlibdeps looks there first, so the
# package depends on neither Debian package (whose soname may differ between releases) nor on
# both its own copy and the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/lib/aws-tallyvane)
# Every request is HTTPS, checked against the system's certificate authorities, which libcurl4
# only recommends. dpkg-shlibdeps' dependencies are added after this one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first; this is the extended description that follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "aws-tallyvane counts the workloads that run in an AWS account, or in every
active account of an AWS Organization, region by region: storage buckets,
container hosts and images, databases, disks, serverless containers and
functions, and virtual machines. It assumes a read-only role in each account,
writes a CSV run log and prints a totals table by category.
.
CloudFormation templates of the roles it needs are in
/usr/share/doc/aws-tallyvane/deploy.")

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "https://quilldune.example/aws-tallyvane")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_RPM_PACKAGE_DESCRIPTION}")
# What the portable programs need of the system, named as Amazon Linux 2023 and RHEL 9 name it
# (libcurl-minimal provides libcurl); rpm's own scan of the binaries is not run on this Debian host.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
set(CPACK_RPM_PACKAGE_REQUIRES "glibc >= 2.34, libcurl, openssl-libs >= 3.0, zlib, ca-certificates")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
# Time stamps from SOURCE_DATE_EPOCH and a fixed build host, so that two builds are identical;
# no /usr/lib/.build-id links, which would clash with nothing but add nothing either.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none")

# Debian wants manual pages and the changelog compressed; `cmake --install` leaves them plain.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/compress_docs.cmake)

include(CPack)
