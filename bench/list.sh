#!/bin/sh
# The conversion list: adding a folder of 200 short files through the list (the encoder
# describes them two at a time, rows in order) against 200 ffprobe runs one after another on the
# same files; and list operations (append, remove every other row, move every other row to the
# top, GetFileInfos) at 1,000 and 10,000 rows.
#
#   bench/list.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ at the root of the repository; quenlix_listbench and the encoder
# are built there when missing (with -j2). Goals: the folder add takes at most 0.7 of the ffprobe
# runs' time; each operation at 10,000 rows takes about ten times its time at 1,000 rows (not a
# hundred).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
# Absolute: the programs below are started from other folders.
build=$(cd "$build" && pwd)

for tool in ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "list.sh: $tool is needed" >&2; exit 2; }
done

bench=$build/tests/quenlix_listbench
encoder=$build/bin/encoder/encoder
if [ ! -x "$bench" ] || [ ! -x "$encoder" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
    cmake --build "$build" --target quenlix_listbench encoder -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# 200 short clips (2 s, 320x240 MPEG-4 and MP3 in AVI): one made by ffmpeg, the rest copies.
mkdir -p "$work/folder"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
    -c:v mpeg4 -c:a libmp3lame -shortest -threads 1 "$work/clip.avi"
i=0
while [ $i -lt 200 ]; do
    cp "$work/clip.avi" "$work/folder/clip$(printf %03d $i).avi"
    i=$((i + 1))
done
echo "folder: 200 files of $(stat -c %s "$work/clip.avi") bytes"

# Warm the caches once, then alternate the two, three rounds each.
"$bench" --program-folder "$build/bin" add "$work/folder" >/dev/null
"$bench" ffprobe "$work/folder" >/dev/null
: >"$work/add.txt"
for round in 1 2 3; do
    "$bench" --program-folder "$build/bin" add "$work/folder" | tee -a "$work/add.txt"
    "$bench" ffprobe "$work/folder" | tee -a "$work/add.txt"
done

echo
"$bench" ops 1000 | tee "$work/ops.txt"
"$bench" ops 10000 | tee -a "$work/ops.txt"

python3 - "$work/add.txt" "$work/ops.txt" <<'PY'
import statistics, sys
add, ffprobe = [], []
for line in open(sys.argv[1]):
    name, ms, count = line.split()
    (add if name == "add" else ffprobe).append(float(ms))
a, f = statistics.median(add), statistics.median(ffprobe)
print()
print("folder add, 200 files: list median %.0f ms, ffprobe one after another median %.0f ms" % (a, f))
print("ratio (list / ffprobe): %.3f  goal <= 0.70: %s" % (a / f, "met" if a / f <= 0.70 else "NOT met"))
ops = {}
for line in open(sys.argv[2]):
    name, n, ms = line.split()
    ops.setdefault(name, {})[int(n)] = float(ms)
print()
for name, times in ops.items():
    small, large = times[1000], times[10000]
    growth = large / small if small > 0 else float("inf")
    verdict = "about linear" if growth <= 20 else "NOT linear"
    print("%-20s 1,000 rows %8.3f ms  10,000 rows %8.3f ms  growth x%.1f  %s"
          % (name, small, large, growth, verdict))
PY
