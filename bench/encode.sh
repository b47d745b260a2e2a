#!/usr/bin/env bash
# Speed and memory of a conversion by our encoder against Debian's ffmpeg on the same clip,
# alternating the two in one run.
#
#   bench/encode.sh [ENCODER] [RUNS]
#
# ENCODER defaults to build/bin/encoder/encoder; RUNS (each side) defaults to 5. Prints each run's
# wall time and peak memory (max RSS from /usr/bin/time -v), the medians and the ratios.
# Goal: wall time at most 0.85 x ffmpeg's, peak memory no more than ffmpeg's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
encoder=${1:-$here/../build/bin/encoder/encoder}
runs=${2:-5}
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip.mp4
"$here/encode_clip.sh" "$clip"

ours=("$encoder" -i "$clip" -f mp4 -s 320x180 -vcodec mpeg4 -vol 100 -deinterlace -padtop 30
      -padbottom 30 -r 25 -b 256k -acodec aac -ab 64k -ac 2 -ar 22050 -async 100
      -title clip -bitexact -y "$work/ours.mp4")
peer=(ffmpeg -nostdin -v error -y -i "$clip" -vf scale=320:180,pad=320:240:0:30 -r 25
      -c:v mpeg4 -b:v 256k -c:a aac -b:a 64k -ac 2 -ar 22050 "$work/peer.mp4")

# One measured run: prints "seconds max_rss_kB".
measure() {
    local log=$work/time.log
    /usr/bin/time -v -o "$log" "$@" </dev/null >/dev/null 2>"$work/stderr.log" ||
        { echo "failed: $*" >&2; cat "$work/stderr.log" >&2; exit 1; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    # m:ss.cc or h:mm:ss
    awk -v w="$wall" -v r="$rss" 'BEGIN { n = split(w, p, ":"); s = 0;
        for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.3f %d\n", s, r }'
}

# A warm-up of each, so that both find the clip and the libraries in the page cache.
measure "${ours[@]}" >/dev/null
measure "${peer[@]}" >/dev/null

: >"$work/ours.txt"
: >"$work/peer.txt"
for ((i = 1; i <= runs; i++)); do
    o=$(measure "${ours[@]}")
    p=$(measure "${peer[@]}")
    echo "$o" >>"$work/ours.txt"
    echo "$p" >>"$work/peer.txt"
    printf 'run %d: encoder %s s %s kB | ffmpeg %s s %s kB\n' "$i" ${o} ${p}
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_time=$(cut -d' ' -f1 "$work/ours.txt" | median)
peer_time=$(cut -d' ' -f1 "$work/peer.txt" | median)
ours_rss=$(cut -d' ' -f2 "$work/ours.txt" | median)
peer_rss=$(cut -d' ' -f2 "$work/peer.txt" | median)
awk -v ot="$ours_time" -v pt="$peer_time" -v orss="$ours_rss" -v prss="$peer_rss" 'BEGIN {
    printf "median wall time: encoder %.3f s, ffmpeg %.3f s, ratio %.3f (goal <= 0.85)\n", ot, pt, ot / pt
    printf "median peak memory: encoder %d kB, ffmpeg %d kB, ratio %.3f (goal <= 1.00)\n", orss, prss, orss / prss
}'
