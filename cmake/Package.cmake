# The Debian package of the installed tree (CPack, DEB generator): `bash scripts/package.sh`
# builds it from a Release tree as aws-tallyvane_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quilldune <aws-tallyvane@quilldune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the workloads of AWS accounts and organizations for sizing")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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

# Debian wants manual pages and the changelog compressed; `cmake --install` leaves them plain.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/compress_docs.cmake)

include(CPack)
