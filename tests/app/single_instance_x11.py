#!/usr/bin/python3
"""A later start brings the open window to the front, under a real X server with a window
manager (run inside `xvfb-run`, see CMakeLists.txt).

The real marvessa from a program folder of its own is started with a file, and its window is
minimised (xdotool); a second start with another file ends by itself with status 0, and then the
first window is shown again and is the active window, and its list holds both files.

Usage: single_instance_x11.py PROGRAM_FOLDER
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILT = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="quenlix-instance-")
FAILURES = []
children = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def xdotool(*args):
    # What it printed: a search that meets a window going away mid-way ends with status 1 but
    # still prints the windows it found.
    done = subprocess.run(["xdotool"] + list(args), capture_output=True, text=True)
    return done.stdout.split()


def visible():
    """The shown (mapped) windows titled "Quenlix"."""
    return xdotool("search", "--onlyvisible", "--name", "^Quenlix$")


def wait_for(probe, seconds=60.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    return probe()


def main():
    program = os.path.join(WORK, "program")
    os.makedirs(os.path.join(program, "encoder"))
    shutil.copy2(os.path.join(BUILT, "marvessa"), program)
    shutil.copy2(os.path.join(BUILT, "encoder", "encoder"), os.path.join(program, "encoder"))
    home = os.path.join(WORK, "home")
    runtime = os.path.join(WORK, "run")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(runtime, mode=0o700)
    clips = []
    for name in ("first.avi", "second.avi"):
        clip = os.path.join(WORK, name)
        made = subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi", "-i",
                               "sine=duration=1", "-shortest", clip], stdin=subprocess.DEVNULL)
        if not check(made.returncode == 0, "fixture " + name):
            return
        clips.append(clip)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="xcb")
    children.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    # The window manager ready before the window comes (a window mapped while it starts may stay
    # unmanaged): it has set up its desktops.
    check(wait_for(lambda: subprocess.run(["xdotool", "get_num_desktops"], capture_output=True)
                   .returncode == 0, 30), "openbox is up")
    first = subprocess.Popen([os.path.join(program, "marvessa"), clips[0]], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    children.append(first)
    windows = wait_for(visible)
    if not check(len(windows) == 1, "the window is shown: %s (all titled so: %s)"
                 % (windows, xdotool("search", "--name", "^Quenlix$"))):
        first.kill()
        print(first.communicate()[0].decode(errors="replace")[-2000:])
        return
    window = windows[0]
    # The window manager has it (and gives it the focus) before it is minimised.
    check(wait_for(lambda: xdotool("getactivewindow") == [window], 20), "the new window is active")
    xdotool("windowminimize", window)
    check(wait_for(lambda: window not in visible(), 10), "the window is minimised")

    second = subprocess.run([os.path.join(program, "marvessa"), clips[1]], env=env,
                            capture_output=True, text=True, timeout=60)
    check(second.returncode == 0, "the second start hands its file over and ends: %s %s"
          % (second.returncode, second.stdout + second.stderr))
    check(wait_for(lambda: window in visible(), 20), "the window is shown again")
    check(wait_for(lambda: xdotool("getactivewindow") == [window], 20),
          "the window is the active one: %s" % xdotool("getactivewindow"))
    listed = os.path.join(program, "preview.m3u")
    wanted = "".join(clip + "\r\n" for clip in clips)
    check(wait_for(lambda: os.path.exists(listed) and
                   open(listed, encoding="utf-8", newline="").read() == wanted, 60),
          "the window's list holds both files")
    first.send_signal(signal.SIGTERM)
    try:
        first.wait(60)
    except subprocess.TimeoutExpired:
        pass
    check(first.returncode == 128 + signal.SIGTERM, "SIGTERM ends the window with 143: %s"
          % first.returncode)


if __name__ == "__main__":
    try:
        main()
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
                child.wait()
        shutil.rmtree(WORK, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)
