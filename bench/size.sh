#!/bin/sh
# The output size estimate against the real size of outputs made by our encoder: every
# container of the device files with the codecs they pair with it, at the "Best" and "Low"
# levels, on four clips (a clean and a grainy picture, 10 s and 40 s each). Prints one line per
# output with the estimate's error, then per container the overhead fitted over the clips and the
# largest error. Goal: every estimate within 15 % of the real size.
#
#   bench/size.sh [BUILD_DIR]
#
# QUENLIX_SIZEBENCH_ONLY (a regular expression over "format videocodec audiocodec") measures only
# the pairings it matches; QUENLIX_SIZEBENCH_CLIPS ("clean grain" by default) the clips of those
# kinds.
#
# BUILD_DIR defaults to build/ at the root of the repository; quenlix_sizebench and the encoder
# are built there when missing (with -j2).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
build=$(cd "$build" && pwd)

command -v ffmpeg >/dev/null 2>&1 || { echo "size.sh: ffmpeg is needed" >&2; exit 2; }

bench=$build/tests/quenlix_sizebench
if [ ! -x "$bench" ] || [ ! -x "$build/bin/encoder/encoder" ]; then
    cmake --build "$build" --target quenlix_sizebench encoder quenlix_data -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for length in 10 40; do
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$length" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$length" -ac 2 \
        -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 192k -shortest -threads 1 "$work/clean$length.avi"
    ffmpeg -v error -y -f lavfi \
        -i "testsrc2=size=640x360:rate=25:duration=$length,noise=alls=14:allf=t+u" \
        -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=$length:amplitude=0.3" -ac 2 \
        -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 192k -shortest -threads 1 "$work/grain$length.avi"
done

clips=
for kind in ${QUENLIX_SIZEBENCH_CLIPS:-clean grain}; do
    clips="$clips $work/${kind}10.avi $work/${kind}40.avi"
done
# shellcheck disable=SC2086 # the clips' paths hold no blanks
"$bench" "$build/bin" $clips
