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
# their range, the median times and the median peak memory of both.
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
    local i o p
    for ((i = 1; i <= pairs; i++)); do
        if ((i % 2)); then
            o=$(bench_measure "${ours[@]}"); p=$(bench_measure "${peer[@]}")
        else
            p=$(bench_measure "${peer[@]}"); o=$(bench_measure "${ours[@]}")
        fi
        echo "$o $p" >>"$BENCH_WORK/$name.pairs"
        printf '  pair %d: encoder %s s %s kB cpu %s s | ffmpeg %s s %s kB cpu %s s\n' "$i" $o $p
    done
    local ratios
    ratios=$(awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' "$BENCH_WORK/$name.pairs")
    local median low high ot pt orss prss
    median=$(echo "$ratios" | bench_median)
    low=$(echo "$ratios" | sort -g | head -n 1)
    high=$(echo "$ratios" | sort -g | tail -n 1)
    ot=$(awk '{ print $1 }' "$BENCH_WORK/$name.pairs" | bench_median)
    pt=$(awk '{ print $4 }' "$BENCH_WORK/$name.pairs" | bench_median)
    orss=$(awk '{ print $2 }' "$BENCH_WORK/$name.pairs" | bench_median)
    prss=$(awk '{ print $5 }' "$BENCH_WORK/$name.pairs" | bench_median)
    local oc pc
    oc=$(awk '{ print $3 }' "$BENCH_WORK/$name.pairs" | bench_median)
    pc=$(awk '{ print $6 }' "$BENCH_WORK/$name.pairs" | bench_median)
    printf '  wall time ratio encoder/ffmpeg: median %s (range %s - %s) over %d pairs; median times %s s / %s s\n' \
        "$median" "$low" "$high" "$pairs" "$ot" "$pt"
    printf '  median CPU time (user + system): encoder %s s, ffmpeg %s s\n' "$oc" "$pc"
    printf '  median peak memory (max RSS): encoder %s kB, ffmpeg %s kB\n' "$orss" "$prss"
    BENCH_RATIO=$median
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

# Prints sizes, frame counts and PSNR of both outputs.
bench_report_outputs() {
    local ours=$1 peer=$2 source=$3 reference=$4 crop=$5
    local po pp
    po=$(bench_psnr "$ours" "$source" "$reference" "$crop")
    pp=$(bench_psnr "$peer" "$source" "$reference" "$crop")
    printf '  output size: encoder %s bytes, ffmpeg %s bytes\n' "$(bench_size "$ours")" "$(bench_size "$peer")"
    printf '  video frames: encoder %s, ffmpeg %s\n' "$(bench_frames "$ours")" "$(bench_frames "$peer")"
    printf '  luma PSNR against the lanczos reference: encoder %s dB, ffmpeg %s dB (difference %s dB)\n' \
        "$po" "$pp" "$(awk -v a="$po" -v b="$pp" 'BEGIN { printf "%+.2f", a - b }')"
}
