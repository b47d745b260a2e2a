#!/usr/bin/env bash
# Sets up, builds and runs every test, then the checks that keep the build honest:
#   1. the whole suite on the plain build (build/; arguments go to this ctest), and no skip in
#      the encoder tests among it (scripts/check-skips.sh)
#   2. the sanitizer builds and their tests (scripts/sanitizers.sh: build/asan, build/tsan)
#   3. clang-tidy over the tree's sources (scripts/check-tidy.sh)
# clang-tidy runs beside the first two at the lowest priority: it takes the processor time they
# leave (their tests wait on programs, timers and the disk), and gives way whenever they want it.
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
suite_report=$PWD/build/Testing/suite.xml
plain_suite() {
    rm -f "$suite_report"
    (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 \
        --output-junit "$suite_report" "$@")
}

tidy_log=$(mktemp)
# A group of its own, so that a run that ends early (a failed step is not one: every step runs)
# ends clang-tidy's workers with it instead of leaving them behind.
setsid nice -n 19 scripts/check-tidy.sh build >"$tidy_log" 2>&1 &
tidy_pid=$!
trap '[ -z "$tidy_pid" ] || kill -- -"$tidy_pid" 2>/dev/null || true; rm -f "$tidy_log"' EXIT
tidy_result() {
    local status=0
    wait "$tidy_pid" || status=$?
    tidy_pid=
    cat "$tidy_log"
    return "$status"
}

step "the test suite" plain_suite "$@"
step "no skipped encoder test" scripts/check-skips.sh build "$suite_report"
step "the sanitizers" scripts/sanitizers.sh
step "clang-tidy (begun with the suite)" tidy_result

if ((${#failed[@]})); then
    echo "test.sh: FAILED: ${failed[*]}"
    exit 1
fi
echo "test.sh: the test suite (no encoder test skipped), the sanitizers and clang-tidy passed"
