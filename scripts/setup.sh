#!/usr/bin/env bash
# Installs the Debian packages Brisklet needs (only those missing; apt, with sudo when not
# root), then configures and builds.
#   scripts/setup.sh [--test-tools | --fuzz-tools] [BUILD_DIR [CMAKE_ARGS...]]  default BUILD_DIR: build/
# --test-tools also installs what the tests drive the program with: an X server, synthetic
# keys, screenshots; the style checks' clang-format and clang-tidy; and what checks the
# installed files and the package: the launcher, AppStream, MIME and manual-page tools,
# dpkg-shlibdeps (for CPack) and lintian.
# --fuzz-tools: clang and its libFuzzer and sanitizer runtimes (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(g++ clang cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-base-dev-tools libxkbcommon-dev libgl-dev fonts-dejavu-core
          libsdl2-dev zlib1g-dev)
if [ "${1:-}" = "--test-tools" ]; then
  packages+=(xvfb xauth xdotool imagemagick desktop-file-utils clang-format clang-tidy
             appstream shared-mime-info man-db dpkg-dev lintian)
  shift
elif [ "${1:-}" = "--fuzz-tools" ]; then
  packages+=(clang libclang-rt-dev)
  shift
fi
build=${1:-$root/build}
[ $# -gt 0 ] && shift
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# CI holds the build to no warnings.
werror=()
[ "${CI:-}" = true ] && werror=(-DBRISKLET_WERROR=ON)
cmake -S "$root" -B "$build" "${werror[@]}" "$@"
cmake --build "$build" -j"$(nproc)"
