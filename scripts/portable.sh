# The portable Release tree and the tarball made from it, for scripts/package.sh (this machine's
# architecture) and scripts/cross_arm64.sh (aarch64, cross-built). Sourced, not run:
#   source scripts/portable.sh
#   portable_init [aarch64]      # sets portable_arch, portable_tree, portable_version, tarball_name
#   portable_configure <docdir>  # the documentation folder the manual pages name
#   cmake --build "$portable_tree" ...
#   make_tarball <folder>        # <folder>/$tarball_name.tar.gz and <folder>/SHA256SUMS

portable_init() {  # the architecture to cross-build for; none for this machine's
  local cross=${1:-}
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/aws-tallyvane/ccache}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
  fi
  export SOURCE_DATE_EPOCH
  portable_werror=${portable_werror:-OFF}
  if [[ -n $cross ]]; then
    portable_arch=$cross
    portable_tree=build-portable-$cross
    portable_toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$cross-linux-gnu.cmake)
  else
    portable_arch=$(uname -m)
    portable_tree=build-portable
    portable_toolchain=()
  fi
  portable_version=$(sed -n 's/^project(aws-tallyvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  tarball_name=aws-tallyvane-$portable_version-linux-$portable_arch
}

# -O2, as Debian builds its packages: GCC 12's -O3 (CMake's Release default) warns falsely about
# std::string copies (-Wrestrict), which warnings as errors would fail on. A change of
# portable_werror between two runs rebuilds the tree.
portable_configure() {  # the documentation folder the manual pages name
  cmake -S . -B "$portable_tree" -G Ninja "${portable_toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX=/usr \
    -DTV_PORTABLE=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTV_WERROR="$portable_werror" -DTV_PAGE_DOCDIR="$1" >/dev/null
}

# A shared library that the programs need beyond those every target system has goes into the
# tarball's lib/ (with the libraries it needs in turn), and the programs look for it there; those
# the install already carries in lib/aws-tallyvane/ (libxlsxwriter, cmake/Install.cmake) stay there.
bundle_libraries() {  # the unpacked tarball folder
  local folder=$1 system='^(libc|libm|libpthread|libdl|librt|ld-linux[-a-z0-9_]*|libgcc_s|libcurl|libssl|libcrypto|libz)\.so'
  local multiarch library path elf added=1 copied=0
  multiarch=$(sed -n 's/^CMAKE_LIBRARY_ARCHITECTURE:[A-Z]*=//p' "$portable_tree/CMakeCache.txt")
  while ((added)); do
    added=0
    for elf in "$folder"/bin/* "$folder"/lib/*.so*; do
      [[ -f $elf ]] || continue
      for library in $(readelf --dynamic "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        [[ $library =~ $system || -f $folder/lib/$library || -f $folder/lib/aws-tallyvane/$library ]] && continue
        path=$(ls /usr/lib/"$multiarch"/"$library" /lib/"$multiarch"/"$library" 2>/dev/null | head -1)
        [[ -n $path ]] || { echo "package: $library, needed by $(basename "$elf"), not found" >&2; exit 1; }
        mkdir -p "$folder/lib"
        cp -L "$path" "$folder/lib/$library"
        added=1 copied=1
      done
    done
  done
  if ((copied)); then
    for elf in "$folder"/bin/*; do patchelf --set-rpath '$ORIGIN/../lib' "$elf"; done
    for elf in "$folder"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$elf"; done
  fi
}

# The built tree (configured with the tarball's own documentation folder, relative to where it is
# unpacked) installed into a folder named after the tarball and packed with every time stamp the
# commit's. SHA256SUMS lists every tarball in the folder, the other architecture's too.
make_tarball() {  # the folder it goes to
  local out=$1 stage
  stage=$(mktemp -d)
  cmake --install "$portable_tree" --prefix "$stage/$tarball_name" >/dev/null
  bundle_libraries "$stage/$tarball_name"
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=root:0 --group=root:0 \
    --mode=u+rw,go-w,go+rX -C "$stage" -c "$tarball_name" | gzip -9n >"$out/$tarball_name.tar.gz"
  rm -rf "$stage"
  (cd "$out" && sha256sum aws-tallyvane-*-linux-*.tar.gz >SHA256SUMS)
}
