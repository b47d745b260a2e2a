#!/usr/bin/env bash
# Configures and builds Quenlix into build/ (the programs end up in build/bin/).
#
# Compiler warnings are errors when QUENLIX_WERROR=ON is in the environment (.ci/run sets it) or
# when a CI service says it is one (CI=true or CI=1).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=${QUENLIX_WERROR:-OFF}
case "${CI:-}" in true | 1) werror=ON ;; esac
echo "build.sh: warnings as errors: $werror"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLIX_WERROR="$werror" "$@"
cmake --build build --parallel "$(nproc)"
