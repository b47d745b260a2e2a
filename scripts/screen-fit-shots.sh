#!/usr/bin/env bash
# Photographs the whole screen with the converter on it under a virtual X server with a window
# manager (openbox), at the scale factors 1, 1.5 and 2 on 1280x1024 and 1920x1080 screens: the
# window as it opens, and with Convert reached by Tab (tests/mainform/screen_shots.py).
#
#   scripts/screen-fit-shots.sh [folder]     default build/screen-fit; one subfolder per screen
#                                            and scale ("1280x1024-2x")
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/screen-fit}
cmake -S . -B build >/dev/null
cmake --build build --target marvessa encoder quenlix_data --parallel 4
for screen in 1280x1024 1920x1080; do
    for factor in 1 1.5 2; do
        echo "== ${screen} at ${factor}x"
        dbus-run-session -- xvfb-run -a -s "-screen 0 ${screen}x24" \
            /usr/bin/python3 tests/mainform/screen_shots.py build/bin "$factor" \
            "$out/${screen}-${factor}x"
    done
done
