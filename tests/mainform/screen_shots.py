#!/usr/bin/python3
"""Photographs the whole screen with the converter on it, as a user sees it: the window as it
opens, then with a model chosen, both groups of values open and Convert reached by Tab. Run inside
`xvfb-run` and `dbus-run-session` (scripts/screen-fit-shots.sh runs it for each screen and scale).

Usage: screen_shots.py PROGRAM_FOLDER SCALE_FACTOR OUTPUT_FOLDER
Writes OUTPUT_FOLDER/open.png, convert.png, question.png (Convert pressed: the progress window and
the overwrite question over it) and larger.png (the window made larger by the window manager),
and prints the window's frame and Convert's place on the screen.
"""

import os
import re
import subprocess
import sys
import time

import xsession
from xsession import key, role, role_name, step

SCALE = sys.argv[2]
OUT = os.path.abspath(sys.argv[3])


def grab(name):
    info = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
    size = re.search(r"dimensions:\s+(\d+x\d+)", info).group(1)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                    size, "-i", os.environ["DISPLAY"], "-frames:v", "1",
                    os.path.join(OUT, name)], check=True)
    print("  " + os.path.join(OUT, name), flush=True)


def frame():
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quenlix$"],
                            capture_output=True, text=True).stdout.split()[0]
    info = subprocess.run(["xwininfo", "-id", window, "-frame"], capture_output=True,
                          text=True).stdout
    return " ".join(line.strip() for line in info.splitlines()
                    if line.strip().startswith(("Absolute", "Width", "Height")))


def main(session):
    os.makedirs(OUT, exist_ok=True)
    clips = os.path.join(session.work, "clips")
    os.makedirs(clips)
    clip = os.path.join(clips, "holiday clip.avi")
    xsession.make_clip(clip)
    with open(os.path.join(clips, "holiday clip.mp4"), "wb") as f:
        f.write(b"an older output\n")
    session.prepare_program(remembered=[clip])
    session.start(extra_env={"QT_SCALE_FACTOR": SCALE})
    time.sleep(1.5)
    step("the window as it opens: " + frame())
    grab("open.png")
    session.choose_device("Mobile Phone", "Nokia", "N95")
    for edit in ("Edit video values", "Edit audio values"):
        session.tab_to(lambda node, edit=edit: role_name(node) == "push button" and
                       node.name == edit)
        key("space")
    convert = session.tab_to(role("push button", "Convert"))
    box = convert.queryComponent().getExtents(0)
    time.sleep(0.5)
    step("Convert reached by Tab at %d,%d %dx%d (accessibility coordinates); window %s" %
         (box.x, box.y, box.width, box.height, frame()))
    grab("convert.png")
    key("Return")
    session.wait_for("the overwrite question", lambda: session.windows_titled(
        "Overwrite File Promt"), 60)
    time.sleep(0.8)
    grab("question.png")
    key("Escape")
    session.wait_for("the run's end", lambda: not session.windows_titled("Progress"), 60)

    # Larger, as a user drags the window's corner: the list and the file information grow.
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quenlix$"],
                            capture_output=True, text=True).stdout.split()[0]
    info = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
    width, height = map(int, re.search(r"dimensions:\s+(\d+)x(\d+)", info).groups())
    place = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                           text=True, check=True).stdout
    left, top = map(int, re.search(r"Position:\s+(\d+),(\d+)", place).groups())
    subprocess.run(["xdotool", "windowsize", "--sync", window, str(width - left - 20),
                    str(height - top - 20)], check=True)
    session.tab_to(role("tree", "Conversion list"))
    key("ctrl+a")  # the file selected: the file information shows its values
    time.sleep(0.8)
    step("larger: " + frame())
    grab("larger.png")
    session.quit()


if __name__ == "__main__":
    xsession.run(main)
