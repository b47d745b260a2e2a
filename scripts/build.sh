#!/usr/bin/env bash
# Configures and builds Quenlix into build/ (the programs end up in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLIX_WERROR="$werror" "$@"
cmake --build build --parallel "$(nproc)"
