# Shared pieces of the bench scripts: timing one command, alternating pairs, medians, PSNR.
# Sourced, not run. Needs ffmpeg, ffprobe, awk and GNU time (/usr/bin/time).

bench_need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed (scripts/setup.sh)" >&2; exit 2; }
    done
    [ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time; scripts/setup.sh)" >&2; exit 2; }
}

# Runs one command under GNU time and prints "wall_seconds max_rss_kB cpu_seconds" (CPU: user and
# system time of the command and its threads). The only process started
# inside the timed span is the command itself; reading the log comes after.
bench_measure() {
    local log=$BENCH_WORK/time.log
    if ! /usr/bin/time -f '%e %M %U %S' -o "$log" "$@" </dev/null >/dev/null 2>"$BENCH_WORK/stderr.log"; then
        echo "failed: $*" >&2
        tail -5 "$BENCH_WORK/stderr.log" >&2
        exit 1
    fi
    tail -n 1 "$log" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }'
}

# The peak memory line of /usr/bin/time -v, for the record: "max_rss_kB".
bench_peak_memory() {
    local log=$BENCH_WORK/timev.log
    /usr/bin/time -v -o "$log" "$@" </dev/null >/dev/null 2>/dev/null
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$log"
}

bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan";
        else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_pairs NAME PAIRS -- OURS... -- PEER...
# One warm-up of each, then PAIRS pairs, the side that goes first alternating from pair to pair.
# Prints one line per pair and a summary: the median of the per-pair ratios (ours / peer) with
# their range, the median times, CPU times and peak memory of both, and the median 1-minute load
# average seen at the end of each pair. Leaves them in BENCH_RATIO, BENCH_RANGE, BENCH_CPU_OURS,
# BENCH_CPU_PEER, BENCH_RSS_OURS, BENCH_RSS_PEER (kB) and BENCH_LOAD.
bench_pairs() {
    local name=$1 pairs=$2
    shift 3
    local ours=() peer=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    bench_measure "${ours[@]}" >/dev/null
    bench_measure "${peer[@]}" >/dev/null
    : >"$BENCH_WORK/$name.pairs"
    local i o p load
    for ((i = 1; i <= pairs; i++)); do
        if ((i % 2)); then
            o=$(bench_measure "${ours[@]}"); p=$(bench_measure "${peer[@]}")
        else
            p=$(bench_measure "${peer[@]}"); o=$(bench_measure "${ours[@]}")
        fi
        load=$(cut -d' ' -f1 /proc/loadavg)
        echo "$o $p $load" >>"$BENCH_WORK/$name.pairs"
        printf '  pair %d: encoder %s s %s kB cpu %s s | ffmpeg %s s %s kB cpu %s s | load %s\n' \
            "$i" $o $p "$load"
    done
    local ratios
    ratios=$(awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' "$BENCH_WORK/$name.pairs")
    bench_pair_column() { awk -v c="$1" '{ print $c }' "$BENCH_WORK/$name.pairs" | bench_median; }
    local median low high
    median=$(echo "$ratios" | bench_median)
    low=$(echo "$ratios" | sort -g | head -n 1)
    high=$(echo "$ratios" | sort -g | tail -n 1)
    BENCH_RATIO=$(printf '%.3f' "$median")
    BENCH_RANGE=$(printf '%.3f-%.3f' "$low" "$high")
    BENCH_RSS_OURS=$(bench_pair_column 2); BENCH_RSS_PEER=$(bench_pair_column 5)
    BENCH_CPU_OURS=$(bench_pair_column 3); BENCH_CPU_PEER=$(bench_pair_column 6)
    BENCH_LOAD=$(bench_pair_column 7)
    printf '  wall time ratio encoder/ffmpeg: median %s (range %s) over %d pairs; median times %s s / %s s\n' \
        "$BENCH_RATIO" "$BENCH_RANGE" "$pairs" "$(bench_pair_column 1)" "$(bench_pair_column 4)"
    printf '  median CPU time (user + system): encoder %s s, ffmpeg %s s\n' "$BENCH_CPU_OURS" "$BENCH_CPU_PEER"
    printf '  median peak memory (maximum resident set size): encoder %s kB, ffmpeg %s kB\n' \
        "$BENCH_RSS_OURS" "$BENCH_RSS_PEER"
    printf '  median load average (1 min) over the pairs: %s\n' "$BENCH_LOAD"
}

# bench_psnr OUTPUT SOURCE REFERENCE_FILTER CROP: the mean luma PSNR of OUTPUT's pictures (cropped
# by CROP, "w:h:x:y", to leave out the bands) against SOURCE passed through REFERENCE_FILTER
# (which ends with a lanczos scale to the same size), frames matched by time.
bench_psnr() {
    local output=$1 source=$2 reference=$3 crop=$4
    ffmpeg -nostdin -hide_banner -i "$output" -i "$source" -lavfi \
        "[0:v]crop=$crop,setpts=PTS-STARTPTS[a];[1:v]$reference,setpts=PTS-STARTPTS[b];[a][b]psnr" \
        -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -n 1
}

bench_frames() {
    ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
        -of csv=p=0 "$1"
}

bench_size() {
    stat -c %s "$1"
}

# "WIDTHxHEIGHT PIXEL_FORMAT ROTATION" of a file's first video stream; ROTATION is what its
# display matrix asks of the player, 0 for none.
bench_video_geometry() {
    ffprobe -v error -select_streams v:0 \
        -show_entries stream=width,height,pix_fmt:stream_side_data=rotation -of default=nw=1 "$1" |
        awk -F= '{ v[$1] = $2 } END { printf "%sx%s %s %d\n", v["width"], v["height"], v["pix_fmt"], v["rotation"] }'
}

# The rotation a file's display matrix asks for, 0 for none.
bench_rotation() {
    bench_video_geometry "$1" | awk '{ print $3 }'
}

# Prints sizes, frame counts and PSNR of both outputs; leaves them in BENCH_FRAMES_OURS,
# BENCH_FRAMES_PEER, BENCH_PSNR_OURS and BENCH_PSNR_PEER.
bench_report_outputs() {
    local ours=$1 peer=$2 source=$3 reference=$4 crop=$5
    BENCH_PSNR_OURS=$(bench_psnr "$ours" "$source" "$reference" "$crop")
    BENCH_PSNR_PEER=$(bench_psnr "$peer" "$source" "$reference" "$crop")
    BENCH_FRAMES_OURS=$(bench_frames "$ours")
    BENCH_FRAMES_PEER=$(bench_frames "$peer")
    printf '  output size: encoder %s bytes, ffmpeg %s bytes\n' "$(bench_size "$ours")" "$(bench_size "$peer")"
    printf '  video frames: encoder %s, ffmpeg %s\n' "$BENCH_FRAMES_OURS" "$BENCH_FRAMES_PEER"
    printf '  luma PSNR against the lanczos reference: encoder %s dB, ffmpeg %s dB (difference %s dB)\n' \
        "$BENCH_PSNR_OURS" "$BENCH_PSNR_PEER" \
        "$(awk -v a="$BENCH_PSNR_OURS" -v b="$BENCH_PSNR_PEER" 'BEGIN { printf "%+.2f", a - b }')"
}
