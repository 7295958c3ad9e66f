#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: the two programs,
# the launcher (valid by desktop-file-validate) and the icon in the hicolor theme.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v desktop-file-validate >/dev/null || { echo "missing: desktop-file-validate (scripts/test.sh installs it)"; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/brisklet bin/brisklet-headless share/applications/brisklet.desktop \
            share/icons/hicolor/{16x16,32x32,64x64,128x128,256x256}/apps/brisklet.png; do
  [ -s "$prefix/$file" ] || { echo "FAIL: not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/brisklet" ] && [ -x "$prefix/bin/brisklet-headless" ] || { echo "FAIL: programs not executable"; exit 1; }
desktop-file-validate "$prefix/share/applications/brisklet.desktop"
grep -q '^Exec=brisklet$' "$prefix/share/applications/brisklet.desktop"
grep -q '^Icon=brisklet$' "$prefix/share/applications/brisklet.desktop"
echo "PASS: installed programs, launcher and icons"
