#!/usr/bin/env bash
# A batch for one phone: `quenlix convert` against a shell loop of ffmpeg with the same settings
# and, where it can write the device's formats, a shell loop of HandBrakeCLI; each peer with its
# best ordinary options for the batch.
#
#   bench/batch.sh
#
# Environment: QUENLIX (default build/bin/quenlix), DEVICE (default "Mobile Phone/Nokia/N95"),
# HANDBRAKE (default HandBrakeCLI), ROUNDS (default 7), CHOICE_ROUNDS (the runs of each peer
# setting when the peers' options are chosen, default 3). Makes 20 short sources of mixed sizes
# (160x120 to 640x480, 2 to 8 s).
# One wrapped run first: a copy of the program folder whose encoder/encoder logs each call with
# its start and end; it gives the encoder's arguments for each file (turned into the same
# settings for each peer: deinterlacing of the frames marked interlaced where the encoder
# deinterlaces, size, padding, frame rate (ffmpeg's fps filter before its scaler), bit rates,
# codecs, channels, sampling) and the converter's own time (its wall time minus the encoder's
# conversions, i.e. its probes, output checks and bookkeeping; the wrapper's own cost counts
# against the converter). HandBrakeCLI runs with every filter off (the sources are progressive),
# the same sizes, bands and constant frame rate.
# Then each peer's settings are chosen as bench/encode.sh chooses them (ffmpeg: scaler bicubic,
# lanczos or area, encoder threads automatic or 1; HandBrakeCLI: encoder threads automatic or 1),
# the quality of a setting being the mean over the files of its luma and of its chroma PSNR
# against the reference (bench_reference in lib.sh: zimg's spline36 to the picture size, frames
# matched by time stamp); the settings chosen are printed. Then one warm-up of each side and
# ROUNDS rounds, each the whole batch once by quenlix and once by each peer's loop, the order
# reversed from round to round. Prints the median ratio of the batch wall times (quenlix/peer)
# and the converter's own time per file as a share of the encoder's; then checks each file:
# frames equal to ffmpeg's, luma and chroma PSNR no more than 0.1 dB below each peer's. The exit
# status is 1 when a check failed (a goal missed is only marked).
#
# Goals (two cores): quenlix/ffmpeg <= 0.80 and quenlix/HandBrakeCLI <= 0.50 with the checks
# holding; the converter's own time <= 5 % of the encoder's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
quenlix=${QUENLIX:-$here/../build/bin/quenlix}
device=${DEVICE:-Mobile Phone/Nokia/N95}
handbrake=${HANDBRAKE:-HandBrakeCLI}
rounds=${ROUNDS:-7}
choice_rounds=${CHOICE_ROUNDS:-3}
[ -x "$quenlix" ] || { echo "no quenlix at $quenlix (build it first)" >&2; exit 1; }
bench_need ffmpeg ffprobe python3 "$handbrake"
# shellcheck disable=SC2034 # read by lib.sh
BENCH_PYTHON=$(bench_numpy_python)
((rounds >= 1 && choice_rounds >= 1)) || { echo "ROUNDS and CHOICE_ROUNDS must be at least 1" >&2; exit 1; }

BENCH_WORK=$(mktemp -d)
trap 'rm -rf "$BENCH_WORK"' EXIT
src=$BENCH_WORK/sources
mkdir -p "$src"
sizes=(160x120 320x240 480x360 640x480)
for i in $(seq 1 20); do
    size=${sizes[$((i % 4))]}
    seconds=$((2 + i % 7))
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=$((200 + 20 * i)):sample_rate=44100:duration=$seconds" \
        -ac 2 -c:v mpeg4 -q:v 4 -c:a mp2 -shortest -threads 1 "$src/clip$i.avi"
done

