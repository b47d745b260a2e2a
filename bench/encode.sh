#!/usr/bin/env bash
# Speed, memory and picture quality of conversions by our encoder against Debian's ffmpeg and,
# on the jobs it can do (a, b, e), Debian's HandBrakeCLI, each peer with its best ordinary options
# for the job, alternating the sides in one run.
#
#   bench/encode.sh [--quick] [JOB...]
#
# JOB: a or mpeg4, b or x264, c or h263, d or hevc4k, e or h264psp, f or hdr4k (default: all six,
# in that order). Most of a full run is the two 4K jobs (the run prints its own time at the end); --quick
# runs 3 rounds and 1 round per peer setting, for development only.
#
# Environment: ENCODER (default build/bin/encoder/encoder); HANDBRAKE (default HandBrakeCLI);
# PAIRS (default 7, at least 7 are needed for a fair median, fewer only with --quick);
# CHOICE_ROUNDS, the runs of each peer setting when the peer's options are chosen (default 3);
# BENCH_SOURCES, a folder where the source clips are kept and reused between runs (default: made
# anew in a temporary folder); BENCH_SECONDS, a shorter length for every source clip, for
# development only (the goals are for the jobs' own lengths, 20 s for a and c, 10 s for the
# others).
#
# Each job makes its source clip with ffmpeg and its reference: the source turned upright as
# ffmpeg shows it, deinterlaced where the job deinterlaces, and scaled to the picture size with
# zimg's spline36, a filter no side shrinks with (lib.sh, bench_reference, says why), its chroma
# placed where the output's format puts it, at the source's frame rate. Then it gives each peer
# its best: every peer setting of the job's table (ffmpeg: scaler bicubic, lanczos or area,
# encoder threads automatic or 1; HandBrakeCLI, whose scaler is its own: encoder threads
# automatic or 1) runs CHOICE_ROUNDS times, and the fastest setting whose luma and chroma PSNR
# are within 0.1 dB of the best any setting reached is the peer's for the job (printed; the
# summary names it as SCALER/THREADS). HandBrakeCLI runs with every filter off (no deinterlacing,
# denoising, deblocking, sharpening or cropping), the same picture size and bands, a constant
# frame rate equal to ours and the same codecs, profile, level and rates.
# Then one warm-up of each side and PAIRS alternating rounds (every side once a round, the order
# reversed from round to round); printed: per peer the median of the per-round wall time ratios
# (encoder / peer) with their range, the median CPU time and peak memory (maximum resident set
# size, from GNU time) of every side, the load average while it ran, output sizes, frame counts,
# and the PSNR, luma and chroma, of every output against the reference with the bands cropped.
# Frames are matched by time stamp: each output frame is compared with the source pictures less
# than one output frame away and the closest is taken, so that a peer picking other source frames
# when it changes the frame rate is not marked down for it.
# Where our encoder differs from ffmpeg: it shrinks pictures to a fifth or less with lanczos,
# others with bicubic; 8-bit 4:2:0 pictures it shrinks itself with those filters (its results are
# the exact filter's rounded, the library scaler's several steps off near sharp edges), others it
# halves first (2x2 averages) for the library scaler where they shrink to a fifth or less; it
# reads and writes the chroma where the source's and the output's formats put it (ffmpeg's scaler
# takes it to stand in the middle of its blocks unless told); where decoding is the longer
# work (jobs d and e), it runs its encoding thread and libx264's threads ten nice steps below its
# decoder's threads. Job f's source is HDR10, which both sides tone-map to SDR BT.709 with the
# same filters (zscale makes it linear and maps the primaries, tonemap's hable brings it down
# from the content light level, zscale gives it BT.709's transfer): ffmpeg as it is usually run,
# on the whole 4K picture before scaling it, the encoder on the scaled picture; the reference is
# the source tone-mapped whole by ffmpeg's filters, then scaled as every job's is. Tone-mapping
# the scaled picture is not the same as scaling the tone-mapped one, so the job also makes
# ffmpeg's output in the encoder's order (untimed, with ffmpeg's chosen encoder threads), prints
# its PSNR, and checks the encoder's against that one instead of ffmpeg's usual order; both of
# ffmpeg's outputs and the encoder's must be tagged BT.709. The outputs are then checked: the
# device's frame size and 8-bit 4:2:0, no rotation left for the player, the same number of
# frames as ffmpeg's, and a luma and a chroma PSNR no more than 0.1 dB below each peer's. A summary table, one line per job and peer, closes
# the run; the exit status is 1 when a check failed (a goal missed is only marked).
#
# Goals (wall time ratios on two cores, each with the PSNR checks holding): against ffmpeg
# mpeg4 <= 0.70, x264 <= 0.75, h263 <= 0.50, hevc4k <= 0.60, h264psp <= 0.70, hdr4k <= 0.80;
# against
# HandBrakeCLI <= 0.50 on every job it does; memory <= ffmpeg's.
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
handbrake=${HANDBRAKE:-HandBrakeCLI}
if ((quick)); then pairs=${PAIRS:-3}; else pairs=${PAIRS:-7}; fi
if ((quick)); then choice_rounds=${CHOICE_ROUNDS:-1}; else choice_rounds=${CHOICE_ROUNDS:-3}; fi
[ -x "$encoder" ] || { echo "no encoder at $encoder (build it first)" >&2; exit 1; }
bench_need ffmpeg ffprobe awk "$handbrake"
# shellcheck disable=SC2034 # read by lib.sh
BENCH_PYTHON=$(bench_numpy_python)
((pairs >= 1)) || { echo "PAIRS must be at least 1" >&2; exit 1; }
((quick || pairs >= 7)) || { echo "PAIRS must be at least 7 (or use --quick)" >&2; exit 1; }
((choice_rounds >= 1)) || { echo "CHOICE_ROUNDS must be at least 1" >&2; exit 1; }

