#!/usr/bin/env bash
# Speed of describing a file ("encoder -i FILE") against ffprobe on the same file.
#
#   bench/describe.sh [ENCODER] [RUNS]
#
# Uses hyperfine when it is installed (alternating is its own business there: it runs each
# command RUNS times after warm-ups), else a plain loop that alternates the two. Goal: at most
# 1.0 x ffprobe's time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
encoder=${1:-$here/../build/bin/encoder/encoder}
runs=${2:-30}
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "ffprobe is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip.mp4
"$here/encode_clip.sh" "$clip"

if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/result.json" \
        -n encoder "$encoder -i $clip" -n ffprobe "ffprobe -hide_banner $clip" >&2
    python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, peer = results["encoder"]["mean"], results["ffprobe"]["mean"]
print(f"mean time: encoder {ours * 1000:.1f} ms, ffprobe {peer * 1000:.1f} ms, "
      f"ratio {ours / peer:.3f} (goal <= 1.00)")
PY
else
    now() { date +%s.%N; }
    ours=0
    peer=0
    for ((i = 0; i < runs; i++)); do
        t0=$(now); "$encoder" -i "$clip" 2>/dev/null; t1=$(now)
        ffprobe -hide_banner "$clip" 2>/dev/null; t2=$(now)
        ours=$(awk -v a="$ours" -v s="$t0" -v e="$t1" 'BEGIN { print a + e - s }')
        peer=$(awk -v a="$peer" -v s="$t1" -v e="$t2" 'BEGIN { print a + e - s }')
    done
    awk -v o="$ours" -v p="$peer" -v n="$runs" 'BEGIN {
        printf "mean time: encoder %.1f ms, ffprobe %.1f ms, ratio %.3f (goal <= 1.00)\n",
            o / n * 1000, p / n * 1000, o / p }'
fi
