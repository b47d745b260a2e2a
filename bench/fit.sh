#!/usr/bin/env bash
# A batch kept to a size: `quenlix convert --fit` on ten clips of different kinds (a talking head,
# sports-like motion, grain, a screen capture, a dark scene, a fractal zoom, a cartoon-like
# pattern, a scene that turns to grain half-way, a scrolling picture, a film with fine noise;
# 640x480 at 25 fps, 12 to 40 s, stereo sound, made here with ffmpeg) to several sizes. For each
# size: the size reached (at or under the size, and at least 90 % of it), the files converted a
# second time, and the picture quality against a plain run (one typed video bit rate for every
# file, no size) at the same total size: the plain run's rate is searched until its outputs'
# total is within 1 % of the fitted run's. Quality is ffmpeg's PSNR (the mean of the "average"
# of each output against its source scaled to the output's 320x240 with spline; a higher figure
# is better), and its lowest file.
#
#   bench/fit.sh [SIZE...]        sizes as --fit takes them (default: 8M 12M 20M 32M 48M)
#
# Environment: QUENLIX (default build/bin/quenlix), DEVICE (default "Mobile Phone/Nokia/N95"),
# WORK (a folder to keep the clips in; default a temporary one, removed at the end).
# The exit status is 1 when a size was missed (over it, or under 90 % of it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quenlix=${QUENLIX:-$here/../build/bin/quenlix}
device=${DEVICE:-Mobile Phone/Nokia/N95}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(8M 12M 20M 32M 48M)
for tool in ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null || {
        echo "bench/fit.sh needs $tool" >&2
        exit 2
    }
done
[ -x "$quenlix" ] || {
    echo "build quenlix first ($quenlix)" >&2
    exit 2
}
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/clips"

# name seconds picture (a lavfi graph of 640x480 at 25 fps)
clips=(
    "talking-head 30 gradients=s=640x480:r=25:speed=0.004,drawbox=x=220+20*sin(t):y=120:w=200:h=260:c=0xd0a080:t=fill,noise=alls=4:allf=t"
    "sports 24 testsrc2=s=1280x960:r=25,scroll=h=0.004:v=0.002,scale=640:480"
    "grain 16 color=c=0x808070:s=640x480:r=25,noise=alls=30:allf=t+u"
    "screen 40 testsrc=s=640x480:r=25"
    "dark 28 testsrc2=s=640x480:r=25,eq=brightness=-0.35:contrast=0.45,noise=alls=6:allf=t"
    "fractal 20 mandelbrot=s=640x480:r=25"
    "cartoon 18 life=s=640x480:r=25:mold=10:ratio=0.2:life_color=0xffcc00:death_color=0x2040a0,scale=640:480"
    "late-grain 24 color=c=gray:s=640x480:r=25,noise=alls=25:allf=t+u:enable=gte(t\\,12)"
    "scrolling 12 cellauto=s=640x480:r=25:rule=110:scroll=1,scale=640:480"
    "film 36 gradients=s=640x480:r=25:speed=0.02:c0=0x203040:c1=0xc08040,noise=alls=12:allf=t"
)
sources=()
for clip in "${clips[@]}"; do
    read -r name seconds picture <<<"$clip"
    file=$work/clips/$name.mp4
    if [ ! -s "$file" ]; then
        ffmpeg -v error -y -f lavfi -i "$picture" -f lavfi \
            -i "anoisesrc=d=$seconds:c=pink:r=44100:a=0.05" -ac 2 -t "$seconds" \
            -c:v libx264 -threads 1 -preset veryfast -crf 16 -pix_fmt yuv420p -c:a aac \
            -b:a 160k "$file"
    fi
    sources+=("$file")
done

# run FOLDER ARGS...: a quenlix run into FOLDER; prints the outputs' total and the converted again
run() {
    local folder=$1
    shift
    rm -rf "$folder"
    mkdir -p "$folder"
    "$quenlix" convert --json --device "$device" --overwrite replace --output "$folder" "$@" \
        "${sources[@]}" >"$folder.json" 2>"$folder.err" || true
    python3 - "$folder.json" <<'EOF'
import json, sys
total, again, converted = 0, 0, 0
for line in open(sys.argv[1]):
    event = json.loads(line)
    if event.get("event") == "file-finished":
        converted += event.get("result") == "converted"
        total += event.get("outputBytes", 0)
        again += bool(event.get("fitRedone"))
print(total, again, converted)
EOF
}

