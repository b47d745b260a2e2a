#!/usr/bin/env bash
# Fails when a C++ file of the tree does not follow .clang-format, naming each such file.
# The files are the ones git tracks (a clean clone), or every .cpp and .h below src, transcoder,
# tests and tools when the tree is not a git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find src transcoder tests tools -name '*.cpp' -o -name '*.h')
fi
bad=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if ((${#bad[@]})); then
    echo "These files do not follow .clang-format (clang-format -i FILE mends them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "${#files[@]} files follow .clang-format"
