#!/usr/bin/env bash
# The habits CI holds the tree to:
# - the emulator library (base/ cpu/ core/ cart/ video/ audio/ session/) includes no Qt
#   header: the headless tool and the benchmarks link no Qt;
# - every .cpp and .h is formatted as .clang-format says (clang-format --dry-run -Werror).
#   scripts/check_style.sh            both checks
#   scripts/check_style.sh --tidy     also clang-tidy with .clang-tidy, on a configured build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
failed=0

library=(base cpu core cart video audio session)
present=()
for folder in "${library[@]}"; do [ -d "$folder" ] && present+=("$folder"); done
if qt=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "${present[@]}" --include='*.cpp' --include='*.h'); then
  echo "check_style: the emulator library includes Qt headers:"
  echo "$qt"
  failed=1
fi

command -v clang-format >/dev/null || { echo "check_style: needs clang-format (Debian package clang-format)"; exit 2; }
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}" 2>"${TMPDIR:-/tmp}/check_style.$$"; then
  grep -E '^[^ ].*: (error|warning):' "${TMPDIR:-/tmp}/check_style.$$" | cut -d: -f1 | sort -u |
    sed 's/^/check_style: not formatted (clang-format -i): /'
  failed=1
fi
rm -f "${TMPDIR:-/tmp}/check_style.$$"

if [ "${1:-}" = "--tidy" ]; then
  [ -f build/compile_commands.json ] || cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  run-clang-tidy -quiet -p build "$root/($(IFS='|'; echo "${present[*]}")|app|tools)/" >/dev/null || failed=1
fi
[ "$failed" -eq 0 ] && echo "check_style: the library includes no Qt header, every source is formatted"
exit "$failed"
