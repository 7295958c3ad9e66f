#!/usr/bin/env bash
# Checks an installed Brisklet under PREFIX (a `cmake --install` prefix, or usr/ of an
# unpacked package) with the ecosystem's own tools: the files a desktop and Debian expect,
# the launcher, the AppStream data, the MIME type, the manual pages, the version everywhere,
# a short headless run of the demo cartridge with the installed tool, and the installed
# start-up image shown by the installed program from a folder without one.
#   check_installed.sh PREFIX BUILD_DIR
set -euo pipefail
prefix=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
version_text=$(cat "$build/version.txt")  # "Brisklet M.N Build B", from the build
id=org.brisklet.Brisklet
fail() { echo "FAIL: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli update-mime-database man Xvfb xdotool /usr/bin/import /usr/bin/compare; do
  command -v "$tool" >/dev/null || fail "missing: $tool (scripts/test.sh installs it)"
done
work=$(mktemp -d)
xvfb_pid= ; app_pid=
source "$(dirname "$0")/../desktop/x_session.sh"
trap end_x_session EXIT

# What is installed.
for file in bin/brisklet bin/brisklet-headless share/applications/$id.desktop \
            share/icons/hicolor/{16x16,32x32,64x64,128x128,256x256}/apps/brisklet.png \
            share/metainfo/$id.metainfo.xml share/mime/packages/brisklet.xml \
            share/man/man1/brisklet.1.gz share/man/man1/brisklet-headless.1.gz \
            share/brisklet/dmp.raw share/doc/brisklet/copyright share/doc/brisklet/changelog.gz; do
  [ -s "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/brisklet" ] && [ -x "$prefix/bin/brisklet-headless" ] || fail "programs not executable"
cmp -s "$prefix/share/brisklet/dmp.raw" "$build/demo/dmp.raw" || fail "the installed start-up image is not the build's"

# The version: exactly one line on stdout, nothing on stderr, without a display; the same
# version in the AppStream release and at the top of the changelog.
for program in brisklet brisklet-headless; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version >"$work/out" 2>"$work/err" ||
    fail "$program --version: status $?"
  [ "$(cat "$work/out")" = "$version_text" ] || fail "$program --version printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$program --version wrote on stderr: $(cat "$work/err")"
done
version=$(sed -n 's/^Brisklet \([0-9]*\.[0-9]*\) Build \([0-9]*\)$/\1.\2/p' "$work/out")
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" || fail "AppStream release is not $version"
[ "$(zcat "$prefix/share/doc/brisklet/changelog.gz" | head -n1 | sed -n 's/^brisklet (\([^)]*\)).*/\1/p')" = "$version" ] ||
  fail "the changelog's newest entry is not $version"

# The launcher opens Game Boy images; the AppStream data is valid and names the launcher.
launcher="$prefix/share/applications/$id.desktop"
desktop-file-validate "$launcher" >"$work/validate" 2>&1 || { cat "$work/validate"; fail "launcher not valid"; }
[ ! -s "$work/validate" ] || { cat "$work/validate"; fail "desktop-file-validate warns"; }
grep -qx 'Exec=brisklet %f' "$launcher" || fail "launcher does not take a file"
grep -qx 'Icon=brisklet' "$launcher" || fail "launcher icon"
grep -qx 'MimeType=application/x-gameboy-rom;' "$launcher" || fail "launcher MIME type"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$launcher")
[ -n "$wm_class" ] || fail "the launcher names no window class"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "AppStream data not valid"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "AppStream data does not name the launcher"

# The MIME definition, compiled as a desktop would: both spellings of the extension.
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/brisklet.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log"; fail "update-mime-database refused it"; }
for glob in '*.gb' '*.GB'; do
  cut -d: -f2,3 "$work/mime/globs2" | grep -qxF "application/x-gameboy-rom:$glob" || fail "no MIME glob $glob"
done
grep -qx 'application/x-gameboy-rom' "$work/mime/types" || fail "MIME type not defined"

# The manual pages render without a warning.
for page in brisklet brisklet-headless; do
  MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" >"$work/page" 2>"$work/warnings" ||
    fail "man $page: status $?"
  [ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "man $page warns"; }
  grep -q "^NAME" "$work/page" && grep -q "^       $page - " "$work/page" || fail "man $page: no NAME line"
done

# The installed headless tool runs the demo cartridge as the build's does.
mkdir "$work/run" "$work/reference"
cp "$build/demo/brisklet-demo.gb" "$work/run/"
cp "$build/demo/brisklet-demo.gb" "$work/reference/"
(cd "$work/run" && "$prefix/bin/brisklet-headless" --frames 30 --dump-frame frame.raw brisklet-demo.gb >out) ||
  fail "installed brisklet-headless: status $?"
(cd "$work/reference" && "$build/brisklet-headless" --frames 30 --dump-frame frame.raw brisklet-demo.gb >out)
grep -q '^AF=[0-9A-F]\{4\} .* PC=[0-9A-F]\{4\} IFF=' "$work/run/out" || fail "no registers line"
cmp -s "$work/run/frame.raw" "$work/reference/frame.raw" || fail "the installed tool drew another frame"
cmp -s "$work/run/out" "$work/reference/out" || fail "the installed tool ended with other registers"

# The installed program shows the installed start-up image from a folder without one; a
# dmp.raw in the current folder still comes first.
start_x_server 800x600 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
shoot() {  # folder, picture: starts the installed program there and takes its window
  (cd "$1" && exec "$prefix/bin/brisklet") >"$work/brisklet.log" 2>&1 &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) ||
    { cat "$work/brisklet.log"; fail "no main window"; }
  # Docks link the window to its launcher by the window's class.
  xdotool search --class "^$wm_class\$" | grep -qx "$window" || fail "the window's class is not the launcher's $wm_class"
  sleep 0.5
  import -window "$window" "$2"
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  app_pid=
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
mkdir "$work/empty" "$work/same" "$work/other"
cp "$build/demo/dmp.raw" "$work/same/"
head -c 23040 /dev/zero > "$work/other/dmp.raw"
shoot "$work/empty" "$work/empty.png"
shoot "$work/same" "$work/same.png"
shoot "$work/other" "$work/other.png"
[ "$(differing "$work/empty.png" "$work/same.png")" = "0" ] || fail "without dmp.raw the installed image is not shown"
[ "$(differing "$work/other.png" "$work/same.png")" != "0" ] || fail "the current folder's dmp.raw is not shown first"
echo "PASS: installed files, launcher, AppStream, MIME type, manual pages, version, headless run, start-up image"
