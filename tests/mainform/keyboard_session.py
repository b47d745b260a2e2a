#!/usr/bin/python3
"""The converter driven by keyboard alone, as a user's hands would, under a real X server.

Run inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt): starts a window manager and the
accessibility bus, then the real `marvessa` from the program folder, and sends real key presses
with xdotool. What the screen shows is read through the accessibility tree (AT-SPI); nothing is
clicked. The session:

  Ctrl+O, the file dialog: a folder typed and entered, two files typed and chosen;
  Tab to "Mobile Phone", Space; the manufacturer and the model chosen by typing their names;
  the video quality level one step down; Convert pressed with Return;
  the first overwrite question answered with Return (Yes: replace), the second with Escape
  (No: the existing file is kept and the source skipped); Ctrl+Q closes the window.

It then checks the files: a.mp4 replaced by a real conversion, b.mp4 left as it was, both sources
untouched.

Usage: keyboard_session.py PROGRAM_FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

PROGRAM_FOLDER = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="quenlix-keyboard-")
CLIPS = os.path.join(WORK, "clips")
OLD = b"an older output the user keeps\n"
# The build's program folder keeps the window's remembered list: the session starts without one
# (its files would be added first, and any of them gone named in a box), and the list there
# before the session is put back after it.
REMEMBERED = os.path.join(PROGRAM_FOLDER, "preview.m3u")
KEPT_LIST = os.path.join(WORK, "preview.m3u.kept")
children = []


def fail(message):
    print("FAIL: " + message, flush=True)
    try:
        print("  focus on %s; windows: %s; files: %s" % (
            describe(focused()), [w.name for w in windows_titled("")],
            sorted(os.listdir(CLIPS))), flush=True)
    except Exception as error:
        print("  (the state could not be read: %s)" % error)
    sys.exit(1)


def step(message):
    print("* " + message, flush=True)


def wait_for(what, probe, seconds=30.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    fail("waited %d s for %s" % (seconds, what))


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(0.15)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)
    time.sleep(0.2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "marvessa":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


def showing(node):
    s = states(node)
    return s is not None and s.contains(pyatspi.STATE_SHOWING)


CELL_ROLES = ("table cell", "tree item", "list item", "table row header", "table column header")


def focused():
    """The control that has the keyboard focus. A view's current cell says it is focused even
    when the focus is elsewhere, so cells count only through their view."""
    app = application()
    for node in walk(app):
        s = states(node)
        if s is None or not s.contains(pyatspi.STATE_FOCUSED) or \
                not s.contains(pyatspi.STATE_SHOWING):
            continue
        try:
            if node.getRoleName() in CELL_ROLES:
                continue
        except Exception:
            continue
        return node
    return None


def describe(node):
    if node is None:
        return "nothing"
    try:
        return '%s "%s"' % (node.getRoleName(), node.name)
    except Exception:
        return "a vanished control"


def identity(node):
    """A control's description and place on the screen: two "Edit" buttons are two controls."""
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return describe(node) + " at %d,%d" % (box.x, box.y)
    except Exception:
        return describe(node)


def tab_to(wanted, limit=60):
    """Presses Tab until the focused control matches `wanted` (a function of the node); returns it.
    After each press it waits for the focus to move, so that a slow machine is not sent presses
    ahead of what it shows. Fails naming the controls the focus went through."""
    seen = []
    for _ in range(limit):
        node = focused()
        if node is not None and wanted(node):
            return node
        before = identity(node) if node is not None else "nothing"
        seen.append(describe(node))
        key("Tab")
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline and \
                (lambda now: identity(now) if now is not None else "nothing")(focused()) == before:
            time.sleep(0.1)
    fail("Tab never reached the control; the focus went through: " + " | ".join(seen))


def role(name, text=None):
    def match(node):
        try:
            return node.getRoleName() == name and (text is None or node.name == text)
        except Exception:
            return False
    return match


def windows_titled(title):
    app = application()
    found = []
    if app is None:
        return found
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        try:
            if window is not None and title in window.name and showing(window):
                found.append(window)
        except Exception:
            pass
    return found


def list_rows():
    """The file names the conversion list shows."""
    names = []
    for node in walk(application()):
        try:
            if node.getRoleName() in ("table cell", "tree item") and node.name.endswith(".avi"):
                names.append(node.name)
        except Exception:
            pass
    return names


