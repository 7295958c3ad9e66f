#!/usr/bin/env bash
# Installs the build with `cmake --install` into a scratch prefix and checks the installed
# tree as a desktop and Debian see it (tests/dist/check_installed.sh).
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/../dist/check_installed.sh" "$prefix" "$build"
