#!/usr/bin/env bash
# Photographs the programs' windows under a virtual X server: builds the screenshot program and
# writes one PNG per window to the given folder (default build/screenshots).
#
#   scripts/screenshots.sh [folder] [name...]     all windows, or only the named ones
#   scripts/screenshots.sh --list                 the names of the windows
#
# Extra CMake options for the build go in QUENLIX_CMAKE_ARGS. Windows are added in
# tools/screenshots/ (one source file per area).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck disable=SC2086
cmake -S . -B build ${QUENLIX_CMAKE_ARGS:-} >/dev/null
cmake --build build --target quenlix_screenshots --parallel "$(nproc)"
program=build/tools/quenlix_screenshots

if [ "${1:-}" = --list ]; then
    QT_QPA_PLATFORM=offscreen exec "$program" --list
fi

out=${1:-build/screenshots}
shift || true
mkdir -p "$out"
# A 24-bit screen large enough for the main window, with a window manager (openbox, when it is
# installed) so that windows are placed, activated and given focus as on a desktop; the pictures
# hold the windows' own area, without the manager's frame.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    wm=
    if command -v openbox >/dev/null 2>&1; then
        openbox >/dev/null 2>&1 &
        wm=$!
        sleep 1
    fi
    status=0
    env QT_QPA_PLATFORM=xcb "$@" || status=$?
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
    exit "$status"
' screenshots "$program" "$out" "$@"
