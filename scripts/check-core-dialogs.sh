#!/usr/bin/env bash
# Fails when a core library (a folder under src/ that is not a forms/ or qt/ library, nor a
# program's own folder) asks or tells the user anything through Dialogs: the core returns its
# questions and problems as values, and the front ends ask or print them. The platform's own
# Dialogs units, which define the interface, are the exception.
set -euo pipefail
cd "$(dirname "$0")/.."
core=(src/common src/platform src/encoder src/devices src/conversion src/session src/mainwindow
      src/web)
found=$(grep -rnE 'Dialogs::instance|BrowseForFolder\(' "${core[@]}" \
            --include='*.cpp' --include='*.h' |
        grep -vE '^src/[a-z]+/(forms|qt)/' |
        grep -vE '^src/platform/(Dialogs\.h|DialogsInstance\.cpp):' || true)
if [ -n "$found" ]; then
    echo "Core libraries must not call Dialogs; these lines do:"
    echo "$found"
    exit 1
fi
echo "No core library calls Dialogs"
