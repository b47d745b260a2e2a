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
start=$SECONDS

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

# The tree's own sources, as the build compiles them. A tracked source that the build does not
# compile (one built by a command of its own, or by a tool's own build) is checked with the
# compile command of the nearest source that it does, and named so.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tracked=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t tracked < <(git ls-files 'src/*.cpp' 'src/*.c' 'transcoder/*.cpp' 'transcoder/*.c' \
        'tests/*.cpp' 'tests/*.c' 'tools/*.cpp' 'tools/*.c')
fi
list_sources='
import json, os, sys
db, root, out, tracked, only = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
entries = json.load(open(db))
mine = tuple(os.path.join(root, d) + os.sep for d in ("src", "transcoder", "tests", "tools"))
by_file = {}
for e in entries:
    f = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if f.startswith(mine):
        by_file.setdefault(f, e)
for rel in filter(None, tracked.split("\n")):
    f = os.path.join(root, rel)
    if f in by_file or not os.path.isfile(f):
        continue
    near = max(by_file, key=lambda g: len(os.path.commonpath([g, f])))
    e = dict(by_file[near])
    e["command"] = e["command"].replace(e["file"], f)
    e["file"] = f
    by_file[f] = e
    print("stand-in " + os.path.relpath(f, root) + " " + os.path.relpath(near, root), file=sys.stderr)
wanted = {os.path.normpath(os.path.join(root, f)) for f in only}
files = sorted(f for f in by_file if not wanted or f in wanted)
json.dump([by_file[f] for f in files], open(out, "w"), indent=1)
print("\n".join(files))
'
mapfile -t files < <(python3 -c "$list_sources" "$build/compile_commands.json" "$root" \
    "$work/compile_commands.json" "$(printf '%s\n' "${tracked[@]}")" "${only[@]}" \
    2>"$work/stand-ins")
if ((${#files[@]} == 0)); then
    echo "check-tidy: $build/compile_commands.json names none of the sources asked for"
    exit 1
fi
while read -r what f near; do
    if [ "$what" = stand-in ]; then
        echo "check-tidy: $f is not compiled by the build; checked with the command of $near"
    else
        echo "check-tidy: $what $f $near"
    fi
done <"$work/stand-ins"

# Headers of the tree only: Qt's, FFmpeg's and the build's generated ones are not ours to mend.
root_re=$(printf '%s' "$root" | sed 's/[][\.^$*+?(){}|]/\\&/g')
log=$work/tidy.log
echo "check-tidy: ${#files[@]} files, $jobs at a time"
status=0
# -Wno-error: the compile commands are g++'s; clang's own warnings are not this check's business.
"$runner" -clang-tidy-binary "$tidy" -p "$work" -j "$jobs" -quiet \
    -header-filter="^$root_re/(src|transcoder|tests|tools)/" -extra-arg=-Wno-error \
    "${files[@]}" >"$log" 2>&1 || status=$?
# run-clang-tidy colours its output and repeats each command line: keep the findings.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -e "^$tidy " -e '^[0-9]* warnings\? generated' \
    -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^Running clang-tidy' \
    -e '^[0-9]* warnings\? treated as errors' || true
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -c -E ': (error|warning): ' || true)
if ((status != 0 || findings != 0)); then
    echo "check-tidy: FAILED: $findings findings in ${#files[@]} files ($((SECONDS - start)) s;" \
        ".clang-tidy says why each check is on or off; a wrong finding takes a NOLINT with its" \
        "reason)"
    exit 1
fi
echo "check-tidy: ${#files[@]} files, no finding ($((SECONDS - start)) s)"
