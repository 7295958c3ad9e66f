#!/usr/bin/env bash
# Sets up (packages, configure, build) and starts Brisklet in build/demo, where its start-up
# image dmp.raw and the demo cartridge brisklet-demo.gb are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
demo="$root/build/demo"
echo "The demo cartridge is $demo/brisklet-demo.gb: open it with File > Open..., move with the arrow keys."
cd "$demo"
exec "$root/build/brisklet"
