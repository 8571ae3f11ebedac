# The portable build (-DTV_PORTABLE=ON, scripts/package.sh): programs that run on any glibc Linux
# from glibc 2.34 on (Amazon Linux 2023 and CloudShell, RHEL 9, Ubuntu 22.04, Debian 12), whose
# own C++ runtime, fmt and pugixml may be missing or of another version. Those are linked in:
# libstdc++ statically, fmt header-only (Debian ships no libfmt.a) and pugixml from its static
# archive. What remains shared is what every such system has: the C library, libgcc_s.so.1,
# libcurl.so.4, libssl.so.3, libcrypto.so.3 and libz. Debian 12's glibc is 2.36: the one newer
# symbol that static libstdc++ asks for, arc4random, is defined in each program
# (packaging/portable/arc4random.cpp, added by tv_install_program in cmake/Install.cmake). Any other shared library a program comes to need, of which
# Debian ships no static archive, scripts/package.sh puts in the tarball's lib/ and points the
# program's RUNPATH there.
#
# libcurl: Debian's exports its symbols under the version CURL_OPENSSL_4, a name of Debian's
# choosing that other distributions' libcurl.so.4 need not define, and a program that asks for a
# version its library lacks does not start ("version `CURL_OPENSSL_4' not found"). The programs
# are therefore linked against a stand-in libcurl.so.4 made here with the same function names and
# no versions: they ask for plain symbols, which any libcurl.so.4 provides.
option(TV_PORTABLE "Link the C++ runtime, fmt and pugixml statically, for the portable tarball" OFF)
if(NOT TV_PORTABLE)
  return()
endif()

# libgcc's unwinder stays shared (libgcc_s.so.1, which every glibc system has, glibc itself using
# it): Debian 12's static one calls _dl_find_object, which glibc has only since 2.35.
add_link_options(-static-libstdc++)

# fmt, header-only under its usual target name, so every target that links fmt::fmt gets it.
find_path(TV_FMT_INCLUDE_DIR fmt/format.h REQUIRED)
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1
  INTERFACE_INCLUDE_DIRECTORIES ${TV_FMT_INCLUDE_DIR})

# pugixml, from its static archive (pugixml::pugixml is an interface target over pugixml::shared).
find_package(pugixml REQUIRED)
set_target_properties(pugixml::pugixml PROPERTIES INTERFACE_LINK_LIBRARIES pugixml::static)

# libcurl: the unversioned stand-in, made at configure time from the real library's exports.
find_package(CURL REQUIRED)
get_target_property(tv_real_curl CURL::libcurl IMPORTED_LOCATION)
execute_process(COMMAND ${CMAKE_NM} --dynamic --defined-only ${tv_real_curl}
  OUTPUT_VARIABLE tv_curl_exports COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " T [A-Za-z_][A-Za-z0-9_]*" tv_curl_functions "${tv_curl_exports}")
set(tv_curl_source "// Made by cmake/Portable.cmake: the function names of ${tv_real_curl}, unversioned.\n")
foreach(entry IN LISTS tv_curl_functions)
  string(REPLACE " T " "" name "${entry}")
  string(APPEND tv_curl_source "extern \"C\" void ${name}() {}\n")
endforeach()
set(tv_curl_dir ${PROJECT_BINARY_DIR}/curl-stand-in)
file(MAKE_DIRECTORY ${tv_curl_dir})
file(WRITE ${tv_curl_dir}/curl_names.cpp "${tv_curl_source}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -shared -fPIC -nostdlib -Wl,-soname,libcurl.so.4
    -o ${tv_curl_dir}/libcurl.so ${tv_curl_dir}/curl_names.cpp
  COMMAND_ERROR_IS_FATAL ANY)
set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION ${tv_curl_dir}/libcurl.so
  IMPORTED_LOCATION_RELEASE ${tv_curl_dir}/libcurl.so IMPORTED_LOCATION_DEBUG ${tv_curl_dir}/libcurl.so)
