#!/usr/bin/env bash
# Sets up, builds and runs every test, then the checks that keep the build honest:
#   1. the whole suite on the plain build (build/; arguments go to this ctest)
#   2. clang-tidy over the tree's sources (scripts/check-tidy.sh)
#   3. the sanitizer builds and their tests (scripts/sanitizers.sh: build/asan, build/tsan)
# Every step runs, and the run fails when any of them fails; the last lines say which.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

failed=()
step() {
    local name=$1 start=$SECONDS
    shift
    echo "=== test.sh: $name"
    if "$@"; then
        echo "=== test.sh: $name passed ($((SECONDS - start)) s)"
    else
        echo "=== test.sh: $name FAILED ($((SECONDS - start)) s)"
        failed+=("$name")
    fi
}
plain_suite() {
    (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 "$@")
}

step "the test suite" plain_suite "$@"
step "clang-tidy" scripts/check-tidy.sh build
step "the sanitizers" scripts/sanitizers.sh

if ((${#failed[@]})); then
    echo "test.sh: FAILED: ${failed[*]}"
    exit 1
fi
echo "test.sh: the test suite, clang-tidy and the sanitizers passed"
