#!/usr/bin/env bash
# Whether two builds of the encoder make the same outputs: converts a set of sources such as users
# bring (progressive and interlaced, shrunk a little and a great deal, shot on its side, HDR,
# without sound, changing size half-way, pictures at irregular times, sound with a pause, a second
# sound track, subtitles burnt in, a device's limits) with both, and compares what they wrote.
#
#   scripts/compare-encoders.sh OLD_ENCODER [NEW_ENCODER]
#
# NEW_ENCODER defaults to build/bin/encoder/encoder. Both run pinned to the same cores (COMPARE_CPUS,
# default 0,1), which fixes the threads of the decoders and filters. MPEG-4 part 2 and H.263
# outputs (written with -bitexact; their encoders run on one thread) must be the same bytes.
# libx264 takes its threads from the processors it may use, and with more than one its rate
# control depends on the threads' timing (ffmpeg's own libx264 outputs differ from run to run on
# two cores): its conversions run pinned to the first of those cores, and their outputs' decoded
# frames (ffmpeg's framemd5 of every stream) must be the same; whether the bytes are too is
# printed. Each encoder converts every source twice: a build whose own outputs differ from run
# to run cannot be compared.
#
# The sources are made with ffmpeg on one encoder thread (the same streams on every machine), a
# few seconds each, in a temporary folder (COMPARE_SOURCES keeps them in a folder of one's own).
# The exit status is 1 when an output differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

old=${1:?usage: scripts/compare-encoders.sh OLD_ENCODER [NEW_ENCODER]}
new=${2:-$here/../build/bin/encoder/encoder}
cpus=${COMPARE_CPUS:-0,1}
for program in "$old" "$new"; do
    [ -x "$program" ] || { echo "no encoder at $program" >&2; exit 2; }
done
for tool in ffmpeg ffprobe taskset cmp; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=${COMPARE_SOURCES:-$work/sources}
mkdir -p "$sources" "$work/out"

# make NAME FFMPEG_ARGS...: a source, unless it is kept from an earlier run.
make() {
    local file=$sources/$1
    shift
    [ -f "$file.done" ] && return
    taskset -c "$cpus" ffmpeg -nostdin -v error -y "$@" "$file"
    : >"$file.done"
}

tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }
x264=(-c:v libx264 -threads 1 -preset veryfast -pix_fmt yuv420p)
x265=(-c:v libx265 -preset ultrafast -x265-params log-level=none:pools=none:frame-threads=1)

echo "making the sources in $sources"
# A camera's 720p30 H.264 with AAC; 1080p60 with B-pictures, as a phone films; their sound 44.1
# and 48 kHz.
make p720.mp4 -f lavfi -i testsrc2=size=1280x720:rate=30:duration=4 -f lavfi -i "$(tone 440 44100 4)" \
    "${x264[@]}" -c:a aac -b:a 128k -ac 2 -shortest
make p1080_60.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=60:duration=3 -f lavfi -i "$(tone 523 48000 3)" \
    "${x264[@]}" -bf 3 -c:a aac -ac 2 -shortest
# A TV recording: 576i MPEG-2, top field first, MP2 sound, in a program stream.
make pal.mpg -f lavfi -i testsrc2=size=720x576:rate=25:duration=4 -f lavfi -i "$(tone 440 48000 4)" \
    -c:v mpeg2video -threads 1 -b:v 6000k -flags +ilme+ildct -top 1 -c:a mp2 -b:a 192k -f vob
# 10-bit HEVC, and HDR10 (PQ, BT.2020, 1000 cd/m²).
make hevc10.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=3 -f lavfi -i "$(tone 440 48000 3)" \
    "${x265[@]}" -pix_fmt yuv420p10le -tag:v hvc1 -c:a aac -shortest
make hdr10.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=3 -f lavfi -i "$(tone 440 48000 3)" \
    -vf "format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=linear:p=bt709:npl=203,format=gbrpf32le,zscale=tin=linear:pin=bt709:p=bt2020,zscale=tin=linear:pin=bt2020:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 \
    -x265-params "log-level=none:pools=none:frame-threads=1:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400:hdr10=1" \
    -c:a aac -shortest
# Shot on its side: the display matrix turns it upright (written when the streams are copied).
make flat.mp4 -f lavfi -i testsrc2=size=1280x720:rate=30:duration=3 -f lavfi -i "$(tone 440 48000 3)" \
    "${x264[@]}" -c:a aac -shortest
