#!/usr/bin/env bash
# Speed, memory and picture quality of conversions by our encoder against Debian's ffmpeg on the
# same jobs with the same options, alternating the two in one run.
#
#   bench/encode.sh [--quick] [JOB...]
#
# JOB: a or mpeg4, b or x264, c or h263, d or hevc4k, e or h264psp, f or hdr4k (default: all six,
# in that order). A full run of the six jobs with 7 pairs takes roughly 30 minutes on a quiet
# two-core machine, most of it the three 4K jobs (the run prints its own time at the end); --quick
# runs 3 pairs, for development only.
#
# Environment: ENCODER (default build/bin/encoder/encoder); PAIRS (default 7, at least 7 are
# needed for a fair median, fewer only with --quick); BENCH_SOURCES, a folder where the source
# clips are kept and reused between runs (default: made anew in a temporary folder);
# BENCH_SECONDS, a shorter length for every source clip, for development only (the goals are for
# the jobs' own lengths, 20 s for a and c, 10 s for the others).
#
# Each job makes its source clip with ffmpeg, runs one warm-up of each side, then PAIRS
# alternating pairs, and prints the median of the per-pair wall time ratios (encoder / ffmpeg)
# with their range, the median CPU time and peak memory (maximum resident set size, from GNU
# time) of both, the load average while it ran, output sizes, frame counts, and the luma PSNR of
# both outputs against one reference: the source turned upright as ffmpeg shows it and scaled
# with lanczos to the same picture size, frames matched by time. Both sides deinterlace and
# resample alike and scale with bicubic, except that the encoder first halves pictures it shrinks
# to a fifth or less (2x2 averages) and shrinks those the rest of the way with lanczos, and that it
# shrinks 8-bit 4:2:0 pictures itself with the same filters (its results are the exact filter's
# rounded, the library scaler's several steps off near sharp edges). Where decoding is the longer
# work (jobs d and e), the encoder runs its encoding thread and libx264's threads ten nice steps
# below its decoder's threads; ffmpeg runs all its threads alike. Job f's source is HDR10, which
# both sides tone-map to SDR BT.709 with the same filters (zscale makes it linear and maps the
# primaries, tonemap's hable brings it down from the content light level, zscale gives it
# BT.709's transfer): ffmpeg as it is usually run, on the whole 4K picture before scaling it, the
# encoder on the scaled picture. The reference is ffmpeg's tone mapping of the whole picture,
# scaled with lanczos. Tone-mapping the scaled picture is not the same as scaling the tone-mapped
# one: on this grainy source the encoder's output is some 0.7 dB further from the reference than
# ffmpeg's. The job also makes ffmpeg's output in the encoder's order (untimed; given that order
# ffmpeg takes about as long as the encoder), prints its PSNR, and the PSNR check of this job is
# against that one. Both outputs must be tagged BT.709. The outputs are then
# checked: the device's frame size and 8-bit 4:2:0, no rotation left for the player, the same
# number of frames as ffmpeg's, and a PSNR no more than 0.1 dB below ffmpeg's. A summary table
# closes the run; the exit status is 1 when a check failed (a goal missed is only marked).
#
# Goals: mpeg4 <= 0.70, x264 <= 0.85, h263 <= 0.60, hevc4k <= 0.80, h264psp <= 0.80,
# hdr4k <= 0.80;
# PSNR >= ffmpeg's - 0.1 dB; memory <= ffmpeg's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

quick=0
jobs=()
for arg in "$@"; do
    case $arg in
    --quick) quick=1 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    a | mpeg4) jobs+=(mpeg4) ;;
    b | x264) jobs+=(x264) ;;
    c | h263) jobs+=(h263) ;;
    d | hevc4k) jobs+=(hevc4k) ;;
    e | h264psp) jobs+=(h264psp) ;;
    f | hdr4k) jobs+=(hdr4k) ;;
    *) echo "unknown job $arg (a/mpeg4, b/x264, c/h263, d/hevc4k, e/h264psp, f/hdr4k, --quick)" >&2; exit 1 ;;
    esac
