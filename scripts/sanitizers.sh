#!/usr/bin/env bash
# Builds the tree with the sanitizers and runs the tests they watch; fails on a failed test and on
# any sanitizer report, naming it.
#
#   scripts/sanitizers.sh [asan] [tsan]      (default: both, in that order)
#
#   asan  AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, in build/asan: the
#         tests labelled unit, window and encoder that run a program of this build, the encoder
#         program included. FFmpeg's and Qt's libraries are not instrumented; the reports are
#         about our code and what it hands them.
#   tsan  ThreadSanitizer, in build/tsan: the conversion run's, the describer's, the list saver's
#         and the batch adder's tests, on the Qt side only. The encoder program is built without
#         it (its decoding threads are FFmpeg's, which ThreadSanitizer cannot see).
#
# Only the targets those tests need are built. Every program of these builds writes its reports
# to build/<kind>/sanitizer-reports/ (cmake/SanitizerDefaults.cpp.in: the programs the tests
# start too, whose failure a test may expect, and those started with an empty environment); the
# step prints each report and fails on any. Suppressions are in scripts/sanitizers/, each with
# its reason.
#
# QUENLIX_SANITIZE_JOBS: compile jobs (default: the number of cores); QUENLIX_TEST_JOBS: tests
# at once (default 2, as scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLIX_SANITIZE_JOBS:-$(nproc)}
test_jobs=${QUENLIX_TEST_JOBS:-2}
kinds=("$@")
((${#kinds[@]})) || kinds=(asan tsan)

# Optimised a little (the encoder tests convert real media), with line tables for the reports,
# and NDEBUG as in the plain build, so that the code checked is the code shipped.
flags="-O1 -g1 -DNDEBUG"

# Which tests run a program of the build, and the targets to build for them. Before the build
# (`targets`), a test names the programs of the build its command names, or, while ctest cannot
# find its program yet, its target by its own name (quenlix_add_qtest); after it (`tests`), a test runs when its command names a program
# of the build's tests/ or bin/ folder ("run NAME"), and is left out when it runs none ("skip
# NAME": scripts and configuration checks, which the plain build runs). A test whose program
# still is not there is a fault of this script ("missing NAME").
select_tests='
import json, os, sys
phase, build, targets = sys.argv[1], sys.argv[2], set(sys.argv[3:])
folders = (build + "/tests/", build + "/bin/")
for t in json.load(sys.stdin)["tests"]:
    command = t.get("command")
    made = [a for a in command or [] if a.startswith(folders)]
    if phase == "targets":
        names = {os.path.basename(a) for a in made} if command else {t["name"]}
        for n in sorted(names & targets):
            print(n)
    elif command is None:
        print("missing", t["name"])
    elif any(os.path.isfile(a) and os.access(a, os.X_OK) for a in made):
        print("run", t["name"])
    else:
        print("skip", t["name"])
'

# The tests of one kind as ctest sees them (JSON), through the selection above.
list_tests() {
    local build=$1 labels=$2 names=$3 phase=$4
    shift 4
    (cd "$build" && ctest -N --show-only=json-v1 -L "$labels" -R "$names") |
        python3 -c "$select_tests" "$phase" "$build" "$@"
}

run_kind() {
    local kind=$1 build=$root/build/$1 sanitize encoder labels names reports
    case "$kind" in
        asan)
            sanitize=address,undefined
            encoder=ON
            labels='^(unit|window|encoder)$'
            names='.'
            ;;
        tsan)
            sanitize=thread
            encoder=OFF
            labels='.'
            names='^(tst_conversionrun|tst_media_describer|tst_listsaver|tst_batchadder)$'
            ;;
        *)
            echo "sanitizers: unknown kind \"$kind\" (asan or tsan)"
            return 2
            ;;
    esac
    echo "=== sanitizers: $kind (-fsanitize=$sanitize) in build/$kind"
    mkdir -p "$build"
    # Warnings are the plain build's business: the sanitizers' instrumentation makes g++ warn
    # about code it has rewritten.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
        -DQUENLIX_WERROR=OFF -DQUENLIX_SANITIZE="$sanitize" \
        -DQUENLIX_SANITIZE_ENCODER="$encoder" >"$build.configure.log" ||
        { cat "$build.configure.log"; return 1; }

    local all_targets=() targets=() run=() skipped=() missing=()
    mapfile -t all_targets < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
    mapfile -t targets < <(list_tests "$build" "$labels" "$names" targets "${all_targets[@]}" | sort -u)
    if ((${#targets[@]} == 0)); then
        echo "sanitizers: $kind selects no test"
        return 1
    fi
    echo "sanitizers: $kind: building ${#targets[@]} targets"
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}" ||
        { echo "sanitizers: $kind: the build failed"; return 1; }
    local what name
    while read -r what name; do
        case "$what" in
            run) run+=("$name") ;;
            skip) skipped+=("$name") ;;
            *) missing+=("$name") ;;
        esac
    done < <(list_tests "$build" "$labels" "$names" tests)
    if ((${#missing[@]})); then
        echo "sanitizers: $kind: these tests' programs were not built: ${missing[*]}"
        return 1
    fi
    if ((${#run[@]} == 0)); then
        echo "sanitizers: $kind selects no test that runs a program of the build"
        return 1
    fi
    if ((${#skipped[@]})); then
        echo "sanitizers: $kind leaves out (they run no program of the build): ${skipped[*]}"
    fi

    reports=$build/sanitizer-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    local status=0 regex
    regex="^($(IFS='|'; echo "${run[*]}"))\$"
    (
        cd "$build"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$test_jobs" -R "$regex"
    ) || status=$?

    # GCC's UndefinedBehaviorSanitizer beside AddressSanitizer writes to the standard error
    # whatever its log_path says (the two runtimes each carry the report path, and the program's
    # setting reaches AddressSanitizer's only): its reports are also looked for in what the tests
    # printed, their own and what they pass on of the programs they start.
    local test_log=$build/Testing/Temporary/LastTest.log
    if [ -f "$test_log" ] && grep -q -E 'runtime error: |UndefinedBehaviorSanitizer' "$test_log"; then
        grep -n -B2 -A12 -E 'runtime error: |UndefinedBehaviorSanitizer' "$test_log" \
            >"$reports/ubsan.in-test-output" || true
    fi
    local found=()
    mapfile -t found < <(find "$reports" -type f | sort)
    if ((${#found[@]})); then
        echo "sanitizers: $kind: ${#found[@]} sanitizer reports:"
        for f in "${found[@]}"; do
            echo "--- $f"
            cat "$f"
        done
        status=1
    fi
    if ((status != 0)); then
        echo "sanitizers: $kind FAILED"
        return 1
    fi
    echo "sanitizers: $kind: ${#run[@]} tests passed, no sanitizer report"
}

failed=()
for kind in "${kinds[@]}"; do
    run_kind "$kind" || failed+=("$kind")
done
if ((${#failed[@]})); then
    echo "sanitizers: FAILED: ${failed[*]}"
    exit 1
fi
echo "sanitizers: ${kinds[*]}: no report"
