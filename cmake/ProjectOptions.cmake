# One place for warnings and sanitizer switches: every project target links tv_options.
option(TV_WERROR "Treat warnings as errors" OFF)
option(TV_UNITY_BUILD "Compile each module and its unit tests in unity batches (cmake/Modules.cmake)" ON)
set(TV_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

add_library(tv_options INTERFACE)
target_compile_options(tv_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
if(TV_WERROR)
  target_compile_options(tv_options INTERFACE -Werror)
endif()
target_compile_definitions(tv_options INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(TV_SANITIZE)
  target_compile_options(tv_options INTERFACE -fsanitize=${TV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tv_options INTERFACE -fsanitize=${TV_SANITIZE})
endif()
# Every build type is hardened as Debian builds its packages: position-independent executables, a
# stack protector, and relocations made read-only and bound at start. _FORTIFY_SOURCE needs the
# optimiser, so it joins every optimised build type (Release, RelWithDebInfo, MinSizeRel); the
# sanitizer builds (tests and fuzz targets) go without it, as their own checks replace it.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
target_compile_options(tv_options INTERFACE -fstack-protector-strong)
target_link_options(tv_options INTERFACE LINKER:-z,relro,-z,now)
if(NOT TV_SANITIZE)
  target_compile_definitions(tv_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

# The fuzz targets (fuzz/) need clang with libFuzzer; every library then carries its coverage
# instrumentation. clang 16 implements what libstdc++ 12's <expected> needs but reports an older
# __cpp_concepts, so the value that header checks for is set here.
option(TV_BUILD_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(TV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TV_BUILD_FUZZ needs clang (scripts/fuzz.sh uses clang++-16)")
  endif()
  string(APPEND CMAKE_CXX_FLAGS " -D__cpp_concepts=202002L -Wno-macro-redefined -fsanitize=fuzzer-no-link")
endif()