make rotated.mp4 -i "$sources/flat.mp4" -c copy -metadata:s:v:0 rotate=90
# No sound at all.
make silent.mp4 -f lavfi -i testsrc2=size=640x480:rate=25:duration=3 "${x264[@]}"
# A transport stream that changes its picture size half-way (two recordings joined).
if [ ! -f "$sources/resized.ts.done" ]; then
    for size in 640x480 320x240; do
        taskset -c "$cpus" ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=$size:rate=25:duration=2 \
            -f lavfi -i "$(tone 440 48000 2)" -c:v mpeg2video -threads 1 -c:a mp2 -f mpegts \
            "$work/part_$size.ts"
    done
    cat "$work/part_640x480.ts" "$work/part_320x240.ts" >"$sources/resized.ts"
    : >"$sources/resized.ts.done"
fi
# A phone's clip under low light: pictures at irregular times, nominally 60 fps; its sound pauses
# for two seconds.
make irregular.mkv -f lavfi -i "testsrc2=size=1280x720:rate=60:duration=4,setpts='PTS+if(eq(mod(N,7),3),1,0)+if(eq(mod(N,11),5),-1,0)'" \
    -f lavfi -i "$(tone 440 48000 4),asetpts='if(gte(T,1.5),PTS+2/TB,PTS)'" \
    "${x264[@]}" -fps_mode passthrough -c:a aac

# A film with two sound tracks and subtitles (SubRip), and the same subtitles in a file of their
# own, to be burnt in.
printf '1\n00:00:00,500 --> 00:00:02,500\nThe first line\n\n2\n00:00:02,600 --> 00:00:03,900\nThe second, longer line of the two\n' \
    >"$sources/film.srt"
make film.mkv -f lavfi -i testsrc2=size=720x576:rate=25:duration=4 -f lavfi -i "$(tone 440 48000 4)" \
    -f lavfi -i "$(tone 660 44100 4)" -i "$sources/film.srt" -map 0 -map 1 -map 2 -map 3 \
    -c:v mpeg2video -threads 1 -flags +ilme+ildct -top 1 -c:a mp2 -c:s srt -metadata:s:a:1 language=fre

# NAME SOURCE KIND ENCODER_ARGS...: KIND is "bytes" (the outputs must be the same bytes) or "frames"
# (their decoded frames must be the same).
cases=(
    "720p mpeg4 bands 25fps|p720.mp4|bytes|-f mp4 -s 320x180 -vcodec mpeg4 -vol 100 -deinterlace -padtop 30 -padbottom 30 -r 25 -b 256k -acodec aac -ab 64k -ac 2 -ar 22050 -async 100 -bitexact"
    "720p libx264 360p|p720.mp4|frames|-f mp4 -s 640x360 -vcodec libx264 -r 30 -b 1000k -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact"
    "576i h263 deinterlaced 15fps|pal.mpg|bytes|-f 3gp -s 176x144 -vcodec h263 -deinterlace -r 15 -b 128k -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -bitexact"
    "576i mpeg4 deinterlaced 25fps|pal.mpg|bytes|-f mp4 -s 352x288 -vcodec mpeg4 -deinterlace -r 25 -b 512k -acodec aac -ab 96k -ac 2 -ar 44100 -bitexact"
    "576i mpeg4 fields kept|pal.mpg|bytes|-f avi -s 352x288 -vcodec mpeg4 -r 25 -b 512k -acodec libmp3lame -ab 128k -ac 2 -ar 44100 -bitexact"
    "576i mpeg4 deinterlaced, a little smaller|pal.mpg|bytes|-f mp4 -s 640x480 -vcodec mpeg4 -deinterlace -r 25 -b 800k -acodec aac -ab 96k -bitexact"
    "1080p60 h263 a great deal smaller|p1080_60.mp4|bytes|-f 3gp -s 176x144 -vcodec h263 -r 15 -b 128k -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -bitexact"
    "1080p60 libx264 psp|p1080_60.mp4|frames|-f psp -s 480x272 -vcodec libx264 -r 30 -b 768k -acodec aac -ab 128k -ac 2 -ar 48000 -bitexact"
    "1080p60 mpeg4 30fps|p1080_60.mp4|bytes|-f mp4 -s 640x360 -vcodec mpeg4 -r 30 -b 800k -acodec aac -ab 128k -bitexact"
    "10-bit HEVC mpeg4 halved|hevc10.mp4|bytes|-f mp4 -s 320x180 -vcodec mpeg4 -r 25 -b 300k -acodec aac -ab 64k -bitexact"
    "HDR10 mpeg4 halved|hdr10.mp4|bytes|-f mp4 -s 320x180 -vcodec mpeg4 -r 30 -b 300k -acodec aac -ab 64k -bitexact"
    "HDR10 libx264 720p|hdr10.mp4|frames|-f mp4 -s 1280x720 -vcodec libx264 -r 30 -b 2500k -acodec aac -ab 128k -bitexact"
    "rotated mpeg4 bands|rotated.mp4|bytes|-f mp4 -s 136x240 -padleft 52 -padright 52 -vcodec mpeg4 -r 15 -b 200k -acodec aac -ab 64k -bitexact"
    "rotated libx264|rotated.mp4|frames|-f mp4 -s 404x720 -padleft 438 -padright 438 -vcodec libx264 -r 30 -b 2500k -acodec aac -ab 128k -bitexact"
    "silent psp mpeg4|silent.mp4|bytes|-f psp -s 320x240 -vcodec mpeg4 -r 25 -b 400k -acodec aac -ab 64k -ar 24000 -bitexact"
    "size changes mpeg4|resized.ts|bytes|-f mp4 -s 176x144 -vcodec mpeg4 -deinterlace -r 25 -b 200k -acodec aac -ab 64k -bitexact"
    "irregular times h263 sound pause|irregular.mkv|bytes|-f 3gp -s 176x144 -vcodec h263 -r 15 -b 128k -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -async 100 -bitexact"
    "irregular times mpeg4 25fps|irregular.mkv|bytes|-f mp4 -s 320x180 -vcodec mpeg4 -r 25 -b 300k -acodec aac -ab 64k -async 100 -bitexact"
    "subtitles burnt in, second sound|film.mkv|bytes|-f 3gp -s 176x144 -vcodec h263 -deinterlace -r 15 -b 128k -acodec libopencore_amrnb -ab 12.2k -ac 1 -ar 8000 -sound_track 2 -burn_subtitles 3 -bitexact"
    "device limits, index first, silent track|silent.mp4|bytes|-f mp4 -s 320x240 -vcodec mpeg4 -profile:v simple -level 3 -maxrate 380k -bufsize 760k -b 300k -movflags +faststart -needsound -acodec aac -ab 64k -bitexact"
    "libx264 baseline 3.0, index first|p1080_60.mp4|frames|-f mp4 -s 640x360 -vcodec libx264 -profile:v baseline -level 3.0 -maxrate 2000k -bufsize 2000k -r 30 -b 1000k -movflags +faststart -acodec aac -ab 96k -bitexact"
    "subtitle file burnt in, bands|film.mkv|bytes|-f mp4 -s 320x180 -padtop 30 -padbottom 30 -vcodec mpeg4 -r 25 -b 300k -acodec aac -ab 64k -burn_subtitles_file $sources/film.srt -bitexact"
)

