#!/usr/bin/env python3
"""The Debian package installed with apt-get into a fresh Debian root, and used there.

  fresh_root_test.py BUILD_DIR

1. cpack -G DEB from the build tree (no second build).
2. mmdebstrap makes a minimal root of this machine's Debian release (the Essential packages and
   apt) from the Debian mirror this machine's apt uses; apt-get installs the package into it
   without recommended packages: what the package depends on has to be enough.
3. An unprivileged user of that root converts a phone clip with the installed quenlix to one
   model for each video codec, audio codec and container the installed device files name; each
   output is read by ffprobe here. The installed marvessa starts there (offscreen), takes the
   file named on its command line into its list, and ends on SIGTERM with 143.
4. With the filter library taken away (dpkg --force-depends), a conversion fails and its reason
   names the library that could not be loaded.

Everything is made in a folder under the build tree and removed at the end; /proc is mounted in
the root inside a mount namespace of each command's own, which goes with the command. Needs root
(chroot, mmdebstrap); elsewhere it is skipped (status 77) with the reason.
"""

import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

FAILURES = []
SKIP = 77
USER = "quenlix-user"
UID = 1000

# The encoder names of the device files whose streams ffprobe calls by another name.
STREAM_NAMES = {"libx264": "h264", "libx265": "hevc", "libmp3lame": "mp3",
                "libopencore_amrnb": "amr_nb"}
# ffprobe's name for the container each FileFormat writes.
CONTAINERS = {"mp4": "mov,mp4,m4a,3gp,3g2,mj2", "ipod": "mov,mp4,m4a,3gp,3g2,mj2",
              "psp": "mov,mp4,m4a,3gp,3g2,mj2", "3gp": "mov,mp4,m4a,3gp,3g2,mj2",
              "matroska": "matroska,webm", "avi": "avi", "asf": "asf"}
DEVICE_FILES = ("MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat", "GameConsole.dat")
# The clip every model is converted from: a phone's 720p recording.
CLIP_SIZE = (1280, 720)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


class Phases:
    """How long each step took, printed at the end."""

    def __init__(self):
        self.start = time.monotonic()
        self.last = self.start
        self.times = []

    def done(self, name):
        now = time.monotonic()
        self.times.append((name, now - self.last))
        self.last = now

    def report(self):
        for name, seconds in self.times:
            print("time %-40s %6.1f s" % (name, seconds))
        print("time %-40s %6.1f s" % ("in all", time.monotonic() - self.start))


def os_release():
    values = {}
    with open("/etc/os-release") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value.strip('"')
    return values


def debian_sources(codename):
    """The one-line sources of this machine's apt for its own release (CODENAME, CODENAME-*),
    from both the one-line and the deb822 files; other vendors' sources are left out."""
    entries = []

    def wanted(suite):
        return suite == codename or suite.startswith(codename + "-")

    files = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path) as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) < 4 or words[0] != "deb":
                    continue
                rest = words[1:]
                if rest[0].startswith("["):
                    while rest and not rest[0].endswith("]"):
                        rest = rest[1:]
                    rest = rest[1:]
                if len(rest) >= 3 and wanted(rest[1]):
                    entries.append("deb %s %s %s" % (rest[0], rest[1], " ".join(rest[2:])))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            stanzas = f.read().split("\n\n")
        for stanza in stanzas:
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line or line.startswith(" "):
                    continue
                key, _, value = line.partition(":")
                fields[key.strip().lower()] = value.split()
            if "deb" not in fields.get("types", []) or fields.get("enabled") == ["no"]:
                continue
            for uri in fields.get("uris", []):
                for suite in fields.get("suites", []):
                    if wanted(suite):
                        entries.append("deb %s %s %s" % (uri, suite,
                                                         " ".join(fields.get("components", []))))
    return entries


def device_models(folder):
    """(type, manufacturer, model, video codec, audio codec, format, width, height) of every model
    in the installed device files whose names can be given on the command line: none holds "/",
    and none is there twice beside it."""
    models = []
    for name in DEVICE_FILES:
        root = ET.parse(os.path.join(folder, name)).getroot()
        kind = {"MediaPlayer.dat": "Media Player", "MobilePhone.dat": "Mobile Phone",
                "PocketComputer.dat": "Pocket Computer", "GameConsole.dat": "Game Console"}[name]
        makers = [(m.findtext("Name") or "", m) for m in root]
        maker_names = [n.lower() for n, _ in makers]
        for maker, entry in makers:
            if "/" in maker or maker_names.count(maker.lower()) > 1:
                continue
            items = list(entry.find("Models") if entry.find("Models") is not None else [])
            names = [(m.findtext("Name") or "").lower() for m in items]
            for model in items:
                model_name = model.findtext("Name") or ""
                if not model_name or "/" in model_name or names.count(model_name.lower()) > 1:
                    continue
                try:
                    width = int(model.findtext("ResolutionX"))
                    height = int(model.findtext("ResolutionY"))
                except (TypeError, ValueError):
                    continue
                # A device that shows any picture up to its frame gets the clip in its own
                # shape and size, shrunk to fit; one that takes exactly its frame, the frame.
                if (model.findtext("Limits/Screen") or "").strip() == "any":
                    width, height = fitted(CLIP_SIZE, (width, height))
                models.append((kind, maker, model_name, model.findtext("VideoCodec"),
                               model.findtext("AudioCodec"), model.findtext("FileFormat"),
                               width, height))
    return models


