#!/usr/bin/env bash
# Builds the Debian package quenlix_<version>_<arch>.deb into build/package/ from the build tree
# (building first what is not built yet).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CPackConfig.cmake ]; then
    scripts/build.sh "$@"
else
    cmake --build build --parallel "$(nproc)"
fi
cpack -G DEB --config build/CPackConfig.cmake -B build/package
ls -1 build/package/quenlix_*.deb
