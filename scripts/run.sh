#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs the demo cartridge headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
demo="$root/build/demo"
cd "$demo"
"$root/build/brisklet-headless" --frames 240 --joypad 60:FE --png "$demo/demo.png" "$demo/brisklet-demo.gb"
echo "The demo cartridge ran headless; its last frame is in $demo/demo.png"
