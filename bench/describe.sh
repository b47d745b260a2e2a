#!/usr/bin/env bash
# Speed of describing a file ("encoder -i FILE") against ffprobe on the same file, alternating.
#
#   bench/describe.sh [MEDIA_FILE]
#
# Environment: ENCODER (default build/bin/encoder/encoder), PAIRS (default 41, at least 7).
# Without MEDIA_FILE a 20 s 1280x720 30 fps H.264/AAC clip is made with ffmpeg. After five
# warm-up pairs, each pair runs both commands once, the side that goes first alternating; each
# run is timed around that one process (nothing else is started inside the timed span). Prints
# the median of the per-pair ratios (encoder / ffprobe) with their range, peak memory of both from
# /usr/bin/time -v, and whether the encoder's stream lines name the same streams as ffprobe's.
# Goal: ratio <= 0.85.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
encoder=${ENCODER:-$here/../build/bin/encoder/encoder}
pairs=${PAIRS:-41}
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
bench_need ffmpeg ffprobe python3
((pairs >= 7)) || { echo "PAIRS must be at least 7" >&2; exit 1; }

BENCH_WORK=$(mktemp -d)
trap 'rm -rf "$BENCH_WORK"' EXIT
media=${1:-}
if [ -z "$media" ]; then
    media=$BENCH_WORK/clip.mp4
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
        -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -ac 2 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest -threads 8 \
        "$media"
fi

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "file: $media ($(stat -c %s "$media") bytes)"
python3 - "$encoder" "$media" "$pairs" <<'PY'
import statistics, subprocess, sys, time
encoder, media, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {"encoder": [encoder, "-i", media], "ffprobe": ["ffprobe", "-hide_banner", media]}

def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start

for _ in range(5):
    for argv in commands.values():
        timed(argv)
ratios, ours, peer = [], [], []
for i in range(pairs):
    order = ["encoder", "ffprobe"] if i % 2 == 0 else ["ffprobe", "encoder"]
    t = {name: timed(commands[name]) for name in order}
    ours.append(t["encoder"]); peer.append(t["ffprobe"])
    ratios.append(t["encoder"] / t["ffprobe"])
print(f"  wall time ratio encoder/ffprobe: median {statistics.median(ratios):.3f} "
      f"(range {min(ratios):.3f} - {max(ratios):.3f}) over {pairs} pairs; "
      f"median times {statistics.median(ours) * 1000:.1f} ms / {statistics.median(peer) * 1000:.1f} ms")
print("  goal: ratio <= 0.85")

def lines(argv, marker):
    text = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True).stderr
    return [l.strip() for l in text.splitlines() if marker in l]
ours_streams = lines(commands["encoder"], "Stream #")
peer_streams = lines(commands["ffprobe"], "Stream #")
print(f"  stream lines: encoder {len(ours_streams)}, ffprobe {len(peer_streams)}")
for a, b in zip(ours_streams, peer_streams):
    print(f"    encoder: {a}\n    ffprobe: {b}")
PY
printf '  peak memory from /usr/bin/time -v: encoder %s kB, ffprobe %s kB\n' \
    "$(bench_peak_memory "$encoder" -i "$media")" "$(bench_peak_memory ffprobe -hide_banner "$media")"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