# convert ENCODER SOURCE OUTPUT ARGS...
convert() {
    local program=$1 source=$2 output=$3 on=$cpus
    shift 3
    [ "$kind" = frames ] && on=${cpus%%[,-]*}
    taskset -c "$on" "$program" -i "$sources/$source" "$@" -y "$output" 2>"$output.log" ||
        { echo "    failed: $program: $(tail -n 1 "$output.log" | tr '\r' '\n' | tail -n 1)"; return 1; }
}

frames() {
    ffmpeg -nostdin -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'
}

differ=0
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name source kind args <<<"$entry"
    n=$((n + 1))
    ext=${args#-f }
    ext=${ext%% *}
    [ "$ext" = psp ] && ext=mp4
    o1=$work/out/$n.old.$ext o2=$work/out/$n.old2.$ext
    n1=$work/out/$n.new.$ext n2=$work/out/$n.new2.$ext
    status=ok
    # shellcheck disable=SC2086
    if ! { convert "$old" "$source" "$o1" $args && convert "$new" "$source" "$n1" $args &&
        convert "$old" "$source" "$o2" $args && convert "$new" "$source" "$n2" $args; }; then
        status="FAILED to convert"
    elif ! cmp -s "$o1" "$o2" || ! cmp -s "$n1" "$n2"; then
        if [ "$kind" = bytes ] || [ "$(frames "$o1")" != "$(frames "$o2")" ] ||
            [ "$(frames "$n1")" != "$(frames "$n2")" ]; then
            status="NOT REPEATABLE (an encoder's own outputs differ)"
        fi
    fi
    if [ "$status" = ok ]; then
        if cmp -s "$o1" "$n1"; then
            status="same bytes"
        elif [ "$kind" = bytes ]; then
            status="DIFFERENT BYTES ($(stat -c %s "$o1") against $(stat -c %s "$n1"))"
        elif [ "$(frames "$o1")" = "$(frames "$n1")" ]; then
            status="same decoded frames (bytes differ)"
        else
            status="DIFFERENT FRAMES"
        fi
    fi
    case $status in same*) ;; *) differ=1 ;; esac
    printf '%-45s %-6s %s\n' "$name" "$kind" "$status"
done
exit $differ
