# Shared pieces of the bench scripts: timing one command, alternating rounds, medians, choosing a
# peer's settings, frame-matched PSNR. Sourced, not run. Needs ffmpeg, ffprobe, awk, GNU time
# (/usr/bin/time) and, for the PSNR, numpy (bench_numpy_python).
# shellcheck shell=bash

bench_need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed (scripts/setup.sh)" >&2; exit 2; }
    done
    [ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time; scripts/setup.sh)" >&2; exit 2; }
}

# HandBrakeCLI with every filter off: no cropping, the picture size given (square pixels, not kept
# to the source's shape, as the other sides do), no chapter markers. It scans two previews, not
# ten: with the cropping fixed they change nothing in its output, and each is decoded from the key
# frame before it, which took much of its time on a 4K job (one preview makes it scan again).
# shellcheck disable=SC2034 # read by the scripts that source this one
BENCH_HANDBRAKE_PLAIN=(--previews 2:0 --crop 0:0:0:0 --custom-anamorphic --pixel-aspect 1:1
    --no-keep-display-aspect --no-comb-detect --no-decomb --no-deinterlace --no-bwdif
    --no-detelecine --no-hqdn3d --no-nlmeans --no-chroma-smooth --no-unsharp --no-lapsharp
    --no-deblock --no-grayscale --no-markers)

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

