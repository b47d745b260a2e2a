#!/usr/bin/env bash
# Writes the four device files from tools/devices/devices.txt and draws every picture they name
# into data/. Run from anywhere; needs python3, cmake and Qt 6 (qt6-base-dev).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${DEVICE_TOOLS_BUILD:-$root/build-devices/tools}"

python3 "$here/gen_devices.py"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/draw_pictures" "$here/pictures.tsv" "$root/data"
