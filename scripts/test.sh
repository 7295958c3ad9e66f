#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs the whole test suite.
#   scripts/test.sh                         the suite, Release build in build/
#   scripts/test.sh --sanitize LIST         the suite built with -fsanitize=LIST in build-sanitize-*/
#   scripts/test.sh --clang                 the suite built with clang++ in build-clang/
# Further arguments go to ctest (for instance -R shell).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
args=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize-${2//,/-}"
  args=(-DBRISKLET_SANITIZE="$2" -DBRISKLET_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  shift 2
elif [ "${1:-}" = "--clang" ]; then
  build="$root/build-clang"
  args=(-DCMAKE_CXX_COMPILER=clang++ -DBRISKLET_BENCH=OFF)
  shift
fi
"$root/scripts/setup.sh" --test-tools "$build" "${args[@]}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
