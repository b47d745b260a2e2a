#!/bin/sh
# Describing a file: the converter's probe (TFileInfoParser::Probe, which runs the encoder
# program and reads its description) against Debian's ffprobe on the same file, in one run,
# alternating round by round.
#
#   bench/probe.sh [BUILD_DIR] [MEDIA_FILE]
#
# BUILD_DIR defaults to build/ at the root of the repository; quenlix_probe and the encoder are
# built there when missing (with -j2). Without MEDIA_FILE a 20-second 1280x720 30 fps H.264/AAC
# clip is made with ffmpeg in a temporary folder. Goal: the probe takes at most 1.1 times
# ffprobe's wall time.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
media=${2:-}

for tool in ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "probe.sh: $tool is needed" >&2; exit 2; }
done

probe=$build/tests/quenlix_probe
encoder=$build/bin/encoder/encoder
if [ ! -x "$probe" ] || [ ! -x "$encoder" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
    cmake --build "$build" --target quenlix_probe encoder -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
if [ -z "$media" ]; then
    media=$work/clip.mp4
    ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
        -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 \
        -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest -threads 8 "$media"
fi

echo "file: $media ($(stat -c %s "$media") bytes)"
echo "probe: $("$probe" --program-folder "$build/bin" "$media")"
echo

python3 - "$probe" "$build/bin" "$media" <<'PY'
import statistics, subprocess, sys, time
probe, folder, media = sys.argv[1:4]
commands = {"probe": [probe, "--program-folder", folder, media],
            "ffprobe": ["ffprobe", "-hide_banner", media]}
times = {name: [] for name in commands}
for round_ in range(45):
    for name, argv in commands.items():
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        if round_ >= 5:  # the first rounds warm the caches
            times[name].append(time.perf_counter() - start)
p, f = statistics.median(times["probe"]), statistics.median(times["ffprobe"])
ratios = [a / b for a, b in zip(times["probe"], times["ffprobe"])]
print("alternating, 40 rounds: probe median %.2f ms, ffprobe median %.2f ms" % (p * 1e3, f * 1e3))
print("median of the per-round ratios %.3f (range %.3f - %.3f), goal <= 1.10"
      % (statistics.median(ratios), min(ratios), max(ratios)))
PY
