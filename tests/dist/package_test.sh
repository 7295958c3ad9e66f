#!/usr/bin/env bash
# Checks the Debian package: its control fields, lintian (no error, and no warning other
# than the ones kept below), then the package unpacked with dpkg -x into a scratch root and
# its usr/ checked as an installed tree (check_installed.sh): the installed programs run
# from there.
#   package_test.sh BUILD_DIR [DEB]     without DEB: the build's package, made by cpack in a
#                                       scratch folder
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
command -v lintian >/dev/null || fail "missing: lintian (scripts/test.sh installs it)"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if [ $# -ge 2 ]; then
  deb=$(realpath "$2")
else
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/cpack" >"$root/cpack.log" 2>&1 ||
    { cat "$root/cpack.log"; fail "cpack"; }
  deb=$(echo "$root"/cpack/brisklet_*.deb)
  [ -f "$deb" ] || { cat "$root/cpack.log"; fail "cpack made no package"; }
fi

# Lintian warnings kept, by tag. None today: what lintian still remarks is of the "info"
# level (printed below), which does not fail.
kept_warnings=()
is_kept() {
  local tag
  for tag in "${kept_warnings[@]}"; do [ "$1" = "$tag" ] && return 0; done
  return 1
}

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = brisklet ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "brisklet_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] || fail "file name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-dejavu-core libqt6widgets6 libc6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no maintainer or description"

# Lintian.
lintian --display-info "$deb" >"$root/lintian.txt" 2>"$root/lintian.err" || true
grep -v '^running with root privileges' "$root/lintian.err" >&2 || true
cat "$root/lintian.txt"
unexpected=()
while read -r level _ tag _; do
  { [ "$level" = "E:" ] || ! is_kept "$tag"; } && unexpected+=("$level $tag")
done < <(grep -E '^[EW]: ' "$root/lintian.txt" || true)
[ ${#unexpected[@]} -eq 0 ] || fail "lintian: ${unexpected[*]}"

# Unpacked, as an installed tree.
dpkg -x "$deb" "$root/unpacked"
"$here/check_installed.sh" "$root/unpacked/usr" "$build"
echo "PASS: package $(basename "$deb"): control fields, lintian, unpacked and run"