# The wrapped program folder.
folder=$BENCH_WORK/program
cp -r "$(dirname "$(readlink -f "$quenlix")")" "$folder"
mv "$folder/encoder/encoder" "$folder/encoder/encoder.real"
# The wrapper is a small C program, not a shell script: a shell and two `date` processes per
# call would cost more than the converter's own work being measured.
cat > "$BENCH_WORK/wrap.c" <<'C'
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
int main(int argc, char** argv) {
    char self[4096], real[4200], log[4200];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n < 0) return 127;
    self[n] = 0;
    const char* dir = dirname(self);
    snprintf(real, sizeof real, "%s/encoder.real", dir);
    snprintf(log, sizeof log, "%s/calls.log", dir);
    double start = now();
    /* A describing encoder is ended by a kill when the converter is done with it, so it would
       never log its end: every call is logged when it starts as well. */
    FILE* f = fopen(log, "a");
    if (f) {
        fprintf(f, "begin");
        for (int i = 1; i < argc; ++i) fprintf(f, " %s", argv[i]);
        fputc('\n', f);
        fclose(f);
    }
    pid_t child = fork();
    if (child == 0) {
        argv[0] = real;
        execv(real, argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    double end = now();
    f = fopen(log, "a");
    if (f) {
        fprintf(f, "%.6f %.6f", start, end);
        for (int i = 1; i < argc; ++i) fprintf(f, " %s", argv[i]);
        fputc('\n', f);
        fclose(f);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
C
cc -O2 -o "$folder/encoder/encoder" "$BENCH_WORK/wrap.c"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "device: $device; 20 sources, $(du -sh "$src" | cut -f1)"
mkdir -p "$BENCH_WORK/wrapped"
start=$(date +%s.%N)
"$folder/quenlix" convert --device "$device" --output "$BENCH_WORK/wrapped" --overwrite replace \
    "$src" </dev/null >/dev/null 2>"$BENCH_WORK/wrapped.err" || {
    cat "$BENCH_WORK/wrapped.err" >&2
    exit 1
}
end=$(date +%s.%N)

python3 - "$folder/encoder/calls.log" "$start" "$end" "$BENCH_WORK" "$handbrake" \
    "${BENCH_HANDBRAKE_PLAIN[@]}" <<'PY'
import os, re, shlex, sys
log, start, end, work, handbrake = sys.argv[1:6]
plain = sys.argv[6:]
start, end = float(start), float(end)

calls = []
starts = 0
for line in open(log):
    if line.startswith("begin"):
        starts += 1
        continue
    s, e, args = line.rstrip("\n").split(" ", 2)
    calls.append((float(s), float(e), args.split(" ")))
conversions = [c for c in calls if len(c[2]) > 2]
encoder_time = sum(e - s for s, e, _ in conversions)
own = (end - start) - encoder_time
print(f"wrapped run: {end - start:.2f} s, encoder conversions {encoder_time:.2f} s; "
      f"{starts} encoder starts for 20 files ({starts - len(conversions)} to describe)")
print(f"converter's own time per file: {own / 20:.3f} s = "
      f"{100 * own / encoder_time:.1f} % of the encoder's (goal <= 5 %)")

def options(args):
    a = dict()
    i = 0
    while i < len(args):
        if args[i].startswith("-") and i + 1 < len(args) and not args[i + 1].startswith("-"):
            a[args[i]] = args[i + 1]
            i += 2
        else:
            a[args[i]] = None
            i += 1
    return a

def word(c):
    # The loop's own arguments ("$1" to "$3") stay open to the shell; the rest is quoted.
    return "".join(f'"{p}"' if re.fullmatch(r"\$\d", p) else shlex.quote(p)
                   for p in re.split(r"(\$\d)", c) if p)

def kbits(rate):
    return rate[:-1] if rate.endswith("k") else str(float(rate) / 1000)

# The loops: each takes the scaler (ffmpeg's; "-" for HandBrakeCLI), the video encoder's threads
# ("auto" or a count) and the folder to write to. Written as the encoder was called, one
# conversion after another.
ffmpeg_loop = ['set -e', 'mkdir -p "$3"']
handbrake_loop = ['set -e', 'mkdir -p "$3"']
handbrake_video = {"mpeg4": "mpeg4", "libx264": "x264"}
handbrake_audio = {"aac": "av_aac", "libmp3lame": "mp3"}
handbrake_format = {"mp4": "av_mp4"}
handbrake_none = set()
files = []
deinterlacer = "yadif=mode=send_frame:parity=auto:deint=interlaced"
for _, _, args in conversions:
    a = options(args)
    name = os.path.basename(args[-1])
    w, h = map(int, a["-s"].split("x"))
    pl, pr = int(a.get("-padleft", 0)), int(a.get("-padright", 0))
    pt, pb = int(a.get("-padtop", 0)), int(a.get("-padbottom", 0))
    deinterlace = "-deinterlace" in a
    # The encoder deinterlaces only frames marked interlaced: so does yadif with deint=interlaced.
    vf = [deinterlacer] if deinterlace else []
    vf += [f"fps={a['-r']}", f"scale={w}:{h}:flags=$1"]
    if pl or pr or pt or pb:
        vf.append(f"pad={w + pl + pr}:{h + pt + pb}:{pl}:{pt}")
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", a["-i"], "-vf", ",".join(vf)]
    if "-async" in a:
        cmd += ["-af", f"aresample=async={a['-async']}"]
    cmd += ["-c:v", a["-vcodec"], "-threads:v", "$2", "-b:v", a["-b"], "-c:a", a["-acodec"],
            "-b:a", a["-ab"], "-ac", a["-ac"], "-ar", a["-ar"]]
    if "-bitexact" in a:
        cmd.append("-bitexact")
    cmd += ["-f", a["-f"], "$3/" + name]
    ffmpeg_loop.append(" ".join(word(c) for c in cmd))
    files.append((a["-i"], name, f"{w}:{h}:{pl}:{pt}", deinterlacer if deinterlace else ""))
    for what, table, value in (("video codec", handbrake_video, a["-vcodec"]),
                               ("audio codec", handbrake_audio, a["-acodec"]),
                               ("format", handbrake_format, a["-f"])):
        if value not in table:
            handbrake_none.add(f"{what} {value}")
    if handbrake_none:
        continue
    cmd = [handbrake, "-i", a["-i"], "-o", "$3/" + name, "-f", handbrake_format[a["-f"]]] + plain
    cmd += ["-w", str(w), "-l", str(h)]
    if pl or pr or pt or pb:
        cmd += ["--pad", f"top={pt}:bottom={pb}:left={pl}:right={pr}"]
    cmd += ["-r", a["-r"], "--cfr", "-e", handbrake_video[a["-vcodec"]], "-b", kbits(a["-b"]),
            "-x", "threads=$2", "-E", handbrake_audio[a["-acodec"]], "-B", kbits(a["-ab"]),
            "-6", "mono" if a["-ac"] == "1" else "stereo", "-R", f"{int(a['-ar']) / 1000:g}"]
    handbrake_loop.append(" ".join(word(c) for c in cmd))
with open(os.path.join(work, "ffmpeg.sh"), "w") as f:
    f.write("\n".join(ffmpeg_loop) + "\n")
if handbrake_none:
    with open(os.path.join(work, "handbrake.none"), "w") as f:
        f.write(", ".join(sorted(handbrake_none)) + "\n")
else:
    with open(os.path.join(work, "handbrake.sh"), "w") as f:
        f.write("\n".join(handbrake_loop) + "\n")
with open(os.path.join(work, "files"), "w") as f:
    for source, name, crop, filters in files:
        f.write(f"{source}\t{name}\t{crop}\t{filters}\n")
PY

# batch_quality FOLDER: the mean over the files of the luma and of the chroma PSNR of the outputs
# in FOLDER (for bench_choose); batch_file_quality FOLDER INDEX the same for one file.
batch_file_quality() {
    local source name crop filters
    IFS=$'\t' read -r source name crop filters < <(sed -n "$2p" "$w/files")
    bench_reference "$source" "$filters" "$(echo "$crop" | awk -F: '{ print $1 "x" $2 }')" "ref-$2"
    bench_psnr "$1/$name" "$crop"
}
# shellcheck disable=SC2317 # called by bench_choose through BENCH_QUALITY
batch_quality() {
    local i
    for ((i = 1; i <= count; i++)); do batch_file_quality "$1" "$i"; done |
        awk '{ y += $1; c += $2 } END { printf "%.3f %.3f\n", y / NR, c / NR }'
}
w=$BENCH_WORK
count=$(wc -l <"$w/files")
mkdir -p "$w/quenlix"
# shellcheck disable=SC2034 # read by bench_choose
BENCH_QUALITY=batch_quality
labels="quenlix ffmpeg"
bench_choose batch-ffmpeg ffmpeg "$choice_rounds" "" \
    "bicubic/auto bicubic/1 lanczos/auto lanczos/1 area/auto area/1" -- \
    bash "$w/ffmpeg.sh" @SCALER@ @THREADS@ "$w/ffmpeg@TAG@"
sides=(-- "$quenlix" convert --device "$device" --output "$w/quenlix" --overwrite replace "$src"
       -- "${BENCH_CHOSEN[@]}")
outs=("$w/quenlix" "$BENCH_CHOSEN_OUTPUT")
if [ -f "$w/handbrake.sh" ]; then
    bench_choose batch-hb HandBrakeCLI "$choice_rounds" "" "-/auto -/1" -- \
        bash "$w/handbrake.sh" - @THREADS@ "$w/hb@TAG@"
    labels+=" HandBrakeCLI"
    sides+=(-- "${BENCH_CHOSEN[@]}")
    outs+=("$BENCH_CHOSEN_OUTPUT")
else
    echo "HandBrakeCLI left out: it cannot write the device's $(cat "$w/handbrake.none")"
fi
unset BENCH_QUALITY
bench_pairs batch "$rounds" "$labels" "${sides[@]}"
read -r -a names <<<"$labels"
goals=(0 0.80 0.50)

# The checks, file by file; below counts, per peer, the files more than 0.1 dB below it.
echo "per file (picture size; luma and chroma PSNR in dB and output size in bytes, ${labels// //}; frames quenlix/ffmpeg):"
failed=0
frames_wrong=0
below=(0 0 0)
for ((i = 1; i <= count; i++)); do
    IFS=$'\t' read -r _ name crop _ < <(sed -n "${i}p" "$w/files")
    luma=() chroma=() bytes=() problems=()
    for ((s = 0; s < ${#outs[@]}; s++)); do
        read -r y c _ <<<"$(batch_file_quality "${outs[$s]}" "$i")"
        luma+=("$y") chroma+=("$c") bytes+=("$(bench_size "${outs[$s]}/$name")")
    done
    frames=("$(bench_frames "${outs[0]}/$name")" "$(bench_frames "${outs[1]}/$name")")
    [ "${frames[0]}" = "${frames[1]}" ] || {
        problems+=("frames ${frames[0]} against ffmpeg's ${frames[1]}")
        frames_wrong=$((frames_wrong + 1))
    }
    for ((s = 1; s < ${#outs[@]}; s++)); do
        low=0
        awk -v a="${luma[0]}" -v b="${luma[s]}" 'BEGIN { exit !(a + 0.1 >= b) }' ||
            { problems+=("luma more than 0.1 dB below ${names[$s]}'s"); low=1; }
        awk -v a="${chroma[0]}" -v b="${chroma[s]}" 'BEGIN { exit !(a + 0.1 >= b) }' ||
            { problems+=("chroma more than 0.1 dB below ${names[$s]}'s"); low=1; }
        below[s]=$((below[s] + low))
    done
    if ((${#problems[@]})); then
        failed=1
        check="FAILED: $(printf '%s; ' "${problems[@]}")"
    else
        check=ok
    fi
    printf '  %-10s %-7s luma %-20s chroma %-20s bytes %-20s frames %s  %s\n' "$name" \
        "$(echo "$crop" | awk -F: '{ print $1 "x" $2 }')" "$(IFS=/; echo "${luma[*]}")" \
        "$(IFS=/; echo "${chroma[*]}")" "$(IFS=/; echo "${bytes[*]}")" "${frames[0]}/${frames[1]}" \
        "${check%; }"
done

# A goal is met when the ratio is reached with every file's checks holding.
for ((s = 1; s < ${#names[@]}; s++)); do
    why=()
    awk -v r="${BENCH_RATIO[s]}" -v g="${goals[$s]}" 'BEGIN { exit !(r <= g) }' || why+=(ratio)
    ((frames_wrong == 0)) || why+=("frames on $frames_wrong files")
    ((below[s] == 0)) || why+=("PSNR on ${below[s]} of $count files")
    if ((${#why[@]})); then met="missed ($(printf '%s, ' "${why[@]}" | sed 's/, $//'))"; else met=met; fi
    echo "goal against ${names[$s]}: ratio ${BENCH_RATIO[s]} <= ${goals[$s]} with the checks holding: $met"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit $failed