done
((${#jobs[@]})) || jobs=(mpeg4 x264 h263 hevc4k h264psp hdr4k)

encoder=${ENCODER:-$here/../build/bin/encoder/encoder}
if ((quick)); then pairs=${PAIRS:-3}; else pairs=${PAIRS:-7}; fi
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
bench_need ffmpeg ffprobe awk
((pairs >= 1)) || { echo "PAIRS must be at least 1" >&2; exit 1; }
((quick || pairs >= 7)) || { echo "PAIRS must be at least 7 (or use --quick)" >&2; exit 1; }

BENCH_WORK=$(mktemp -d)
trap 'rm -rf "$BENCH_WORK"' EXIT
w=$BENCH_WORK
sources=${BENCH_SOURCES:-$w/sources}
mkdir -p "$sources"

# make_source FILE FFMPEG_ARGS...: makes FILE in the sources folder unless an earlier run left it
# there complete (a marker is written after it). Its encoders run with eight threads on every
# machine: libx264's frame threads and MPEG-2's slices follow the thread count, which ffmpeg would
# otherwise take from the machine, so the sources are the same streams everywhere.
make_source() {
    local file=$sources/$1
    shift
    if [ -f "$file" ] && [ -f "$file.done" ]; then
        echo "  source: $file (kept from an earlier run)"
        return
    fi
    rm -f "$file.done"
    local started=$SECONDS
    ffmpeg -nostdin -v error -y "$@" -threads 8 "$file"
    : >"$file.done"
    echo "  source: $file made in $((SECONDS - started)) s"
}

# The 4K sources: a test pattern with moving parts, a fine fixed grain over all of it (texture the
# encoder must keep) and a slow pan of the whole picture (motion everywhere), as a hand-held
# camera gives.
uhd_pattern() {
    echo "testsrc2=size=3840x2160:rate=$1:duration=$2,noise=alls=16:allf=p,scroll=horizontal=0.0006:vertical=0.0003"
}

# HDR10 grading of an SDR picture: made linear, SDR white at 203 cd/m² (HDR's reference white),
# BT.2020 primaries, PQ.
hdr10_grading="format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=linear:p=bt709:npl=203,format=gbrpf32le,zscale=tin=linear:pin=bt709:p=bt2020,zscale=tin=linear:pin=bt2020:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le"
# ffmpeg's tone mapping of a picture to SDR BT.709, from the peak its light levels give.
tone_mapping="format=gbrpf32le,zscale=tin=linear:p=bt709,tonemap=tonemap=hable:desat=0,zscale=tin=linear:pin=bt709:t=bt709:p=bt709:m=bt709:r=tv,format=yuv420p"

started_all=$SECONDS
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
ffmpeg -version | head -n 1
echo "pairs per job: $pairs$( ((quick)) && echo ' (quick mode: not a fair median)')"
summary=()
checks_failed=0

for c in "${jobs[@]}"; do
    job_started=$SECONDS
    rotation_expected=0
    bt709_expected=0
    same_order=()
    case $c in
    mpeg4)
        d=${BENCH_SECONDS:-20}
        echo "job a, mpeg4: $d s 1280x720 30 fps H.264/AAC -> 320x180 in 320x240 (bands) MPEG-4/AAC MP4"
        src=$sources/hd720_${d}s.mp4
        make_source hd720_${d}s.mp4 -f lavfi -i testsrc2=size=1280x720:rate=30:duration=$d \
            -f lavfi -i sine=frequency=440:sample_rate=44100:duration=$d -ac 2 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
        ours=("$encoder" -i "$src" -f mp4 -s 320x180 -vcodec mpeg4 -vol 100 -deinterlace -padtop 30
              -padbottom 30 -r 25 -b 256k -acodec aac -ab 64k -ac 2 -ar 22050 -async 100
              -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=25,scale=320:180:flags=bicubic,pad=320:240:0:30"
              -af aresample=async=100 -c:v mpeg4 -b:v 256k -c:a aac -b:a 64k -ac 2 -ar 22050
              -bitexact "$w/peer.mp4")
        ref="fps=25,scale=320:180:flags=lanczos"; crop="320:180:0:30"; goal=0.70; frame=320x240
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    x264)
        d=${BENCH_SECONDS:-10}
        echo "job b, x264: $d s 1920x1080 30 fps H.264/AAC -> 640x360 libx264/AAC MP4"
        src=$sources/hd1080_${d}s.mp4
        make_source hd1080_${d}s.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=$d \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
        ours=("$encoder" -i "$src" -f mp4 -s 640x360 -vcodec libx264 -r 30 -b 1000k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        # The encoder writes H.264 for portable players: Constrained Baseline at the lowest level
        # that holds the picture (3.0 here) with that level's rate cap. ffmpeg is told the same,
        # else it would write High profile with B-frames, a different job.
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=640:360:flags=bicubic"
              -c:v libx264 -b:v 1000k -profile:v baseline -level 30 -maxrate 10000k
              -bufsize 10000k -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer.mp4")
        ref="fps=30,scale=640:360:flags=lanczos"; crop="640:360:0:0"; goal=0.85; frame=640x360
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    h263)
        d=${BENCH_SECONDS:-20}
        echo "job c, h263: $d s 720x576 25 fps interlaced MPEG-2/MP2 -> 176x144 H.263/AMR-NB 3GP"
        src=$sources/pal_${d}s.mpg
        make_source pal_${d}s.mpg -f lavfi -i testsrc2=size=720x576:rate=25:duration=$d \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 \
            -c:v mpeg2video -b:v 6000k -flags +ilme+ildct -top 1 -c:a mp2 -b:a 192k -f vob
        ours=("$encoder" -i "$src" -f 3gp -s 176x144 -vcodec h263 -deinterlace -r 15 -b 128k
              -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -bitexact -y "$w/ours.3gp")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=15,scale=176:144:flags=bicubic"
              -c:v h263 -b:v 128k -c:a libopencore_amrnb -b:a 12.2k -ac 1 -ar 8000 -bitexact
              "$w/peer.3gp")
        ref="yadif=mode=send_frame:parity=auto:deint=interlaced,fps=15,scale=176:144:flags=lanczos"
        crop="176:144:0:0"; goal=0.60; frame=176x144
        outs=("$w/ours.3gp" "$w/peer.3gp")
        ;;
    hevc4k)
        d=${BENCH_SECONDS:-10}
        echo "job d, hevc4k: $d s 3840x2160 60 fps 10-bit HEVC (40 Mb/s)/AAC, shot on its side (rotation 90) -> 404x720 upright in 1280x720 (bands) libx264/AAC MP4"
        src=$sources/uhd60_${d}s.mp4
        # Phone footage: 4K, 60 frames a second, 10-bit HEVC at a phone's bit rate, shot on its
        # side. ffmpeg 5.1 writes the rotation only when copying the streams.
        make_source uhd60_flat_${d}s.mp4 -f lavfi -i "$(uhd_pattern 60 "$d")" \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 \
            -c:v libx265 -preset ultrafast -b:v 40M -pix_fmt yuv420p10le -tag:v hvc1 \
            -x265-params log-level=none:frame-threads=3:pools=8 -c:a aac -b:a 128k -shortest
        make_source uhd60_${d}s.mp4 -i "$sources/uhd60_flat_${d}s.mp4" -c copy -metadata:s:v:0 rotate=90
        rotation_expected=90
        # Upright the picture is 2160x3840: 404x720 in the 1280x720 frame. Both sides turn it
        # upright; ffmpeg does so by itself. Both write Main at level 3.1 (1280x720, 30 fps) with
        # that level's rate cap, in 8 bits.
        ours=("$encoder" -i "$src" -f mp4 -s 404x720 -padleft 438 -padright 438 -vcodec libx264
              -r 30 -b 2500k -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,scale=404:720:flags=bicubic,format=yuv420p,pad=1280:720:438:0"
              -c:v libx264 -b:v 2500k -profile:v main -level 31 -maxrate 14000k -bufsize 14000k
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer.mp4")
        ref="fps=30,scale=404:720:flags=lanczos"; crop="404:720:438:0"; goal=0.80; frame=1280x720
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    h264psp)
        d=${BENCH_SECONDS:-10}
        echo "job e, h264psp: $d s 3840x2160 30 fps H.264 (45 Mb/s)/AAC -> 480x272 H.264 (Constrained Baseline)/AAC PSP MP4"
        src=$sources/uhd30_${d}s.mp4
        make_source uhd30_${d}s.mp4 -f lavfi -i "$(uhd_pattern 30 "$d")" \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 \
            -c:v libx264 -preset veryfast -b:v 45M -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
        # Constrained Baseline at level 2.1 (480x272, 30 fps) with that level's rate cap.
        ours=("$encoder" -i "$src" -f psp -s 480x272 -vcodec libx264 -r 30 -b 768k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=480:272:flags=bicubic"
              -c:v libx264 -b:v 768k -profile:v baseline -level 21 -maxrate 4000k -bufsize 4000k
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact -f psp "$w/peer.mp4")
        ref="fps=30,scale=480:272:flags=lanczos"; crop="480:272:0:0"; goal=0.80; frame=480x272
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    hdr4k)
        d=${BENCH_SECONDS:-10}
        echo "job f, hdr4k: $d s 3840x2160 30 fps 10-bit HEVC HDR10 (PQ, BT.2020, 40 Mb/s)/AAC -> 1280x720 SDR BT.709 libx264/AAC MP4"
        src=$sources/uhd30hdr10_${d}s.mp4
        # An HDR10 recording: 10-bit HEVC in PQ and BT.2020, with its mastering display and
        # content light level (1000 cd/m²).
        make_source uhd30hdr10_${d}s.mp4 -f lavfi -i "$(uhd_pattern 30 "$d")" \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 -vf "$hdr10_grading" \
            -c:v libx265 -preset ultrafast -b:v 40M -pix_fmt yuv420p10le -tag:v hvc1 \
            -x265-params "log-level=none:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400:hdr10=1" \
            -c:a aac -b:a 128k -shortest
        bt709_expected=1
        # ffmpeg tone-maps the whole picture, then scales it; it is told to tag it BT.709.
        ours=("$encoder" -i "$src" -f mp4 -s 1280x720 -vcodec libx264 -r 30 -b 2500k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,zscale=t=linear:npl=100,$tone_mapping,scale=1280:720:flags=bicubic"
              -c:v libx264 -b:v 2500k -profile:v main -level 31 -maxrate 14000k -bufsize 14000k
              -color_primaries bt709 -color_trc bt709 -colorspace bt709
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer.mp4")
        same_order=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,zscale=w=1280:h=720:f=bicubic:param_a=0:param_b=0.6:tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt2020:npl=100,$tone_mapping"
              -c:v libx264 -b:v 2500k -profile:v main -level 31 -maxrate 14000k -bufsize 14000k
              -color_primaries bt709 -color_trc bt709 -colorspace bt709
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/same_order.mp4")
        ref="fps=30,zscale=t=linear:npl=100,$tone_mapping,scale=1280:720:flags=lanczos"
        crop="1280:720:0:0"; goal=0.80; frame=1280x720
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    esac
    if ((rotation_expected)); then
        printf '  source rotation: %s degrees (display matrix)\n' "$(bench_rotation "$src")"
    fi
    bench_pairs "$c" "$pairs" -- "${ours[@]}" -- "${peer[@]}"
    echo "  goal: ratio <= $goal"
    bench_report_outputs "${outs[0]}" "${outs[1]}" "$src" "$ref" "$crop"

    # The outputs' checks.
    problems=()
    for side in 0 1; do
        name=$( ((side)) && echo ffmpeg || echo encoder)
        got=$(bench_video_geometry "${outs[$side]}")
        [ "$got" = "$frame yuv420p 0" ] ||
            problems+=("$name's picture is $got, not $frame yuv420p without rotation")
    done
    if ((bt709_expected)); then
        for side in 0 1; do
            name=$( ((side)) && echo ffmpeg || echo encoder)
            tags=$(ffprobe -v error -select_streams v:0 \
                -show_entries stream=color_primaries,color_transfer,color_space -of csv=p=0 "${outs[$side]}")
            [ "$tags" = "bt709,bt709,bt709" ] ||
                problems+=("$name's output is tagged $tags, not BT.709")
        done
    fi
    [ "$BENCH_FRAMES_OURS" = "$BENCH_FRAMES_PEER" ] ||
        problems+=("frames $BENCH_FRAMES_OURS against ffmpeg's $BENCH_FRAMES_PEER")
    psnr_against=$BENCH_PSNR_PEER
    if ((${#same_order[@]})); then
        "${same_order[@]}"
        psnr_against=$(bench_psnr "$w/same_order.mp4" "$src" "$ref" "$crop")
        printf '  luma PSNR of ffmpeg tone-mapping the scaled picture as the encoder does: %s dB\n' \
            "$psnr_against"
    fi
    awk -v a="$BENCH_PSNR_OURS" -v b="$psnr_against" 'BEGIN { exit !(a + 0.1 >= b) }' ||
        problems+=("PSNR $BENCH_PSNR_OURS dB, more than 0.1 dB below ffmpeg's $psnr_against dB")
    goals="ratio $(awk -v r="$BENCH_RATIO" -v g="$goal" 'BEGIN { print (r <= g) ? "met" : "missed" }')"
    goals+=", memory $( ((BENCH_RSS_OURS <= BENCH_RSS_PEER)) && echo met || echo missed)"
    if ((${#problems[@]})); then
        checks_failed=1
        check="FAILED"
        for p in "${problems[@]}"; do echo "  check failed: $p"; done
    else
        check="ok"
        echo "  checks: $frame 8-bit 4:2:0 upright, frames equal to ffmpeg's, PSNR within 0.1 dB$( ((${#same_order[@]})) && echo " of ffmpeg's in the same order, tagged BT.709"): ok"
    fi
    echo "  goals: $goals; job took $((SECONDS - job_started)) s"
    summary+=("$(printf '%-8s %-6s %-15s %-5s %-13s %-17s %-9s %-13s %-6s %-5s %s' \
        "$c" "$BENCH_RATIO" "$BENCH_RANGE" "$goal" "$BENCH_CPU_OURS/$BENCH_CPU_PEER" \
        "$BENCH_RSS_OURS/$BENCH_RSS_PEER" "$BENCH_FRAMES_OURS/$BENCH_FRAMES_PEER" \
        "$(printf '%.2f/%.2f' "$BENCH_PSNR_OURS" "$BENCH_PSNR_PEER")" "$check" "$BENCH_LOAD" \
        "$goals")")
done

echo
echo "summary ($pairs pairs per job$( ((quick)) && echo ', quick mode'); CPU in s, memory in kB; load: median 1-minute load average over the pairs)"
printf '%-8s %-6s %-15s %-5s %-13s %-17s %-9s %-13s %-6s %-5s %s\n' job ratio range goal \
    "cpu enc/ffm" "memory enc/ffm" frames "PSNR enc/ffm" checks load goals
for line in "${summary[@]}"; do echo "$line"; done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; the run took $(((SECONDS - started_all) / 60)) min $(((SECONDS - started_all) % 60)) s"
exit $checks_failed
