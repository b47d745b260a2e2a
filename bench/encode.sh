#!/usr/bin/env bash
# Speed, memory and picture quality of conversions by our encoder against Debian's ffmpeg on the
# same jobs with the same options, alternating the two in one run.
#
#   bench/encode.sh [CASE...]        CASE: mpeg4, x264, h263, hevc4k, h264psp (default: all five)
#
# Environment: ENCODER (default build/bin/encoder/encoder), PAIRS (default 7, at least 7 are
# needed for a fair median). Each case makes its source clip with ffmpeg in a temporary folder,
# runs one warm-up of each side, then PAIRS alternating pairs, and prints the median of the
# per-pair wall time ratios (encoder / ffmpeg) with their range, the peak memory of both
# (maximum resident set size from GNU time), output sizes, frame counts, and the luma PSNR of both
# outputs against one reference: the source scaled with lanczos to the same picture size, frames
# matched by time. Both sides deinterlace, resample and scale (bicubic) alike.
#
# Goals: mpeg4 <= 0.70, x264 <= 0.85, h263 <= 0.60, hevc4k <= 0.80, h264psp <= 0.80;
# PSNR >= ffmpeg's - 0.1 dB; memory <= ffmpeg's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
encoder=${ENCODER:-$here/../build/bin/encoder/encoder}
pairs=${PAIRS:-7}
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
bench_need ffmpeg ffprobe awk
((pairs >= 7)) || { echo "PAIRS must be at least 7" >&2; exit 1; }

BENCH_WORK=$(mktemp -d)
trap 'rm -rf "$BENCH_WORK"' EXIT
w=$BENCH_WORK

cases=("$@")
((${#cases[@]})) || cases=(mpeg4 x264 h263 hevc4k h264psp)

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
ffmpeg -version | head -n 1

for c in "${cases[@]}"; do
    case $c in
    mpeg4)
        src=$w/hd720.mp4
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
            -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -ac 2 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$src"
        echo "case mpeg4: 20 s 1280x720 30 fps H.264/AAC -> 320x180 in 320x240 (bands) MPEG-4/AAC MP4"
        ours=("$encoder" -i "$src" -f mp4 -s 320x180 -vcodec mpeg4 -vol 100 -deinterlace -padtop 30
              -padbottom 30 -r 25 -b 256k -acodec aac -ab 64k -ac 2 -ar 22050 -async 100
              -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=25,scale=320:180:flags=bicubic,pad=320:240:0:30"
              -af aresample=async=100 -c:v mpeg4 -b:v 256k -c:a aac -b:a 64k -ac 2 -ar 22050
              -bitexact "$w/peer.mp4")
        ref="fps=25,scale=320:180:flags=lanczos"; crop="320:180:0:30"; goal=0.70
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    x264)
        src=$w/hd1080.mp4
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$src"
        echo "case x264: 10 s 1920x1080 30 fps H.264/AAC -> 640x360 libx264/AAC MP4"
        ours=("$encoder" -i "$src" -f mp4 -s 640x360 -vcodec libx264 -r 30 -b 1000k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        # The encoder writes H.264 for portable players: Constrained Baseline at the lowest level
        # that holds the picture (3.0 here) with that level's rate cap. ffmpeg is told the same,
        # else it would write High profile with B-frames, a different job.
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=640:360:flags=bicubic"
              -c:v libx264 -b:v 1000k -profile:v baseline -level 30 -maxrate 10000k
              -bufsize 10000k -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer.mp4")
        ref="fps=30,scale=640:360:flags=lanczos"; crop="640:360:0:0"; goal=0.85
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    h263)
        src=$w/pal.mpg
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=20 \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 -ac 2 \
            -c:v mpeg2video -b:v 6000k -flags +ilme+ildct -top 1 -c:a mp2 -b:a 192k -f vob "$src"
        echo "case h263: 20 s 720x576 25 fps interlaced MPEG-2/MP2 -> 176x144 H.263/AMR-NB 3GP"
        ours=("$encoder" -i "$src" -f 3gp -s 176x144 -vcodec h263 -deinterlace -r 15 -b 128k
              -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -bitexact -y "$w/ours.3gp")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=15,scale=176:144:flags=bicubic"
              -c:v h263 -b:v 128k -c:a libopencore_amrnb -b:a 12.2k -ac 1 -ar 8000 -bitexact
              "$w/peer.3gp")
        ref="yadif=mode=send_frame:parity=auto:deint=interlaced,fps=15,scale=176:144:flags=lanczos"
        crop="176:144:0:0"; goal=0.60
        outs=("$w/ours.3gp" "$w/peer.3gp")
        ;;
    hevc4k)
        src=$w/uhd60.mp4
        # Phone footage: 4K, 60 frames a second, 10-bit HEVC, shot on its side (rotation 90).
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=60:duration=10 \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 \
            -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=none \
            -c:a aac -b:a 128k -shortest "$w/uhd60_flat.mp4"
        # ffmpeg 5.1 writes the rotation only when copying the streams.
        ffmpeg -nostdin -v error -y -i "$w/uhd60_flat.mp4" -c copy -metadata:s:v:0 rotate=90 "$src"
        rm -f "$w/uhd60_flat.mp4"
        echo "case hevc4k: 10 s 3840x2160 60 fps 10-bit HEVC/AAC, rotated 90 -> 404x720 upright in 1280x720 (bands) libx264/AAC MP4"
        # Upright the picture is 2160x3840: 404x720 in the 1280x720 frame. Both sides turn it
        # upright; ffmpeg does so by itself. Both write Main at level 3.1 (1280x720, 30 fps) with
        # that level's rate cap, in 8 bits.
        ours=("$encoder" -i "$src" -f mp4 -s 404x720 -padleft 438 -padright 438 -vcodec libx264
              -r 30 -b 2500k -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,scale=404:720:flags=bicubic,format=yuv420p,pad=1280:720:438:0"
              -c:v libx264 -b:v 2500k -profile:v main -level 31 -maxrate 14000k -bufsize 14000k
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer.mp4")
        ref="fps=30,scale=404:720:flags=lanczos"; crop="404:720:438:0"; goal=0.80
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    h264psp)
        src=$w/uhd30.mp4
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=30:duration=10 \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$src"
        echo "case h264psp: 10 s 3840x2160 30 fps H.264/AAC -> 480x272 H.264 (Constrained Baseline)/AAC PSP MP4"
        # Constrained Baseline at level 2.1 (480x272, 30 fps) with that level's rate cap.
        ours=("$encoder" -i "$src" -f psp -s 480x272 -vcodec libx264 -r 30 -b 768k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=480:272:flags=bicubic"
              -c:v libx264 -b:v 768k -profile:v baseline -level 21 -maxrate 4000k -bufsize 4000k
              -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact -f psp "$w/peer.mp4")
        ref="fps=30,scale=480:272:flags=lanczos"; crop="480:272:0:0"; goal=0.80
        outs=("$w/ours.mp4" "$w/peer.mp4")
        ;;
    *)
        echo "unknown case $c (mpeg4, x264, h263, hevc4k, h264psp)" >&2
        exit 1
        ;;
    esac
    bench_pairs "$c" "$pairs" -- "${ours[@]}" -- "${peer[@]}"
    echo "  goal: ratio <= $goal"
    printf '  peak memory from /usr/bin/time -v (one more run each): encoder %s kB, ffmpeg %s kB\n' \
        "$(bench_peak_memory "${ours[@]}")" "$(bench_peak_memory "${peer[@]}")"
    bench_report_outputs "${outs[0]}" "${outs[1]}" "$src" "$ref" "$crop"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
