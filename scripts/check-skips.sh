#!/usr/bin/env bash
# Fails when a test labelled `encoder` skipped anything in the last ctest run of a build: a
# skipped case (Qt Test's QSKIP, or a whole test skipped through its skip return code) counts as
# passed in ctest's summary, so an encoder that was not built or a fixture that could not be made
# would otherwise pass unseen. Names each skipped test with the reason it gave.
#
#   scripts/check-skips.sh [BUILD_DIR [JUNIT]]   BUILD_DIR: default build/
#
# It reads the last run's log (BUILD_DIR/Testing/Temporary/LastTest.log: every test's whole
# output, where Qt Test names its skips) and, given one, ctest's JUnit report of the same run
# (`ctest --output-junit JUNIT`, as scripts/test.sh runs the suite): the log says "Test Passed."
# for a test that ctest skipped by its skip return code, the report says "notrun".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
log=$build/Testing/Temporary/LastTest.log
if [ ! -f "$log" ]; then
    echo "check-skips: $log is missing: run the suite first"
    exit 1
fi
junit=${2:-}
if [ -n "$junit" ] && [ ! -f "$junit" ]; then
    echo "check-skips: $junit is missing"
    exit 1
fi
# Kept before the listing below: `ctest -N` writes a LastTest.log of its own, with no test in it.
kept=$(mktemp)
trap 'rm -f "$kept"' EXIT
cp "$log" "$kept"
labelled=$(cd "$build" && ctest -N --show-only=json-v1 -L '^encoder$')
python3 -c '
import json, re, sys
import xml.etree.ElementTree as ET
log_path, labelled, junit = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
names = {t["name"] for t in labelled["tests"]}
# ctest writes each test as "N/M Testing: NAME", its output, then "Test Passed." and the like.
runs, current = {}, None
for line in open(log_path, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    started = re.match(r"^\d+/\d+ Testing: (\S+)$", line)
    if started:
        current = started.group(1)
        runs[current] = []
    elif current is not None:
        runs[current].append(line)
not_run = {}
if junit:
    for case in ET.parse(junit).getroot().iter("testcase"):
        if case.get("status") == "notrun":
            why = case.find("skipped")
            not_run[case.get("name")] = why.get("message", "") if why is not None else ""
skipped = []
for name in sorted(names & runs.keys()):
    lines = runs[name]
    reasons = [l for l in lines if l.startswith("SKIP   :")]
    counts = [int(m.group(1)) for l in lines for m in [re.match(r"^Totals: .*, (\d+) skipped,", l)] if m]
    if name in not_run:
        reasons.append("(not run: " + not_run[name] + ")")
    if reasons or any(counts):
        skipped.append((name, reasons or ["(a case was skipped)"]))
print(f"check-skips: {len(names & runs.keys())} of {len(names)} encoder tests in the last run")
for name, reasons in skipped:
    print(f"check-skips: {name} skipped:")
    for r in reasons:
        print("    " + r)
if skipped:
    print("check-skips: FAILED: an encoder test that skips does not test; make it run or fail")
    sys.exit(1)
' "$kept" "$labelled" "$junit"
