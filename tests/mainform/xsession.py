"""The converter in a real X session, for the scripts that drive it as a user would.

A script runs inside `xvfb-run` and `dbus-run-session`. Session.start() starts a window manager
(openbox) and the accessibility bus, and the real `marvessa` from a program folder of its own (the
program copied, the encoder and device files linked), with a home of its own, so that its
remembered list and settings are the script's. Key presses go through xdotool; what the screen
shows is read through the accessibility tree (AT-SPI), and the window that has the X input focus
through xdotool.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

CELL_ROLES = ("table cell", "tree item", "list item", "table row header", "table column header")


class Failure(Exception):
    pass


def step(message):
    print("* " + message, flush=True)


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(0.15)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)
    time.sleep(0.2)


def x_focus_name():
    """The title of the window that has the X input focus, as the X server says."""
    result = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def window_manager_running():
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                            text=True)
    return result.returncode == 0 and "window id" in result.stdout


def make_clip(path, sound=True):
    command = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
               "testsrc=size=160x120:rate=15:duration=2"]
    if sound:
        command += ["-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-shortest",
                    "-c:a", "mp2"]
    subprocess.run(command + ["-c:v", "mpeg4", "-threads", "1", path], check=True)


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


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def describe(node):
    if node is None:
        return "nothing"
    try:
        return '%s "%s"' % (node.getRoleName(), node.name)
    except Exception:
        return "a vanished control"


def role(name, text=None):
    def match(node):
        try:
            return node.getRoleName() == name and (text is None or node.name == text)
        except Exception:
            return False
    return match


class Session:
    def __init__(self, program_folder):
        self.source_folder = os.path.abspath(program_folder)
        self.work = tempfile.mkdtemp(prefix="quenlix-xsession-")
        self.program = os.path.join(self.work, "program")
        self.home = os.path.join(self.work, "home")
        self.children = []
        self.marvessa = None

    # ---- setting up ----

    def prepare_program(self, remembered=()):
        """The program folder: marvessa copied (its folder is where it runs from), everything
        else linked, and the remembered list holding `remembered`."""
        os.makedirs(self.program)
        for name in os.listdir(self.source_folder):
            if name == "preview.m3u":
                continue
            source = os.path.join(self.source_folder, name)
            target = os.path.join(self.program, name)
            if name == "marvessa":
                shutil.copy2(source, target)
            else:
                os.symlink(source, target)
        if remembered:
            with open(os.path.join(self.program, "preview.m3u"), "w", newline="") as f:
                f.write("".join(path + "\r\n" for path in remembered))

    def start(self, extra_env=None):
        """Starts the window manager, the accessibility bus and the program."""
        os.makedirs(self.home, exist_ok=True)
        manager = ["openbox"]
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        env.update(extra_env or {})
        # A window mapped before the window manager runs is never given the focus. On a busy
        # machine the window manager may find no display yet and end: it is started again.
        self.window_manager = None
        deadline = time.monotonic() + 60
        while not window_manager_running():
            if self.window_manager is None or self.window_manager.poll() is not None:
                if time.monotonic() > deadline:
                    self.fail("the window manager did not start")
                self.window_manager = subprocess.Popen(manager, stdout=subprocess.DEVNULL,
                                                       stderr=subprocess.DEVNULL)
                self.children.append(self.window_manager)
            time.sleep(0.1)
        self.children.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher",
                                               "--launch-immediately"],
                                              stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        self.marvessa = subprocess.Popen([os.path.join(self.program, "marvessa")], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.children.append(self.marvessa)
        self.wait_for("the main window", lambda: self.windows_titled("Quenlix") or None, 60)
        self.wait_for("the keyboard focus in the window", self.focused)

    def finish(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.kill()
        out = self.marvessa.stdout.read() if self.marvessa and self.marvessa.stdout else b""
        if out:
            sys.stdout.write(out.decode(errors="replace"))
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- reading the screen ----

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "marvessa":
                return app
        return None

    def windows(self):
        app = self.application()
        found = []
        if app is None:
            return found
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and showing(window):
                found.append(window)
        return found

    def windows_titled(self, title):
        found = []
        for window in self.windows():
            try:
                if title in window.name:
                    found.append(window)
            except Exception:
                pass
        return found

    def focused(self):
        """The control that has the keyboard focus, as the program says. A view's current cell
        says it is focused even when the focus is elsewhere, so cells count only through their
        view."""
        for node in walk(self.application()):
            s = states(node)
            if s is None or not s.contains(pyatspi.STATE_FOCUSED) or \
                    not s.contains(pyatspi.STATE_SHOWING):
                continue
            if role_name(node) in CELL_ROLES:
                continue
            return node
        return None

    def identity(self, node):
        try:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return describe(node) + " at %d,%d" % (box.x, box.y)
        except Exception:
            return describe(node)

    def focusable_controls(self, window):
        """Every control of `window` the keyboard can reach: showing and focusable, the cells of
        a view and the items of closed pop-ups left out (their view or list is the control)."""
        found = []
        for node in walk(window):
            s = states(node)
            if s is None or not s.contains(pyatspi.STATE_FOCUSABLE) or \
                    not s.contains(pyatspi.STATE_SHOWING):
                continue
            if node is window or role_name(node) in CELL_ROLES + ("menu item",):
                continue
            found.append(node)
        return found

    # ---- driving ----

    def fail(self, message):
        print("FAIL: " + message, flush=True)
        try:
            print("  focus on %s (X: \"%s\"); windows: %s" % (
                describe(self.focused()), x_focus_name(),
                [describe(w) for w in self.windows()]), flush=True)
        except Exception as error:
            print("  (the state could not be read: %s)" % error)
        raise Failure(message)

    def wait_for(self, what, probe, seconds=30.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = probe()
            if value:
                return value
            time.sleep(0.1)
        self.fail("waited %d s for %s" % (seconds, what))

    def tab_to(self, wanted, limit=80):
        """Presses Tab until the focused control matches `wanted`; waits for the focus to move
        after each press."""
        seen = []
        for _ in range(limit):
            node = self.focused()
            if node is not None and wanted(node):
                return node
            before = self.identity(node) if node is not None else "nothing"
            seen.append(describe(node))
            key("Tab")
            deadline = time.monotonic() + 5.0
            while time.monotonic() < deadline:
                now = self.focused()
                if (self.identity(now) if now is not None else "nothing") != before:
                    break
                time.sleep(0.1)
        self.fail("Tab never reached the control; the focus went through: " + " | ".join(seen))

    def choose_device(self, type_name, manufacturer, model):
        """The device type by Tab and Space, the manufacturer and the model by typing."""
        self.tab_to(role("check box", type_name))
        key("space")
        self.tab_to(role("combo box"))
        type_text(manufacturer)
        self.wait_for(manufacturer + " chosen",
                      lambda: self.focused() is not None and self.focused().name == manufacturer,
                      10)
        key("Tab")
        self.wait_for("the model list", lambda: self.focused() is not None and
                      role_name(self.focused()) == "combo box" and self.focused())
        type_text(model)
        self.wait_for(model + " chosen",
                      lambda: self.focused() is not None and self.focused().name == model, 10)

    def quit(self):
        key("ctrl+q")
        try:
            self.marvessa.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("Ctrl+Q did not close the window")


def run(main):
    """Runs `main(session)` with a session on the program folder given as the first argument;
    exits 1 on a failure."""
    session = Session(sys.argv[1])
    status = 0
    try:
        main(session)
    except Failure:
        status = 1
    finally:
        session.finish()
    sys.exit(status)
