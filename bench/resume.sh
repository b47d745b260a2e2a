#!/usr/bin/env bash
# Going on with an interrupted run against converting its files again: `quenlix convert` of a
# batch, killed (the program and its encoder at once, as a power cut ends both) while a file part
# way through the batch converts, then `quenlix convert --resume`; its wall time against that of
# the whole batch converted uninterrupted. The files finished before the kill are not converted
# again and the file in progress starts again from its beginning, so the ideal ratio is the share
# of the batch's length from that file on; the bench prints both, and the resumed file's own time
# against its full conversion. A resumed run describes no file (the record holds the
# descriptions), so both ratios come out a little below what the conversions alone would give.
#
#   bench/resume.sh
#
# Environment: QUENLIX (default build/bin/quenlix), DEVICE (default "Mobile Phone/Nokia/N95"),
# ROUNDS (default 5), FILES (default 6 sources of 10 s, 1280x720 H.264 and AAC), KILL_AT (the
# file in progress at the kill, from 0; default 3). Each round: the whole batch once, then the
# interrupted run and its resume; the outputs of the resume are compared, byte for byte, with
# the whole batch's, and the exit status is 1 when one differs.
set -euo pipefail
cd "$(dirname "$0")/.."

QUENLIX=${QUENLIX:-build/bin/quenlix}
DEVICE=${DEVICE:-Mobile Phone/Nokia/N95}
ROUNDS=${ROUNDS:-5}
FILES=${FILES:-6}
KILL_AT=${KILL_AT:-3}
QUENLIX=$(readlink -f "$QUENLIX")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/share
mkdir -p "$HOME" "$work/src"
records="$XDG_DATA_HOME/Quenlix/Interrupted runs"

for i in $(seq 1 "$FILES"); do
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi \
        -i "sine=frequency=$((200 + 50 * i)):sample_rate=48000" -t 10 -shortest -c:v libx264 \
        -preset veryfast -threads 1 -c:a aac "$work/src/clip$(printf %02d "$i").mp4"
done

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# The processes whose parent is $1 (its encoder).
children() {
    pgrep -P "$1" || true
}

# The file in progress as the run's record names it (-1 for none).
current() {
    local record
    record=$(ls "$records"/run-*.json 2>/dev/null | head -n 1 || true)
    [ -n "$record" ] || { echo -1; return; }
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("current", -1))' \
        "$record" 2>/dev/null || echo -1
}

full_times=()
resume_times=()
file_times=()
status=0
for round in $(seq 1 "$ROUNDS"); do
    rm -rf "$work/full" "$work/resumed"
    mkdir -p "$work/full" "$work/resumed"
    start=$(now)
    "$QUENLIX" convert --device "$DEVICE" --output "$work/full" "$work/src" >/dev/null 2>&1
    full=$(seconds "$start" "$(now)")

    "$QUENLIX" convert --device "$DEVICE" --output "$work/resumed" "$work/src" >/dev/null 2>&1 &
    pid=$!
    until [ "$(current)" -ge "$KILL_AT" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    for child in $(children "$pid"); do kill -KILL "$child" 2>/dev/null || true; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    start=$(now)
    "$QUENLIX" convert --resume >"$work/resume.log" 2>&1 || { cat "$work/resume.log"; exit 1; }
    resumed=$(seconds "$start" "$(now)")
    for output in "$work/full"/*; do
        if ! cmp -s "$output" "$work/resumed/$(basename "$output")"; then
            echo "round $round: $(basename "$output") differs from the uninterrupted run's"
            status=1
        fi
    done
    # The resumed file alone: the same file converted once on its own, and resumed on its own.
    one=$(ls "$work/src" | sed -n "$((KILL_AT + 1))p")
    rm -rf "$work/one"
    mkdir -p "$work/one"
    start=$(now)
    "$QUENLIX" convert --device "$DEVICE" --output "$work/one" "$work/src/$one" >/dev/null 2>&1
    single=$(seconds "$start" "$(now)")
    rm -rf "$work/one"
    mkdir -p "$work/one"
    "$QUENLIX" convert --device "$DEVICE" --output "$work/one" "$work/src/$one" >/dev/null 2>&1 &
    pid=$!
    until [ "$(current)" -ge 0 ] && [ -n "$(ls -A "$work/one")" ] || ! kill -0 "$pid" 2>/dev/null
    do sleep 0.01; done
    for child in $(children "$pid"); do kill -KILL "$child" 2>/dev/null || true; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    start=$(now)
    "$QUENLIX" convert --resume >"$work/resume.log" 2>&1 || { cat "$work/resume.log"; exit 1; }
    single_resumed=$(seconds "$start" "$(now)")

    full_times+=("$full")
    resume_times+=("$resumed")
    file_times+=("$(awk -v a="$single_resumed" -v b="$single" 'BEGIN { printf "%.3f", a / b }')")
    echo "round $round: whole batch ${full} s, resumed after $KILL_AT of $FILES files ${resumed} s;" \
        "file $one alone ${single} s, resumed ${single_resumed} s"
done

ratios=()
for i in "${!full_times[@]}"; do
    ratios+=("$(awk -v a="${resume_times[$i]}" -v b="${full_times[$i]}" 'BEGIN { printf "%.3f", a / b }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
ideal=$(awk -v k="$KILL_AT" -v n="$FILES" 'BEGIN { printf "%.3f", (n - k) / n }')
echo
echo "resumed batch / whole batch: median $(median "${ratios[@]}") (range $(range "${ratios[@]}")," \
    "ideal $ideal: the files from the one in progress on)"
echo "resumed file / its full conversion: median $(median "${file_times[@]}")" \
    "(range $(range "${file_times[@]}"); the file in progress starts again from its beginning)"
exit "$status"
