#!/usr/bin/env python3
"""The install of the build tree into a fresh root-owned prefix, checked as a user would meet it.

  install_test.py BUILD_DIR CONVERT_HARNESS FOLDER_PROBE

1. `cmake --install` into a temporary prefix (a stray file put in build/bin must stay out);
   the layout: bin/ links, the whole program folder in lib/quenlix, the desktop files.
2. The program folder comes from the kernel: a program started directly, through a symbolic
   link, through a relative link and by a PATH lookup names the same folder.
3. As an unprivileged throwaway user (an unused uid), QT_QPA_PLATFORM=offscreen:
   - the converter's run converts a file with the installed encoder and device file into the
     user's folder (CONVERT_HARNESS, see installed_convert.cpp);
   - bin/marvessa started through its link opens the installed device file and encoder, and on
     SIGTERM saves its settings and the list in the user's folders and exits with 143;
   and the installed tree is byte for byte what was installed.
"""

import ctypes
import hashlib
import os
import pwd
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

DESKTOP_ID = "org.quenlix.Quenlix"
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def snapshot(root):
    """Every path under root with its type, mode, owner, size, time and content digest."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            entry = (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_uid,
                     info.st_gid, info.st_size, info.st_mtime_ns)
            if stat.S_ISLNK(info.st_mode):
                entry += (os.readlink(path),)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    entry += (hashlib.sha256(f.read()).hexdigest(),)
            entries[os.path.relpath(path, root)] = entry
    return entries


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def unused_uid():
    used = {p.pw_uid for p in pwd.getpwall()}
    for uid in range(52001, 60000):
        if uid not in used:
            return uid
    raise RuntimeError("no unused uid")


class OpenWatch:
    """inotify IN_OPEN on folders: which files in them were opened (exec counts as an open)."""

    IN_OPEN = 0x20

    def __init__(self, folders):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folders = {}
        for folder in folders:
            wd = self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
            self.folders[wd] = folder
        self.opened = set()

    def poll(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        offset = 0
        while offset + 16 <= len(data):
            wd, _mask, _cookie, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            self.opened.add(os.path.join(self.folders.get(wd, "?"), name))
            offset += 16 + length

    def close(self):
        os.close(self.fd)


def main():
    build, harness, probe = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="quenlix-install-")
    os.chmod(work, 0o755)
    try:
        run(build, harness, probe, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


def run(build, harness, probe, work):
    prefix = os.path.join(work, "prefix")
    folder = os.path.join(prefix, "lib", "quenlix")

    # ---- 1. the install and its layout ---------------------------------------------------------
    stray = os.path.join(build, "bin", "stray-install-check.m3u")
    with open(stray, "w") as f:
        f.write("/not/shipped.avi\r\n")
    try:
        result = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                capture_output=True, text=True)
    finally:
        os.remove(stray)
    if not check(result.returncode == 0, "cmake --install into " + prefix):
        print(result.stdout, result.stderr)
        return

    for program in ("marvessa", "quenlix", "valendro"):
        link = os.path.join(prefix, "bin", program)
        check(os.path.islink(link) and os.readlink(link) == "../lib/quenlix/" + program,
              "bin/%s is a link to ../lib/quenlix/%s" % (program, program))
        check(os.access(os.path.join(folder, program), os.X_OK), "lib/quenlix/%s runs" % program)
    for name in ("encoder/encoder", "MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat",
                 "GameConsole.dat", "Devices/MediaPlayer", "Logos", "Skins"):
        check(os.path.exists(os.path.join(folder, name)), "lib/quenlix/" + name)
    shipped = (".dat", ".jpg", ".jpeg", ".bmp", ".ico")
    extra = []
    for dirpath, _dirs, files in os.walk(folder):
        for name in files:
            rel = os.path.relpath(os.path.join(dirpath, name), folder)
            if rel not in ("marvessa", "quenlix", "valendro", "encoder/encoder") and \
                    not rel.lower().endswith(shipped):
                extra.append(rel)
    check(not extra, "the program folder holds only what the program ships %s" % extra)
    share = os.path.join(prefix, "share")
    entries = os.listdir(os.path.join(share, "applications"))
    check(entries == [DESKTOP_ID + ".desktop"],
          "one desktop entry, none for valendro: %s" % entries)
    check(os.path.isfile(os.path.join(share, "icons/hicolor/scalable/apps", DESKTOP_ID + ".svg")),
          "the scalable icon")
    for size in (16, 32, 48, 64, 128, 256):
        png = os.path.join(share, "icons/hicolor/%dx%d/apps" % (size, size), DESKTOP_ID + ".png")
        check(os.path.isfile(png) and png_size(png) == (size, size), "icon %dx%d" % (size, size))
    check(os.path.isfile(os.path.join(share, "metainfo", DESKTOP_ID + ".metainfo.xml")),
          "the AppStream metadata")

    # ---- 2. the program folder comes from the kernel, however the program is started -----------
    real = os.path.join(work, "probe", "real")
    links = os.path.join(work, "probe", "links")
    os.makedirs(real)
    os.makedirs(links)
    shutil.copy2(probe, os.path.join(real, "probe"))
    os.symlink("../real/probe", os.path.join(links, "probe"))
    expected = real + "/"
    for how, argv, cwd, path in (
            ("directly", [os.path.join(real, "probe")], work, None),
            ("through a link", [os.path.join(links, "probe")], work, None),
            ("through a relative link", ["./probe"], links, None),
            ("by a PATH lookup", ["probe"], "/", links)):
        env = dict(os.environ)
        if path:
            env["PATH"] = path + ":" + env.get("PATH", "")
        out = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True).stdout
        lines = out.splitlines()
        check(lines[:3] == [expected, expected, expected + "encoder/encoder"],
              "started %s, the program folder is %s: %s" % (how, expected, lines))

    # ---- 3. an unprivileged user ---------------------------------------------------------------
    uid = unused_uid()
    home = os.path.join(work, "home")
    media = os.path.join(work, "media")
    tools = os.path.join(work, "tools")
    for d in (home, media, tools):
        os.makedirs(d)
        os.chmod(d, 0o755)
    os.chown(home, uid, uid)
    os.chmod(work, 0o755)
    shutil.copy2(harness, os.path.join(tools, "installed_convert"))
    clips = []
    for name in ("clip.avi", "second.avi"):
        clip = os.path.join(media, name)
        made = subprocess.run(
            ["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "libmp3lame",
             "-shortest", "-threads", "1", clip], stdin=subprocess.DEVNULL)
        check(made.returncode == 0, "fixture " + name)
        clips.append(clip)

    def as_user(argv, **kwargs):
        env = ["HOME=" + home, "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
               "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
               "XDG_RUNTIME_DIR=" + home + "/.run", "LANG=C.UTF-8"]
        command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                   "env", "-i"] + env + argv
        return subprocess.Popen(command, cwd=home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                **kwargs)

    os.makedirs(home + "/.run", mode=0o700)
    os.chown(home + "/.run", uid, uid)
    before = snapshot(prefix)

    # The converter's run with the installed encoder and device file, into the user's folder.
    videos = os.path.join(home, "Videos")
    os.makedirs(videos)
    os.chown(videos, uid, uid)
    process = as_user([os.path.join(tools, "installed_convert"), folder, clips[0], videos])
    out, _ = process.communicate(timeout=240)
    print(out.strip())
    converted = [line[len("converted "):] for line in out.splitlines()
                 if line.startswith("converted ")]
    if check(process.returncode == 0 and len(converted) == 1,
             "the user converts a file with the installed encoder and device file"):
        output = converted[0]
        check(os.path.dirname(output) == videos and os.stat(output).st_uid == uid,
              "the output is the user's, in the user's folder: " + output)
        probe_out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width",
                                    "-of", "csv=p=0", output], capture_output=True, text=True)
        check(probe_out.stdout.split() == ["160"], "ffprobe reads the output: 160 wide")

    # bin/marvessa through its link: the remembered list and a device type are there from an
    # earlier start; the installed device file and encoder must be opened.
    config = os.path.join(home, ".config")
    data = os.path.join(home, ".local", "share", "Quenlix")
    os.makedirs(config)
    os.makedirs(data)
    with open(os.path.join(config, "Torlenza.conf"), "w") as f:
        f.write("[General]\nDeviceType=1\n")
    with open(os.path.join(data, "preview.m3u"), "w") as f:
        f.write(clips[0] + "\r\n")
    for d in (os.path.join(home, ".config"), os.path.join(home, ".local"),
              os.path.join(home, ".local", "share"), data):
        for dirpath, dirs, files in os.walk(d):
            for name in [dirpath] + [os.path.join(dirpath, n) for n in dirs + files]:
                os.chown(name, uid, uid)

    watch = OpenWatch([folder, os.path.join(folder, "encoder")])
    wanted = {os.path.join(folder, "MediaPlayer.dat"), os.path.join(folder, "encoder", "encoder")}
    process = as_user([os.path.join(prefix, "bin", "marvessa"), clips[1]])
    deadline = time.monotonic() + 120
    while not wanted <= watch.opened and process.poll() is None and time.monotonic() < deadline:
        watch.poll(0.5)
    watch.close()
    check(wanted <= watch.opened,
          "marvessa through its link opens the installed device file and encoder: %s"
          % sorted(watch.opened & wanted))
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        out, _ = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        out, _ = process.communicate()
    print(out.strip())
    check(process.returncode == 128 + signal.SIGTERM,
          "SIGTERM ends marvessa with status 143: %s" % process.returncode)
    saved = os.path.join(data, "preview.m3u")
    listed = open(saved, encoding="utf-8", newline="").read().split("\r\n") if os.path.exists(saved) else []
    check(clips[0] in listed, "the list is kept in the user's data folder: %s" % listed)
    conf = open(os.path.join(config, "Torlenza.conf")).read()
    check("DeviceType=1" in conf, "the settings are in the user's config folder")

    after = snapshot(prefix)
    changed = sorted(set(before) ^ set(after)) + sorted(
        p for p in set(before) & set(after) if before[p] != after[p])
    check(not changed, "the installed tree is unchanged %s" % changed[:10])


if __name__ == "__main__":
    sys.exit(main())
