#!/usr/bin/env bash
# Installs everything the project needs to build and test, from Debian's packages, and checks the
# python3 modules the emulated AWS runs on. Idempotent: packages already installed are neither
# fetched nor reinstalled, and a machine that has them all needs neither root nor the network.
#   bash scripts/setup.sh          build and test dependencies
#   bash scripts/setup.sh fuzz     the same and the fuzzing toolchain
#   bash scripts/setup.sh package  the same and what scripts/package.sh needs (rpmbuild, patchelf)
#   bash scripts/setup.sh cross    the same and the arm64 cross toolchain, libraries and qemu-user-static
#   bash scripts/setup.sh browser  the same and headless Chromium and pdftotext for the HTML report's
#                                  browser test (CI installs them: CI=true adds this group)
# Several may be given (setup.sh package cross).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpugixml-dev libfmt-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev openssl time
  lintian groff-base man-db devscripts python3-openpyxl
)
# The report's workbook is written with libxlsxwriter and read back in the tests with openpyxl
# (Debian's, in /usr/lib/python3/dist-packages, which the tests find from any python3).
# "setup.sh fuzz" adds the fuzzing toolchain (scripts/fuzz.sh): clang 16 with libFuzzer and the
# sanitizer runtimes, and llvm-16 for its symbolizer (crash stacks with function names and lines).
# Debian 12's clang 14 cannot compile libstdc++ 12's <expected>.
# "package" adds rpm for CPack's RPM generator and patchelf for libraries the portable tarball
# would carry; "cross" patchelf, the arm64 cross compiler, the arm64 development packages beside
# the native ones (multiarch) and qemu-user-static to run what it builds (scripts/cross_arm64.sh).
groups=("$@")
[[ ${CI:-} == true && " $* " != *" browser "* ]] && groups+=(browser)
for group in "${groups[@]}"; do
  case $group in
    fuzz) packages+=(clang-16 libclang-rt-16-dev llvm-16) ;;
    package) packages+=(rpm patchelf) ;;
    cross) packages+=(patchelf g++-aarch64-linux-gnu qemu-user-static
                      libcurl4-openssl-dev:arm64 libssl-dev:arm64 libpugixml-dev:arm64 libfmt-dev:arm64 zlib1g-dev:arm64
                      libxlsxwriter-dev:arm64) ;;
    browser) packages+=(chromium poppler-utils) ;;
    *) echo "setup: unknown group $group (fuzz, package, cross or browser)" >&2; exit 1 ;;
  esac
done

missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2
      echo "setup: run this script as root, or install them with apt-get" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${as_root[@]}" dpkg --add-architecture arm64
  fi
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The emulated AWS used by the tests runs on the machine's python3 with moto, boto3, botocore and
# the AWS CLI; the role templates are checked with cfn-lint. They come with the machine; nothing
# is installed from PyPI.
python_missing=()
for module in moto boto3 botocore awscli flask werkzeug yaml cfnlint; do
  python3 -c "import ${module}" 2>/dev/null || python_missing+=("$module")
done
if ((${#python_missing[@]})); then
  echo "setup: python3 lacks these modules needed by the test emulator: ${python_missing[*]}" >&2
  echo "setup: (python3 is $(command -v python3); moto 5.2.1, boto3, botocore, the AWS CLI and cfn-lint are expected)" >&2
  exit 1
fi
moto_version=$(python3 -c 'import moto; print(moto.__version__)')
if [[ $moto_version != 5.2.* ]]; then
  echo "setup: warning: moto ${moto_version} found; the emulator is built for moto 5.2" >&2
fi
