#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ and C source of the tree that the
# build compiles (the build's compile_commands.json), and fails on any finding, naming it.
# Generated files (moc, rcc) are not checked; the tree's own headers are, through the sources
# that include them. A tracked source the build does not compile is named as not checked.
#
#   scripts/check-tidy.sh [BUILD_DIR [FILE...]]   BUILD_DIR: default build/ (scripts/build.sh
#                                                 makes it); FILEs: only these of its sources
#
# QUENLIX_TIDY_JOBS sets how many files are checked at once (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
shift || true
only=("$@")
jobs=${QUENLIX_TIDY_JOBS:-$(nproc)}

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ] || [ -z "$runner" ]; then
    echo "check-tidy: clang-tidy is not installed (scripts/setup.sh installs it)"
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: $build/compile_commands.json is missing: build first (scripts/build.sh)"
    exit 1
fi

# The sources include what moc and rcc generate (foo.moc, the autogen headers): make those, and
# nothing else, if a build has not made them yet.
mapfile -t autogen < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(.*_autogen\)$/\1/p')
if ((${#autogen[@]})); then
    cmake --build "$build" --parallel "$jobs" --target "${autogen[@]}" >/dev/null
fi

# The tree's own sources, as the build compiles them.
list_sources='
import json, os, sys
entries = json.load(open(sys.argv[1]))
root = sys.argv[2]
only = {os.path.normpath(os.path.join(root, f)) for f in sys.argv[3:]}
mine = tuple(os.path.join(root, d) + os.sep for d in ("src", "transcoder", "tests", "tools"))
for f in sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}):
    if f.startswith(mine) and (not only or f in only):
        print(f)
'
mapfile -t files < <(python3 -c "$list_sources" "$build/compile_commands.json" "$root" "${only[@]}")
if ((${#files[@]} == 0)); then
    echo "check-tidy: $build/compile_commands.json names none of the sources asked for"
    exit 1
fi

if ((${#only[@]} == 0)) && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    unchecked=()
    while IFS= read -r f; do
        case " ${files[*]} " in *" $root/$f "*) ;; *) unchecked+=("$f") ;; esac
    done < <(git ls-files 'src/*.cpp' 'src/*.c' 'transcoder/*.cpp' 'transcoder/*.c' \
        'tests/*.cpp' 'tests/*.c' 'tools/*.cpp' 'tools/*.c')
    if ((${#unchecked[@]})); then
        echo "check-tidy: not compiled by this build's compile commands, so not checked:"
        printf '  %s\n' "${unchecked[@]}"
    fi
fi

# Headers of the tree only: Qt's, FFmpeg's and the build's generated ones are not ours to mend.
root_re=$(printf '%s' "$root" | sed 's/[][\.^$*+?(){}|]/\\&/g')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "check-tidy: ${#files[@]} files, $jobs at a time"
status=0
# -Wno-error: the compile commands are g++'s; clang's own warnings are not this check's business.
"$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet \
    -header-filter="^$root_re/(src|transcoder|tests|tools)/" -extra-arg=-Wno-error \
    "${files[@]}" >"$log" 2>&1 || status=$?
# run-clang-tidy colours its output and repeats each command line: keep the findings.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -e "^$tidy " -e '^[0-9]* warnings\? generated' \
    -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^Running clang-tidy' \
    -e '^[0-9]* warnings\? treated as errors' || true
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -c -E ': (error|warning): ' || true)
if ((status != 0 || findings != 0)); then
    echo "check-tidy: FAILED: $findings findings in ${#files[@]} files (.clang-tidy says why" \
        "each check is on or off; a wrong finding takes a NOLINT with its reason)"
    exit 1
fi
echo "check-tidy: ${#files[@]} files, no finding"
