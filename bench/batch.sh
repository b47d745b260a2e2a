#!/usr/bin/env bash
# A batch for one phone: `quenlix convert` against a shell loop of ffmpeg with the same settings.
#
#   bench/batch.sh
#
# Environment: QUENLIX (default build/bin/quenlix), DEVICE (default "Mobile Phone/Nokia/N95"),
# ROUNDS (default 3, odd). Makes 20 short sources of mixed sizes (160x120 to 640x480, 2 to 8 s).
# One wrapped run first: a copy of the program folder whose encoder/encoder logs each call with
# its start and end; it gives the encoder's arguments for each file (turned into the same
# settings for ffmpeg: size, padding, frame rate, bit rates, codecs, channels, sampling) and the
# converter's own time (its wall time minus the encoder's conversions, i.e. its probes, output
# checks and bookkeeping; the wrapper's own cost counts against the converter).
# Then ROUNDS rounds, each the whole batch once by quenlix and once by the ffmpeg loop, the side
# that goes first alternating. Prints the median ratio of the batch wall times (quenlix/ffmpeg;
# goal <= 0.80) and the converter's own time per file as a share of the encoder's (goal <= 5 %).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
quenlix=${QUENLIX:-$here/../build/bin/quenlix}
device=${DEVICE:-Mobile Phone/Nokia/N95}
rounds=${ROUNDS:-3}
[ -x "$quenlix" ] || { echo "no quenlix at $quenlix (build it first)" >&2; exit 1; }
bench_need ffmpeg python3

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

python3 - "$folder/encoder/calls.log" "$start" "$end" "$BENCH_WORK" "$quenlix" "$device" \
    "$src" "$rounds" <<'PY'
import os, shlex, statistics, subprocess, sys, time
log, start, end, work, quenlix, device, src, rounds = sys.argv[1:]
start, end, rounds = float(start), float(end), int(rounds)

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

def ffmpeg_command(args, out_dir):
    # The encoder's arguments in today's ffmpeg spelling.
    a = dict()
    i = 0
    while i < len(args):
        if args[i].startswith("-") and i + 1 < len(args) and not args[i + 1].startswith("-"):
            a[args[i]] = args[i + 1]
            i += 2
        else:
            a[args[i]] = None
            i += 1
    w, h = map(int, a["-s"].split("x"))
    pl, pr = int(a.get("-padleft", 0)), int(a.get("-padright", 0))
    pt, pb = int(a.get("-padtop", 0)), int(a.get("-padbottom", 0))
    vf = f"yadif,scale={w}:{h},pad={w + pl + pr}:{h + pt + pb}:{pl}:{pt}"
    out = os.path.join(out_dir, os.path.basename(args[-1]))
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", a["-i"], "-vf", vf,
           "-r", a["-r"], "-c:v", a["-vcodec"], "-b:v", a["-b"], "-c:a", a["-acodec"],
           "-b:a", a["-ab"], "-ac", a["-ac"], "-ar", a["-ar"], "-f", a["-f"], out]
    return cmd

ffmpeg_dir = os.path.join(work, "ffmpeg")
quenlix_dir = os.path.join(work, "quenlix")
os.makedirs(ffmpeg_dir, exist_ok=True)
os.makedirs(quenlix_dir, exist_ok=True)
commands = [ffmpeg_command(args, ffmpeg_dir) for _, _, args in conversions]

def run_quenlix():
    t = time.monotonic()
    subprocess.run([quenlix, "convert", "--device", device, "--output", quenlix_dir,
                    "--overwrite", "replace", src], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - t

def run_ffmpeg():
    t = time.monotonic()
    for cmd in commands:
        subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL)
    return time.monotonic() - t

ratios = []
for r in range(rounds):
    if r % 2 == 0:
        q = run_quenlix(); f = run_ffmpeg()
    else:
        f = run_ffmpeg(); q = run_quenlix()
    ratios.append(q / f)
    print(f"round {r + 1}: quenlix {q:.2f} s, ffmpeg loop {f:.2f} s, ratio {q / f:.3f}")
print(f"batch wall time ratio quenlix/ffmpeg: median {statistics.median(ratios):.3f} "
      f"(range {min(ratios):.3f}-{max(ratios):.3f}; goal <= 0.80)")
PY