def fitted(picture, frame):
    """The picture shrunk to fit the frame keeping its shape, never enlarged, sides even."""
    shrink = max(picture[0] / frame[0], picture[1] / frame[1], 1.0)
    return tuple(int(round(side / shrink)) // 2 * 2 for side in picture)


def covering(models):
    """Models, in file order, until every video codec, audio codec and container is met once."""
    chosen, seen = [], set()
    for model in models:
        features = {("video", model[3]), ("audio", model[4]), ("format", model[5])}
        if not features <= seen:
            chosen.append(model)
            seen |= features
    return chosen


def main():
    if os.geteuid() != 0:
        print("skipped: making a Debian root and changing into it (chroot) needs root")
        return SKIP
    build = os.path.abspath(sys.argv[1])
    work = os.path.join(build, "fresh-root-test")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    phases = Phases()
    try:
        run(build, work, phases)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        phases.done("removing the root")
        phases.report()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


def run(build, work, phases):
    root = os.path.join(work, "root")
    env_root = ["PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8",
                "DEBIAN_FRONTEND=noninteractive"]
    home = "/home/" + USER
    env_user = ["PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + home, "USER=" + USER,
                "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=%s/.run" % home]

    def command(argv, user):
        """argv run in the root, as its user or as root, /proc mounted for it alone."""
        prefix = ["unshare", "--mount", "--mount-proc=" + os.path.join(root, "proc"),
                  "chroot", root]
        if user:
            prefix += ["setpriv", "--reuid=%d" % UID, "--regid=%d" % UID, "--init-groups",
                       "env", "-i"] + env_user
        else:
            prefix += ["env", "-i"] + env_root
        return prefix + argv

    def in_root(argv, user=False, timeout=900):
        process = subprocess.Popen(command(argv, user), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True)
        try:
            out, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, _ = process.communicate()
            out += "\n(ended after %d s)" % timeout
        return process.returncode, out

    # ---- 1. the package ------------------------------------------------------------------------
    result = subprocess.run(["cpack", "-G", "DEB", "--config",
                             os.path.join(build, "CPackConfig.cmake"), "-B",
                             os.path.join(work, "package")], capture_output=True, text=True)
    debs = glob.glob(os.path.join(work, "package", "quenlix_*.deb"))
    if not check(result.returncode == 0 and len(debs) == 1, "cpack -G DEB makes the package"):
        print(result.stdout[-3000:], result.stderr[-3000:])
        return
    phases.done("building the package")

    # ---- 2. a fresh root, the package installed by apt-get -------------------------------------
    release = os_release()
    codename = release.get("VERSION_CODENAME", "")
    sources = debian_sources(codename)
    if not check(release.get("ID") == "debian" and codename and sources,
                 "this machine's apt names Debian mirrors for %s: %s" % (codename, sources)):
        return
    if not check(shutil.which("mmdebstrap"), "mmdebstrap is there (scripts/setup.sh installs it)"):
        return
    env = dict(os.environ, TMPDIR=work)
    result = subprocess.run(["mmdebstrap", "--mode=root", "--variant=apt", "--quiet", codename,
                             root] + sources, capture_output=True, text=True, env=env,
                            stdin=subprocess.DEVNULL, timeout=1200)
    if not check(result.returncode == 0 and os.path.isfile(os.path.join(root, "usr/bin/apt-get")),
                 "mmdebstrap makes a %s root from %s" % (codename, sources[0])):
        print(result.stdout[-3000:], result.stderr[-3000:])
        return
    phases.done("making the root (mmdebstrap)")
    if not os.path.exists(os.path.join(root, "etc/resolv.conf")):
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
    shutil.copy(debs[0], os.path.join(root, "tmp", "quenlix.deb"))
    status, out = in_root(["apt-get", "update", "-q"])
    if not check(status == 0, "apt-get update in the root"):
        print(out[-3000:])
        return
    status, out = in_root(["apt-get", "install", "-y", "-q", "--no-install-recommends",
                           "/tmp/quenlix.deb"])
    print("\n".join(line for line in out.splitlines() if "newly installed" in line))
    if not check(status == 0, "apt-get installs the package and what it depends on"):
        print(out[-5000:])
        return
    phases.done("installing the package (apt-get)")
    status, depends = in_root(["dpkg-query", "-W", "-f=${Depends}", "quenlix"])
    print("Depends: " + depends)
    check(any(d.strip().startswith("libavfilter") for d in depends.replace("|", ",").split(",")),
          "the package depends on the filter library the encoder loads on its first conversion")

    # ---- 3. a user converts, and starts the window ---------------------------------------------
    status, out = in_root(["useradd", "--create-home", "--uid", str(UID), "--user-group", USER])
    if not check(status == 0, "a user in the root: " + out.strip()):
        return
    host_home = os.path.join(root, home.lstrip("/"))
    clip = os.path.join(host_home, "phone.mp4")
    # A phone's recording: H.264 and AAC in MP4, 720p at 30 frames, stereo 48 kHz.
    made = subprocess.run(
        ["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
         "testsrc2=size=%dx%d:rate=30:duration=2" % CLIP_SIZE, "-f", "lavfi", "-i",
         "sine=frequency=440:duration=2:sample_rate=48000", "-ac", "2", "-c:v", "libx264",
         "-threads", "1", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-shortest", clip], stdin=subprocess.DEVNULL)
    if not check(made.returncode == 0, "fixture phone.mp4"):
        return
    for path in (clip, os.path.join(host_home, ".run"), os.path.join(host_home, "out")):
        if path != clip:
            os.makedirs(path, mode=0o700)
        os.chown(path, UID, UID)

    models = covering(device_models(os.path.join(root, "usr/lib/quenlix")))
    check(len(models) >= 3, "models that cover the device files' codecs: %d" % len(models))
    for kind, maker, name, video, audio, container, width, height in models:
        device = "%s/%s/%s" % (kind, maker, name)
        status, out = in_root(["quenlix", "convert", "--json", "--device", device, "--output",
                               home + "/out", home + "/phone.mp4"], user=True)
        events = []
        for line in out.splitlines():
            if line.startswith("{"):
                try:
                    events.append(json.loads(line))
                except ValueError:
                    pass
        finished = [e for e in events if e.get("event") == "file-finished"]
        ok = check(status == 0 and len(finished) == 1 and finished[0]["result"] == "converted",
                   "the user converts the clip for %s (%s, %s, %s)" % (device, video, audio,
                                                                      container))
        if not ok:
            print(out[-3000:])
            continue
        output = os.path.join(root, finished[0]["output"].lstrip("/"))
        check(os.stat(output).st_uid == UID, "the output is the user's: " + finished[0]["output"])
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                "stream=codec_type,codec_name,width,height:format=format_name",
                                "-of", "json", output], capture_output=True, text=True)
        described = json.loads(probe.stdout or "{}")
        streams = described.get("streams", [])
        seen_video = [(s.get("codec_name"), s.get("width"), s.get("height")) for s in streams
                      if s.get("codec_type") == "video"]
        seen_audio = [s.get("codec_name") for s in streams if s.get("codec_type") == "audio"]
        check(seen_video == [(STREAM_NAMES.get(video, video), width, height)],
              "  its picture: %s %dx%d: %s" % (video, width, height, seen_video))
        check(seen_audio == [STREAM_NAMES.get(audio, audio)],
              "  its sound: %s: %s" % (audio, seen_audio))
        check(described.get("format", {}).get("format_name") == CONTAINERS.get(container),
              "  its container: %s: %s" % (container, described.get("format", {})))
    phases.done("converting for %d models" % len(models))

    # The window: it adds the file named on its command line (the list is written shortly after
    # each change) and ends on SIGTERM with 143.
    saved = os.path.join(host_home, ".local/share/Quenlix/preview.m3u")
    process = subprocess.Popen(command(["marvessa", home + "/phone.mp4"], True),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
    deadline = time.monotonic() + 120
    listed = ""
    while process.poll() is None and time.monotonic() < deadline:
        if os.path.exists(saved):
            with open(saved, encoding="utf-8", errors="replace") as f:
                listed = f.read()
            if home + "/phone.mp4" in listed:
                break
        time.sleep(0.2)
    check(home + "/phone.mp4" in listed, "marvessa lists the file named on its command line")
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        out, _ = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, _ = process.communicate()
    check(process.returncode == 128 + signal.SIGTERM,
          "SIGTERM ends marvessa with 143: %s %s" % (process.returncode, out.strip()[-2000:]))
    phases.done("starting the window")

    # ---- 4. the filter library taken away ------------------------------------------------------
    status, owner = in_root(["dpkg-query", "-S", "*/libavfilter.so.*"])
    package = owner.split(":")[0].strip() if status == 0 else ""
    if not check(package, "the filter library's package is installed: %s" % owner.strip()):
        return
    status, out = in_root(["dpkg", "--remove", "--force-depends", package])
    if not check(status == 0, "%s removed by force" % package):
        print(out[-2000:])
        return
    kind, maker, name = models[0][:3]
    status, out = in_root(["quenlix", "convert", "--json", "--overwrite", "replace", "--device",
                           "%s/%s/%s" % (kind, maker, name), "--output", home + "/out",
                           home + "/phone.mp4"], user=True)
    finished = [json.loads(line) for line in out.splitlines()
                if line.startswith("{") and '"file-finished"' in line]
    reason = finished[0].get("reason", "") if finished else ""
    check(status == 1 and finished and finished[0]["result"] == "failed",
          "without the filter library the conversion fails: %s" % out.strip()[-1000:])
    check("libavfilter.so." in reason,
          "the reason names the library that cannot be loaded: %s" % reason)
    phases.done("converting without the filter library")


if __name__ == "__main__":
    sys.exit(main())
