#!/usr/bin/env bash
# Makes the benchmark clip (20 s, 1280x720, 30 fps, H.264 and AAC) with Debian's ffmpeg, unless
# it is there already. Usage: encode_clip.sh OUTPUT
set -euo pipefail
out=${1:?usage: encode_clip.sh OUTPUT}
if [ ! -s "$out" ]; then
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=20" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" \
        -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$out"
fi
