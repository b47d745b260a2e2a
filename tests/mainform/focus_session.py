#!/usr/bin/python3
"""The overwrite question takes the keyboard when it opens, under a real X server and window
manager: Convert pressed by key (Ctrl+Return) with an existing destination, again and again; each
time the question must get the X input focus (the X server's focused window is the question's,
read with xdotool) and the program's own focus (its Yes button, read through AT-SPI), so that the
next key presses answer it. Escape then answers No, and the run ends with the file skipped.

In four runs of five, as the question opens (at once, or 50, 150 or 300 ms after it shows), the
main window is given the X input focus directly, as Qt does when a window whose dialog has just
closed is activated (the owner taking the keyboard back after a box): the X server then ignores
the window manager's later focus changes made at earlier times, and the keyboard stayed on the
main window, which the question blocks.

Usage: focus_session.py PROGRAM_FOLDER [RUNS]
"""

import os
import subprocess
import sys
import time

import xsession
from xsession import key, step

PROMPT = "Overwrite File Promt"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 25
# Per run: nothing, or the main window given the X focus that long after the question shows.
STEAL_DELAYS = (None, 0.0, 0.05, 0.15, 0.3)


def prompt_window_ids():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % PROMPT],
                            capture_output=True, text=True)
    return result.stdout.split()


def main(session):
    clips = os.path.join(session.work, "clips")
    os.makedirs(clips)
    clip = os.path.join(clips, "a.avi")
    xsession.make_clip(clip)
    kept = b"an older output the user keeps\n"
    with open(os.path.join(clips, "a.mp4"), "wb") as f:
        f.write(kept)
    session.prepare_program(remembered=[clip])
    session.start()
    session.wait_for("the file in the list", lambda: any(
        n.name == "a.avi" for n in xsession.walk(session.windows_titled("Quenlix")[0])), 60)
    step("the device")
    session.choose_device("Mobile Phone", "Nokia", "N95")

    main_window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quenlix$"],
                                 capture_output=True, text=True).stdout.split()[0]
    missed = []
    for attempt in range(1, RUNS + 1):
        key("ctrl+Return")
        session.wait_for("the overwrite question (run %d)" % attempt, prompt_window_ids, 60)
        delay = STEAL_DELAYS[attempt % len(STEAL_DELAYS)]
        if delay is not None:
            time.sleep(delay)
            subprocess.run(["xdotool", "windowfocus", main_window], check=True)
        # The window manager and the program settle; the question must have the keyboard then.
        deadline = time.monotonic() + 3.0
        x_focus, own = "", None
        while time.monotonic() < deadline:
            x_focus = xsession.x_focus_name()
            own = session.focused()
            if x_focus == PROMPT and own is not None and own.name == "Yes":
                break
            time.sleep(0.05)
        if x_focus != PROMPT or own is None or own.name != "Yes":
            taken = "untouched" if delay is None else "main window focused %d ms after" % (
                delay * 1000)
            missed.append('run %d (%s): the X focus on "%s", the program\'s on %s' %
                          (attempt, taken, x_focus, xsession.describe(own)))
            print("  " + missed[-1], flush=True)
            # The keys go where the X focus is: give the question the focus to go on.
            for window in prompt_window_ids():
                subprocess.run(["xdotool", "windowactivate", "--sync", window])
            time.sleep(0.3)
        key("Escape")
        session.wait_for("the run's end (run %d)" % attempt,
                         lambda: not prompt_window_ids() and
                         not session.windows_titled("Progress") and
                         xsession.x_focus_name() == "Quenlix", 60)
        with open(os.path.join(clips, "a.mp4"), "rb") as f:
            if f.read() != kept:
                session.fail("a.mp4 was replaced though the question was answered No")
        time.sleep(0.2)

    if missed:
        session.fail("the overwrite question opened without the keyboard in %d of %d runs:\n  %s"
                     % (len(missed), RUNS, "\n  ".join(missed)))
    session.quit()
    print("PASS: the overwrite question had the keyboard in all %d runs" % RUNS, flush=True)


if __name__ == "__main__":
    xsession.run(main)