BENCH_WORK=$(mktemp -d)
trap 'rm -rf "$BENCH_WORK"' EXIT
w=$BENCH_WORK
sources=${BENCH_SOURCES:-$w/sources}
mkdir -p "$sources"

# make_source FILE FFMPEG_ARGS...: makes FILE in the sources folder unless an earlier run left it
# there complete (a marker is written after it).
make_source() {
    local file=$sources/$1
    shift
    if [ -f "$file" ] && [ -f "$file.done" ]; then
        echo "  source: $file (kept from an earlier run)"
        return
    fi
    rm -f "$file.done"
    local started=$SECONDS
    ffmpeg -nostdin -v error -y "$@" "$file"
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

# The peer settings a job chooses from, "SCALER/THREADS" (bench_choose in lib.sh): ffmpeg's
# scalers and its video encoder's threads; HandBrakeCLI has no choice of scaler ("-").
ffmpeg_settings="bicubic/auto bicubic/1 lanczos/auto lanczos/1 area/auto area/1"
handbrake_settings="-/auto -/1"

started_all=$SECONDS
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
ffmpeg -version | head -n 1
echo "pairs per job: $pairs$( ((quick)) && echo ' (quick mode: not a fair median)')"
summary=()
checks_failed=0

for c in "${jobs[@]}"; do
    job_started=$SECONDS
    rotation_expected=0
    # Each job sets: ours, the encoder's command (its output last); peer, ffmpeg's command with
    # @SCALER@, @THREADS@ and @TAG@ (in its output's name) for bench_choose; peer_settings; hb and
    # hb_settings the same for HandBrakeCLI where it can do the job (hb left empty where not);
    # ref_filters, what the reference does before its scaling (the job's deinterlacer or tone
    # mapping; empty for none; bench_reference); crop, the picture without its bands; goal and
    # hb_goal, the ratios to reach; frame, the output's frame size; bt709_expected, whether every
    # output must be tagged BT.709; same_order, ffmpeg's command doing the encoder's steps in the
    # encoder's order (@THREADS@ for ffmpeg's chosen threads), whose PSNR the encoder's is then
    # checked against instead of ffmpeg's (empty for none).
    peer_settings=$ffmpeg_settings
    bt709_expected=0
    same_order=()
    hb=()
    hb_settings=$handbrake_settings
    hb_goal=0.50
    ref_filters=""
    unset ref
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
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=25,scale=320:180:flags=@SCALER@,pad=320:240:0:30"
              -af aresample=async=100 -c:v mpeg4 -threads:v @THREADS@ -b:v 256k -c:a aac -b:a 64k
              -ac 2 -ar 22050 -bitexact "$w/peer@TAG@.mp4")
        # The source is progressive: HandBrakeCLI's deinterlacers stay off.
        hb=("$handbrake" -i "$src" -o "$w/hb@TAG@.mp4" -f av_mp4 "${BENCH_HANDBRAKE_PLAIN[@]}"
            -w 320 -l 180 --pad top=30:bottom=30 -r 25 --cfr -e mpeg4 -b 256 -x threads=@THREADS@
            -E av_aac -B 64 -6 stereo -R 22.05)
        crop="320:180:0:30"; goal=0.70; frame=320x240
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
        # that holds the picture (3.0 here) with that level's rate cap. The peers are told the
        # same, else they would write High profile with B-frames, a different job; HandBrakeCLI
        # also gets libx264's preset that ffmpeg uses by default (medium).
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=640:360:flags=@SCALER@"
              -c:v libx264 -threads:v @THREADS@ -b:v 1000k -profile:v baseline -level 30
              -maxrate 10000k -bufsize 10000k -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact
              "$w/peer@TAG@.mp4")
        hb=("$handbrake" -i "$src" -o "$w/hb@TAG@.mp4" -f av_mp4 "${BENCH_HANDBRAKE_PLAIN[@]}"
            -w 640 -l 360 -r 30 --cfr -e x264 --encoder-preset medium --encoder-profile baseline
            --encoder-level 3.0 -b 1000 -x vbv-maxrate=10000:vbv-bufsize=10000:threads=@THREADS@
            -E av_aac -B 128 -6 stereo -R 48)
        crop="640:360:0:0"; goal=0.75; frame=640x360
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
              -vf "yadif=mode=send_frame:parity=auto:deint=interlaced,fps=15,scale=176:144:flags=@SCALER@"
              -c:v h263 -threads:v @THREADS@ -b:v 128k -c:a libopencore_amrnb -b:a 12.2k -ac 1
              -ar 8000 -bitexact "$w/peer@TAG@.3gp")
        # The H.263 encoder has no threads: automatic gives the same single thread as 1.
        peer_settings="bicubic/1 lanczos/1 area/1"
        ref_filters="yadif=mode=send_frame:parity=auto:deint=interlaced"
        crop="176:144:0:0"; goal=0.50; frame=176x144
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
            -x265-params log-level=none -c:a aac -b:a 128k -shortest
        make_source uhd60_${d}s.mp4 -i "$sources/uhd60_flat_${d}s.mp4" -c copy -metadata:s:v:0 rotate=90
        rotation_expected=90
        # Upright the picture is 2160x3840: 404x720 in the 1280x720 frame. Both sides turn it
        # upright; ffmpeg does so by itself. Both write Main at level 3.1 (1280x720, 30 fps) with
        # that level's rate cap, in 8 bits.
        ours=("$encoder" -i "$src" -f mp4 -s 404x720 -padleft 438 -padright 438 -vcodec libx264
              -r 30 -b 2500k -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,scale=404:720:flags=@SCALER@,format=yuv420p,pad=1280:720:438:0"
              -c:v libx264 -threads:v @THREADS@ -b:v 2500k -profile:v main -level 31
              -maxrate 14000k -bufsize 14000k -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact
              "$w/peer@TAG@.mp4")
        crop="404:720:438:0"; goal=0.60; frame=1280x720
        ;;
    h264psp)
        d=${BENCH_SECONDS:-10}
        echo "job e, h264psp: $d s 3840x2160 30 fps H.264 (45 Mb/s)/AAC -> 480x272 H.264 (Constrained Baseline)/AAC PSP MP4"
        src=$sources/uhd30_${d}s.mp4
        make_source uhd30_${d}s.mp4 -f lavfi -i "$(uhd_pattern 30 "$d")" \
            -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$d -ac 2 \
            -c:v libx264 -preset veryfast -b:v 45M -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
        # Constrained Baseline at level 2.1 (480x272, 30 fps) with that level's rate cap.
        # HandBrakeCLI writes a plain MP4 (it has no PSP variant).
        ours=("$encoder" -i "$src" -f psp -s 480x272 -vcodec libx264 -r 30 -b 768k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src" -vf "fps=30,scale=480:272:flags=@SCALER@"
              -c:v libx264 -threads:v @THREADS@ -b:v 768k -profile:v baseline -level 21
              -maxrate 4000k -bufsize 4000k -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact -f psp
              "$w/peer@TAG@.mp4")
        hb=("$handbrake" -i "$src" -o "$w/hb@TAG@.mp4" -f av_mp4 "${BENCH_HANDBRAKE_PLAIN[@]}"
            -w 480 -l 272 -r 30 --cfr -e x264 --encoder-preset medium --encoder-profile baseline
            --encoder-level 2.1 -b 768 -x vbv-maxrate=4000:vbv-bufsize=4000:threads=@THREADS@
            -E av_aac -B 128 -6 stereo -R 48)
        crop="480:272:0:0"; goal=0.70; frame=480x272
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
        # ffmpeg tone-maps the whole picture, then scales it; it is told to tag it BT.709. Both
        # write Main at level 3.1 (1280x720, 30 fps) with that level's rate cap.
        ours=("$encoder" -i "$src" -f mp4 -s 1280x720 -vcodec libx264 -r 30 -b 2500k
              -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact -y "$w/ours.mp4")
        peer=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,zscale=t=linear:npl=100,$tone_mapping,scale=1280:720:flags=@SCALER@"
              -c:v libx264 -threads:v @THREADS@ -b:v 2500k -profile:v main -level 31
              -maxrate 14000k -bufsize 14000k -color_primaries bt709 -color_trc bt709
              -colorspace bt709 -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/peer@TAG@.mp4")
        # ffmpeg in the encoder's order: scaled first (zscale's bicubic, as the encoder's), then
        # tone-mapped.
        same_order=(ffmpeg -nostdin -v error -y -i "$src"
              -vf "fps=30,zscale=w=1280:h=720:f=bicubic:param_a=0:param_b=0.6:tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt2020:npl=100,$tone_mapping"
              -c:v libx264 -threads:v @THREADS@ -b:v 2500k -profile:v main -level 31
              -maxrate 14000k -bufsize 14000k -color_primaries bt709 -color_trc bt709
              -colorspace bt709 -c:a aac -b:a 128k -ac 2 -ar 48000 -bitexact "$w/same_order.mp4")
        ref_filters="zscale=t=linear:npl=100,$tone_mapping"
        crop="1280:720:0:0"; goal=0.80; frame=1280x720
        ;;
    esac
    if ((rotation_expected)); then
        printf '  source rotation: %s degrees (display matrix)\n' "$(bench_rotation "$src")"
    fi
    # The reference's scaling is bench_reference's: a job that sets ref (a whole reference chain,
    # its scaler included) is stopped rather than measured against a picture it did not mean.
    [ -z "${ref+set}" ] || { echo "job $c sets ref: give ref_filters instead (bench_reference)" >&2; exit 1; }
    size=$(echo "$crop" | awk -F: '{ print $1 "x" $2 }')
    bench_reference "$src" "$ref_filters" "$size" "ref-$c"
    echo "  reference: the source${ref_filters:+ through $ref_filters}, scaled to $size with zimg's spline36, at the source's frame rate"

    # The peers' settings, then the rounds with the chosen ones.
    labels="encoder ffmpeg"
    bench_choose "$c-ffmpeg" ffmpeg "$choice_rounds" "$crop" "$peer_settings" -- "${peer[@]}"
    peer=("${BENCH_CHOSEN[@]}")
    outs=("${ours[-1]}" "$BENCH_CHOSEN_OUTPUT")
    choices=("" "$BENCH_CHOICE")
    goals_of=("" "$goal")
    sides=(-- "${ours[@]}" -- "${peer[@]}")
    if ((${#hb[@]})); then
        bench_choose "$c-hb" HandBrakeCLI "$choice_rounds" "$crop" "$hb_settings" -- "${hb[@]}"
        hb=("${BENCH_CHOSEN[@]}")
        labels+=" HandBrakeCLI"
        outs+=("$BENCH_CHOSEN_OUTPUT")
        choices+=("$BENCH_CHOICE")
        goals_of+=("$hb_goal")
        sides+=(-- "${hb[@]}")
    fi
    bench_pairs "$c" "$pairs" "$labels" "${sides[@]}"
    read -r -a names <<<"$labels"
    for ((s = 1; s < ${#names[@]}; s++)); do
        echo "  goal against ${names[$s]}: ratio <= ${goals_of[$s]}"
    done
    bench_report_outputs "$crop" "$labels" "${outs[@]}"

    # The outputs' checks: the pictures and frame counts for the job, the PSNR against each peer.
    problems=()
    for ((s = 0; s < ${#outs[@]}; s++)); do
        got=$(bench_video_geometry "${outs[$s]}")
        [ "$got" = "$frame yuv420p 0" ] ||
            problems+=("${names[$s]}'s picture is $got, not $frame yuv420p without rotation")
    done
    [ "${BENCH_FRAMES[0]}" = "${BENCH_FRAMES[1]}" ] ||
        problems+=("frames ${BENCH_FRAMES[0]} against ffmpeg's ${BENCH_FRAMES[1]}")
    if ((bt709_expected)); then
        for ((s = 0; s < ${#outs[@]}; s++)); do
            tags=$(ffprobe -v error -select_streams v:0 \
                -show_entries stream=color_primaries,color_transfer,color_space -of csv=p=0 "${outs[$s]}")
            [ "$tags" = "bt709,bt709,bt709" ] ||
                problems+=("${names[$s]}'s output is tagged $tags, not BT.709")
        done
    fi
    # The PSNR each peer's is checked against: its own, or for ffmpeg that of its output in the
    # encoder's order where the job makes one.
    against_luma=("${BENCH_LUMA[@]}")
    against_chroma=("${BENCH_CHROMA[@]}")
    if ((${#same_order[@]})); then
        bench_expand same_order "${choices[1]}" "${same_order[@]}"
        "${same_order[@]}"
        psnr=$(bench_psnr "$w/same_order.mp4" "$crop")
        against_luma[1]=$(echo "$psnr" | cut -d' ' -f1)
        against_chroma[1]=$(echo "$psnr" | cut -d' ' -f2)
        printf '  ffmpeg tone-mapping the scaled picture as the encoder does: PSNR luma %s dB, chroma %s dB (the check against ffmpeg is against these)\n' \
            "${against_luma[1]}" "${against_chroma[1]}"
        tags=$(ffprobe -v error -select_streams v:0 \
            -show_entries stream=color_primaries,color_transfer,color_space -of csv=p=0 "$w/same_order.mp4")
        [ "$tags" = "bt709,bt709,bt709" ] ||
            problems+=("ffmpeg's output in the encoder's order is tagged $tags, not BT.709")
    fi
    for p in "${problems[@]}"; do echo "  check failed: $p"; done
    goals=""
    for ((s = 1; s < ${#names[@]}; s++)); do
        below=()
        for plane in luma chroma; do
            if [ $plane = luma ]; then a=${BENCH_LUMA[0]} b=${against_luma[s]}; else a=${BENCH_CHROMA[0]} b=${against_chroma[s]}; fi
            awk -v a="$a" -v b="$b" 'BEGIN { exit !(a + 0.1 >= b) }' || {
                below+=("$plane")
                echo "  check failed: $plane PSNR $a dB, more than 0.1 dB below ${names[$s]}'s $b dB"
            }
        done
        if ((${#problems[@]} + ${#below[@]})); then check=FAILED; checks_failed=1; else check=ok; fi
        # A goal is met when the ratio is reached with the checks holding.
        why=()
        awk -v r="${BENCH_RATIO[s]}" -v g="${goals_of[$s]}" 'BEGIN { exit !(r <= g) }' || why+=(ratio)
        ((${#problems[@]} == 0)) || why+=(checks)
        for plane in "${below[@]}"; do why+=("$plane PSNR"); done
        if ((${#why[@]})); then met="missed ($(printf '%s, ' "${why[@]}" | sed 's/, $//'))"; else met=met; fi
        goals+="against ${names[$s]} $met, "
        summary+=("$(printf '%-8s %-12s %-13s %-6s %-12s %-5s %-13s %-17s %-9s %-13s %-13s %-6s %-5s %s' \
            "$c" "${names[$s]}" "${choices[$s]}" "${BENCH_RATIO[s]}" "${BENCH_RANGE[s]}" "${goals_of[$s]}" \
            "${BENCH_CPU[0]}/${BENCH_CPU[s]}" "${BENCH_RSS[0]}/${BENCH_RSS[s]}" \
            "${BENCH_FRAMES[0]}/${BENCH_FRAMES[s]}" \
            "$(printf '%.2f/%.2f' "${BENCH_LUMA[0]}" "${BENCH_LUMA[s]}")" \
            "$(printf '%.2f/%.2f' "${BENCH_CHROMA[0]}" "${BENCH_CHROMA[s]}")" "$check" "$BENCH_LOAD" "$met")")
    done
    ((${#problems[@]})) ||
        echo "  checks: $frame 8-bit 4:2:0 upright, frames equal to ffmpeg's$( ((bt709_expected)) && echo ", tagged BT.709"): ok"
    goals+="memory $( ((BENCH_RSS[0] <= BENCH_RSS[1])) && echo met || echo missed) (against ffmpeg)"
    echo "  goals (the ratio with the checks holding): $goals; job took $((SECONDS - job_started)) s"
    rm -f "$w/ref-$c"-* "$w"/peer-* "$w"/hb-* "$w/same_order.mp4"
done

echo
echo "summary ($pairs rounds per job, $choice_rounds per peer setting$( ((quick)) && echo ', quick mode'); setting: the peer's scaler/encoder threads chosen; CPU in s, memory in kB; PSNR in dB against the spline36 reference; load: median 1-minute load average over the rounds)"
printf '%-8s %-12s %-13s %-6s %-12s %-5s %-13s %-17s %-9s %-13s %-13s %-6s %-5s %s\n' job peer setting \
    ratio range goal "cpu enc/peer" "memory enc/peer" frames "luma enc/peer" "chroma enc/pe" checks load goal
for line in "${summary[@]}"; do echo "$line"; done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; the run took $(((SECONDS - started_all) / 60)) min $(((SECONDS - started_all) % 60)) s"
exit $checks_failed