# bench_pairs NAME PAIRS LABELS -- OURS... -- PEER... [-- PEER...]
# LABELS names the sides, ours first, separated by blanks ("encoder ffmpeg HandBrakeCLI"). One
# warm-up of each side, then PAIRS rounds; a round runs every side once, ours first and the peers
# in order in odd rounds, in the reverse order in even rounds. Prints one line per round and a
# summary: per peer the median of the per-round ratios (ours / that peer) with their range, the
# median times, CPU times and peak memory of every side, and the median 1-minute load average seen
# at the end of each round. Leaves them in arrays indexed by side (0 ours, 1 the first peer, ...):
# BENCH_RATIO and BENCH_RANGE (set for the peers), BENCH_TIME, BENCH_CPU and BENCH_RSS (kB); and
# the load in BENCH_LOAD.
bench_pairs() {
    local name=$1 pairs=$2 word
    local -a side_labels=() words=() starts=(0) lengths=()
    read -r -a side_labels <<<"$3"
    shift 4
    for word in "$@"; do
        if [ "$word" = "--" ]; then
            lengths+=($((${#words[@]} - ${starts[-1]})))
            starts+=(${#words[@]})
        else
            words+=("$word")
        fi
    done
    lengths+=($((${#words[@]} - ${starts[-1]})))
    local sides=${#starts[@]} s i load line
    ((sides == ${#side_labels[@]})) || { echo "bench_pairs: $sides commands for ${#side_labels[@]} labels" >&2; exit 1; }
    for ((s = 0; s < sides; s++)); do
        bench_measure "${words[@]:${starts[$s]}:${lengths[$s]}}" >/dev/null
    done
    : >"$BENCH_WORK/$name.pairs"
    local -a measured=() order=()
    for ((i = 1; i <= pairs; i++)); do
        order=()
        for ((s = 0; s < sides; s++)); do
            if ((i % 2)); then order+=("$s"); else order=("$s" "${order[@]}"); fi
        done
        for s in "${order[@]}"; do
            measured[s]=$(bench_measure "${words[@]:${starts[$s]}:${lengths[$s]}}")
        done
        load=$(cut -d' ' -f1 /proc/loadavg)
        echo "${measured[*]} $load" >>"$BENCH_WORK/$name.pairs"
        line="  round $i:"
        for ((s = 0; s < sides; s++)); do
            # shellcheck disable=SC2086 # three numbers, split on purpose
            line+=$(printf ' %s%s %s s %s kB cpu %s s' "$( ((s)) && echo '| ')" "${side_labels[$s]}" ${measured[s]})
        done
        echo "$line | load $load"
    done
    bench_pair_column() { awk -v c="$1" '{ print $c }' "$BENCH_WORK/$name.pairs" | bench_median; }
    local ratios median times="" cpus="" rsss=""
    BENCH_RATIO=() BENCH_RANGE=() BENCH_TIME=() BENCH_CPU=() BENCH_RSS=()
    for ((s = 0; s < sides; s++)); do
        BENCH_TIME[s]=$(bench_pair_column $((3 * s + 1)))
        BENCH_RSS[s]=$(bench_pair_column $((3 * s + 2)))
        BENCH_CPU[s]=$(bench_pair_column $((3 * s + 3)))
        times+="${times:+ / }${BENCH_TIME[s]} s"
        cpus+="${cpus:+, }${side_labels[$s]} ${BENCH_CPU[s]} s"
        rsss+="${rsss:+, }${side_labels[$s]} ${BENCH_RSS[s]} kB"
    done
    for ((s = 1; s < sides; s++)); do
        ratios=$(awk -v c=$((3 * s + 1)) '{ printf "%.4f\n", ($c > 0 ? $1 / $c : 0) }' "$BENCH_WORK/$name.pairs")
        median=$(echo "$ratios" | bench_median)
        BENCH_RATIO[s]=$(printf '%.3f' "$median")
        BENCH_RANGE[s]=$(printf '%.3f-%.3f' "$(echo "$ratios" | sort -g | head -n 1)" \
            "$(echo "$ratios" | sort -g | tail -n 1)")
        printf '  wall time ratio %s/%s: median %s (range %s) over %d rounds\n' "${side_labels[0]}" \
            "${side_labels[$s]}" "${BENCH_RATIO[s]}" "${BENCH_RANGE[s]}" "$pairs"
    done
    BENCH_LOAD=$(bench_pair_column $((3 * sides + 1)))
    printf '  median wall times (%s): %s\n' "${side_labels[*]}" "$times"
    printf '  median CPU time (user + system): %s\n' "$cpus"
    printf '  median peak memory (maximum resident set size): %s\n' "$rsss"
    printf '  median load average (1 min) over the rounds: %s\n' "$BENCH_LOAD"
}

# The Python that has numpy (the frame-matched PSNR needs it): python3 on the PATH, else Debian's.
bench_numpy_python() {
    local python
    for python in python3 /usr/bin/python3; do
        if "$python" -c 'import numpy' 2>/dev/null; then
            echo "$python"
            return
        fi
    done
    echo "numpy is needed (Debian package python3-numpy; scripts/setup.sh)" >&2
    exit 2
}

# bench_raw_frames INPUT FILTER OUT: decodes INPUT (its first video stream, turned upright as
# ffmpeg shows it) through FILTER into OUT, raw 8-bit 4:2:0 pictures, every decoded picture kept,
# and their time stamps in seconds from the first into OUT.times.
bench_raw_frames() {
    local input=$1 filter=$2 out=$3
    ffmpeg -nostdin -hide_banner -loglevel info -i "$input" -map 0:v:0 \
        -vf "$filter,format=yuv420p,setpts=PTS-STARTPTS,showinfo" -fps_mode passthrough \
        -f rawvideo -y "$out" 2>"$out.log" || { tail -5 "$out.log" >&2; exit 1; }
    sed -n 's/.*Parsed_showinfo.* pts_time:\([-0-9.e]*\) .*/\1/p' "$out.log" >"$out.times"
    rm -f "$out.log"
}

# bench_reference SOURCE FILTERS SIZE [NAME]: names the reference the outputs are measured against
# from now on: SOURCE's pictures turned upright as ffmpeg shows them, through FILTERS (the job's own
# work before scaling, such as its deinterlacer; may be empty), then scaled to SIZE ("WxH") with
# zimg's spline36 (ffmpeg's zscale), at the source's own frame rate. The filter is one that no side
# shrinks with: a reference made with a side's own filter puts that side ahead by the filter alone
# (in luma against an area reference, ffmpeg's area scaler scored 1.7 to 3.9 dB above its bicubic
# and lanczos and above our encoder on the 1080p and 4K jobs; against spline36, bicubic, lanczos,
# our encoder and HandBrakeCLI came within 0.11 dB of each other on the 1080p job, 0.52 dB on the
# 4K one). The chroma planes are placed where the
# output's format puts them (bench_psnr makes one per placement when first needed and keeps it, as
# BENCH_WORK/NAME-PLACEMENT.yuv; NAME defaults to "reference"):
# H.264, MPEG-4 and MPEG-2 put 4:2:0 chroma samples level with the left luma sample, H.263 between
# them. The frame rate is left alone: each output frame is matched to the source picture it shows.
bench_reference() {
    BENCH_REF_SOURCE=$1 BENCH_REF_FILTERS=$2 BENCH_REF_SIZE=$3 BENCH_REF_NAME=${4:-reference}
}

# The chroma placement of a file's first video stream as zscale names it; the formats that leave
# it unsaid (H.264, MPEG-4) put chroma samples level with the left luma sample.
bench_chroma_location() {
    local where
    where=$(ffprobe -v error -select_streams v:0 -show_entries stream=chroma_location -of csv=p=0 "$1")
    case $where in
    left | center | topleft | top | bottomleft | bottom) echo "$where" ;;
    *) echo left ;;
    esac
}

# bench_psnr OUTPUT CROP: the PSNR of OUTPUT's pictures, cropped by CROP ("w:h:x:y", to leave out
# the bands), against the reference named by bench_reference; prints "luma chroma frames off" (dB,
# from the mean squared error over all frames as ffmpeg's psnr filter computes its average; chroma
# is both colour planes together). Each output frame is matched by time stamp: it is compared with
# the source pictures less than one output frame away from it in time, and the closest of them in
# luma is taken, so that converters that pick other source frames when they change the frame rate
# (30 to 25 fps, say) are not marked down for it. "off" counts the frames matched to a source
# picture other than the nearest in time.
bench_psnr() {
    local output=$1 crop=$2 where reference
    where=$(bench_chroma_location "$output")
    reference=$BENCH_WORK/$BENCH_REF_NAME-$where.yuv
    if [ ! -f "$reference" ]; then
        bench_raw_frames "$BENCH_REF_SOURCE" "${BENCH_REF_FILTERS:+$BENCH_REF_FILTERS,}zscale=w=${BENCH_REF_SIZE%x*}:h=${BENCH_REF_SIZE#*x}:filter=spline36:chromal=$where" \
            "$reference"
    fi
    bench_raw_frames "$output" "crop=$crop" "$BENCH_WORK/output.yuv"
    "$BENCH_PYTHON" - "$BENCH_WORK/output.yuv" "$reference" "${crop%%:*}" \
        "$(echo "$crop" | cut -d: -f2)" <<'PY'
import math, sys
import numpy as np
out_path, ref_path, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
luma = w * h
size = luma + 2 * ((w + 1) // 2) * ((h + 1) // 2)

def frames(path):
    times = np.atleast_1d(np.loadtxt(path + ".times"))
    data = np.memmap(path, dtype=np.uint8, mode="r")
    if data.size != size * len(times):
        sys.exit(f"{path}: {data.size} bytes for {len(times)} pictures of {w}x{h}")
    return data.reshape(len(times), size), times

out, out_times = frames(out_path)
ref, ref_times = frames(ref_path)
step = float(np.median(np.diff(out_times))) if len(out_times) > 1 else 1.0
y_sum = c_sum = 0.0
matched = off = 0
for i, t in enumerate(out_times):
    distance = np.abs(ref_times - t)
    nearest = int(np.argmin(distance))
    if distance[nearest] >= step:
        continue
    candidates = set(np.nonzero(distance < 0.999 * step)[0].tolist()) | {nearest}
    picture = out[i].astype(np.float64)
    best = None
    for j in sorted(candidates):
        d = picture[:luma] - ref[j, :luma]
        e = float(np.dot(d, d)) / luma
        if best is None or e < best[0]:
            best = (e, j)
    d = picture[luma:] - ref[best[1], luma:]
    y_sum += best[0]
    c_sum += float(np.dot(d, d)) / (size - luma)
    matched += 1
    off += best[1] != nearest
if not matched:
    sys.exit(f"{out_path}: no frame near the reference's in time")

def psnr(mse):
    return "inf" if mse == 0 else f"{10 * math.log10(255 * 255 / mse):.3f}"

print(psnr(y_sum / matched), psnr(c_sum / matched), matched, off)
PY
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

# bench_report_outputs CROP LABELS OUTPUT...: prints the size, frame count and PSNR (luma and
# chroma, bench_psnr) of each output, ours first; leaves them in arrays indexed like the outputs:
# BENCH_FRAMES, BENCH_LUMA, BENCH_CHROMA.
bench_report_outputs() {
    local crop=$1 s psnr
    local -a side_labels=()
    read -r -a side_labels <<<"$2"
    shift 2
    BENCH_FRAMES=() BENCH_LUMA=() BENCH_CHROMA=()
    for ((s = 1; s <= $#; s++)); do
        psnr=$(bench_psnr "${!s}" "$crop")
        BENCH_LUMA[s - 1]=$(echo "$psnr" | cut -d' ' -f1)
        BENCH_CHROMA[s - 1]=$(echo "$psnr" | cut -d' ' -f2)
        BENCH_FRAMES[s - 1]=$(bench_frames "${!s}")
        printf '  %s: %s bytes, %s video frames; PSNR luma %s dB, chroma %s dB (%s frames matched, %s to a source picture other than the nearest in time)\n' \
            "${side_labels[$s - 1]}" "$(bench_size "${!s}")" "${BENCH_FRAMES[s - 1]}" "${BENCH_LUMA[s - 1]}" \
            "${BENCH_CHROMA[s - 1]}" "$(echo "$psnr" | cut -d' ' -f3)" "$(echo "$psnr" | cut -d' ' -f4)"
    done
}

# bench_setting_words SETTING: "SCALER/THREADS" in words; a peer without a choice of scaler has "-".
bench_setting_words() {
    local scaler=${1%/*} threads=${1#*/}
    if [ "$scaler" = "-" ]; then
        echo "encoder threads $threads"
    else
        echo "scaler $scaler, encoder threads $threads"
    fi
}

# bench_expand NAME SETTING WORD...: sets the array NAME to the words with @SCALER@, @THREADS@ and
# @TAG@ replaced by SETTING's scaler, its threads ("auto" or a count) and a file name part made of
# both.
bench_expand() {
    local -n bench_expanded=$1
    local setting=$2 word
    local scaler=${setting%/*} threads=${setting#*/}
    shift 2
    bench_expanded=()
    for word in "$@"; do
        word=${word//@SCALER@/$scaler}
        word=${word//@THREADS@/$threads}
        bench_expanded+=("${word//@TAG@/-${scaler/-/x}-$threads}")
    done
}

# bench_choose NAME LABEL ROUNDS CROP SETTINGS -- TEMPLATE...
# Gives a peer its best ordinary options for the job. SETTINGS is a blank-separated list of
# "SCALER/THREADS" settings, TEMPLATE the peer's command with @SCALER@, @THREADS@ and @TAG@ in it
# (@TAG@ in its output's name). Runs every setting ROUNDS times, the order reversed from round to
# round, and measures the first round's outputs against the reference (bench_psnr, or the function
# named by BENCH_QUALITY, given the output and CROP, printing "luma chroma"); then takes the
# fastest setting (median wall time) whose luma and chroma PSNR are both within 0.1 dB of the best
# any setting reached (within 0.1 dB in luma alone when no setting is within both). Prints every
# setting's time and PSNR and the one chosen; leaves it in BENCH_CHOICE, its command in the array
# BENCH_CHOSEN and its output in BENCH_CHOSEN_OUTPUT.
bench_choose() {
    local name=$1 label=$2 rounds=$3 crop=$4 setting r word output=""
    local -a settings=() order=() command=()
    read -r -a settings <<<"$5"
    shift 6
    for word in "$@"; do
        [[ $word == *@TAG@* ]] && { output=$word; break; }
    done
    [ -n "$output" ] || { echo "bench_choose: no @TAG@ in $label's command" >&2; exit 1; }
    local table=$BENCH_WORK/$name.choice
    : >"$table"
    : >"$table.summary"
    for ((r = 1; r <= rounds; r++)); do
        order=()
        for setting in "${settings[@]}"; do
            if ((r % 2)); then order+=("$setting"); else order=("$setting" "${order[@]}"); fi
        done
        for setting in "${order[@]}"; do
            bench_expand command "$setting" "$@"
            echo "$setting $(bench_measure "${command[@]}" | cut -d' ' -f1)" >>"$table"
            if ((r == 1)); then
                bench_expand command "$setting" "$output"
                echo "$setting psnr $("${BENCH_QUALITY:-bench_psnr}" "${command[0]}" "$crop")" >>"$table"
            fi
        done
    done
    printf '  %s settings (median wall time of %d rounds; PSNR luma/chroma):\n' "$label" "$rounds"
    local time psnr
    for setting in "${settings[@]}"; do
        time=$(awk -v s="$setting" '$1 == s && $2 != "psnr" { print $2 }' "$table" | bench_median)
        psnr=$(awk -v s="$setting" '$1 == s && $2 == "psnr" { print $3, $4 }' "$table")
        echo "$setting $time $psnr" >>"$table.summary"
        # shellcheck disable=SC2086 # two numbers, split on purpose
        printf '    %-38s %7.2f s  %s/%s dB\n' "$(bench_setting_words "$setting")" "$time" $psnr
    done
    BENCH_CHOICE=$(awk '
        { setting[NR] = $1; time[NR] = $2; y[NR] = $3; c[NR] = $4
          if (NR == 1 || $3 > besty) besty = $3
          if (NR == 1 || $4 > bestc) bestc = $4 }
        END {
            for (pass = 1; pass <= 2 && chosen == ""; pass++)
                for (i = 1; i <= NR; i++)
                    if (y[i] >= besty - 0.1 && (pass == 2 || c[i] >= bestc - 0.1) &&
                        (chosen == "" || time[i] < time[chosen])) chosen = i
            print setting[chosen]
        }' "$table.summary")
    bench_expand BENCH_CHOSEN "$BENCH_CHOICE" "$@"
    bench_expand command "$BENCH_CHOICE" "$output"
    # shellcheck disable=SC2034 # read by the caller
    BENCH_CHOSEN_OUTPUT=${command[0]}
    printf '  %s setting chosen: %s (the fastest within 0.1 dB of the best luma and chroma)\n' \
        "$label" "$(bench_setting_words "$BENCH_CHOICE")"
}
