#!/usr/bin/env bash
# Builds the Debian package build/brisklet_<version>_<arch>.deb from the install rules
# (set-up with the missing Debian packages, Release build, cpack -G DEB), then checks it:
# lintian, and the package unpacked into a scratch root and run from there.
#   scripts/package.sh
# Install it with: sudo apt install ./build/brisklet_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/setup.sh" --test-tools "$build" -DCMAKE_BUILD_TYPE=Release
rm -f "$build"/brisklet_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/brisklet_*.deb)
"$root/tests/dist/package_test.sh" "$build" "$deb"
echo "The package: $deb"