def make_clip(path):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=160x120:rate=15:duration=2", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=2", "-shortest", "-c:v", "mpeg4", "-c:a", "mp2",
                    "-threads", "1", path], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    os.makedirs(CLIPS)
    for name in ("a", "b"):
        make_clip(os.path.join(CLIPS, name + ".avi"))
        with open(os.path.join(CLIPS, name + ".mp4"), "wb") as f:
            f.write(OLD)
    sources = {name: read(os.path.join(CLIPS, name + ".avi")) for name in ("a", "b")}

    home = os.path.join(WORK, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    children.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    children.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher",
                                      "--launch-immediately"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    time.sleep(1.0)
    if os.path.exists(REMEMBERED):
        shutil.move(REMEMBERED, KEPT_LIST)
    marvessa = subprocess.Popen([os.path.join(PROGRAM_FOLDER, "marvessa")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    children.append(marvessa)
    wait_for("the main window", lambda: windows_titled("Quenlix") or None, 60)
    wait_for("the keyboard focus in the window", focused)

    step("Ctrl+O and the file dialog")
    key("ctrl+o")
    wait_for("the file dialog", lambda: focused() is not None and
             focused().getRoleName() == "text" and focused())
    type_text(CLIPS + "/")
    key("Return")
    time.sleep(0.5)
    type_text('"a.avi" "b.avi"')
    key("Return")
    rows = wait_for("both files in the list", lambda: len(list_rows()) >= 2 and list_rows(), 60)
    if sorted(rows) != ["a.avi", "b.avi"]:
        fail("the list shows %s" % rows)

    step("the device type, manufacturer and model")
    tab_to(role("check box", "Mobile Phone"))
    key("space")
    manufacturer = tab_to(role("combo box"))
    type_text("Nokia")
    wait_for("Nokia chosen", lambda: focused() is not None and focused().name == "Nokia", 10)
    key("Tab")
    model = wait_for("the model list", lambda: focused() is not None and
                     focused().getRoleName() == "combo box" and focused())
    type_text("N95")
    wait_for("N95 chosen", lambda: focused() is not None and focused().name == "N95", 10)
    del manufacturer, model

    step("the video quality one step down")
    quality = tab_to(lambda node: role("combo box")(node) and node.name == "Best")
    key("Down")
    wait_for("Good chosen", lambda: focused() is not None and focused().name == "Good", 10)
    del quality

    step("Convert with Return")
    tab_to(role("push button", "Convert"))
    key("Return")

    step("the first question answered with Return")
    wait_for("the overwrite question with Yes focused",
             lambda: focused() is not None and focused().name == "Yes", 120)
    key("Return")

    step("the second question answered with Escape")
    def second_question():
        node = focused()
        return node is not None and node.name == "Yes" and \
            os.path.getsize(os.path.join(CLIPS, "a.mp4")) != len(OLD)
    wait_for("the second overwrite question", second_question, 180)
    key("Escape")

    step("the run's end")
    wait_for("the progress window to close and the focus back in the main window",
             lambda: not windows_titled("Convert") and focused() is not None and
             focused().name != "Yes", 180)

    replaced = read(os.path.join(CLIPS, "a.mp4"))
    if replaced == OLD or len(replaced) < 1000 or replaced[4:8] != b"ftyp":
        fail("a.mp4 was not replaced by a conversion (%d bytes)" % len(replaced))
    if read(os.path.join(CLIPS, "b.mp4")) != OLD:
        fail("b.mp4 was changed though the question was answered No")
    if sorted(os.listdir(CLIPS)) != ["a.avi", "a.mp4", "b.avi", "b.mp4"]:
        fail("the folder holds " + str(sorted(os.listdir(CLIPS))))
    for name, data in sources.items():
        if read(os.path.join(CLIPS, name + ".avi")) != data:
            fail(name + ".avi changed")

    step("Ctrl+Q")
    key("ctrl+q")
    try:
        marvessa.wait(30)
    except subprocess.TimeoutExpired:
        fail("Ctrl+Q did not close the window")
    print("PASS: the whole session by keyboard", flush=True)


if __name__ == "__main__":
    try:
        main()
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.kill()
        out = children[-1].stdout.read() if children and children[-1].stdout else b""
        if out:
            sys.stdout.write(out.decode(errors="replace"))
        if os.path.exists(KEPT_LIST):
            shutil.move(KEPT_LIST, REMEMBERED)
        elif os.path.exists(REMEMBERED):
            os.remove(REMEMBERED)
        shutil.rmtree(WORK, ignore_errors=True)