# psnr FOLDER: "mean lowest" of the outputs' PSNR against their sources
psnr() {
    local folder=$1 values=()
    for source in "${sources[@]}"; do
        local output name
        name=$(basename "${source%.*}")
        # The output's extension is its format's (.mp4, .m4v, .3gp, ...).
        output=$(find "$folder" -maxdepth 1 -name "$name.*" -print -quit)
        values+=("$(ffmpeg -v info -nostats -i "$output" -i "$source" -lavfi \
            "[1:v]scale=320:240:flags=spline[ref];[0:v][ref]psnr" -f null - 2>&1 |
            sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p' | tail -1)")
    done
    python3 -c 'import sys; v=[float(x) for x in sys.argv[1:]]; print("%.2f %.2f" % (sum(v)/len(v), min(v)))' "${values[@]}"
}

mib() { python3 -c "print('%.2f' % ($1 / 1048576))"; }
bytes_of() {
    python3 -c "
import re, sys
m = re.fullmatch(r'(\d+(?:\.\d+)?)([KMG]?)', sys.argv[1])
print(int(float(m[1]) * {'': 1 << 20, 'K': 1 << 10, 'M': 1 << 20, 'G': 1 << 30}[m[2]]))" "$1"
}

printf 'Ten clips, %s s in all, to %s\n' \
    "$(for c in "${clips[@]}"; do read -r _ s _ <<<"$c"; echo "$s"; done | paste -sd+ | bc)" "$device"
printf '%-7s %10s %7s %6s %11s %11s %9s %11s %11s\n' target reached of-it again "fit PSNR" "(lowest)" \
    "plain at" "plain PSNR" "(lowest)"
status=0
for size in "${sizes[@]}"; do
    target=$(bytes_of "$size")
    read -r reached again converted <<<"$(run "$work/fit-$size" --fit "$size")"
    if [ "$converted" != 10 ]; then
        # A size the clips cannot fit into is refused before anything starts, with the size
        # that would fit: said, not counted as missed.
        if [ "$converted" = 0 ] && grep -q "cannot fit into" "$work/fit-$size.err"; then
            printf '%-7s refused: %s\n' "$size" "$(grep -o 'they take .*' "$work/fit-$size.err")"
        else
            echo "$size: only $converted of 10 converted: $(tail -3 "$work/fit-$size.err")" >&2
            status=1
        fi
        continue
    fi
    share=$(python3 -c "print('%.1f' % (100 * $reached / $target))")
    python3 -c "import sys; sys.exit(0 if 0.9 * $target <= $reached <= $target else 1)" || status=1
    # The plain run's rate: from the fitted run's first rate, corrected in proportion to the
    # video bytes until the total is within 1 % of the fitted run's.
    rate=$(python3 -c "
import json
for line in open('$work/fit-$size.json'):
    e = json.loads(line)
    if e.get('event') == 'file-finished': print('%.0f' % e['fitVideoKbps']); break")
    for _ in 1 2 3 4 5 6; do
        read -r plain _ _ <<<"$(run "$work/plain-$size" --video-bitrate "$rate")"
        close=$(python3 -c "print(1 if abs($plain - $reached) <= 0.01 * $reached else 0)")
        [ "$close" = 1 ] && break
        rate=$(python3 -c "print('%.0f' % max(16, $rate * ($reached / $plain) ** 1.15))")
    done
    read -r fitMean fitLow <<<"$(psnr "$work/fit-$size")"
    read -r plainMean plainLow <<<"$(psnr "$work/plain-$size")"
    printf '%-7s %7s MB %6s%% %6s %8s dB %8s dB %5s kb/s %8s dB %8s dB   (plain %s MB)\n' \
        "$size" "$(mib "$reached")" "$share" "$again" "$fitMean" "$fitLow" "$rate" "$plainMean" \
        "$plainLow" "$(mib "$plain")"
done
exit "$status"
