#!/usr/bin/python3
"""The converter driven by keyboard alone, as a user's hands would, under a real X server.

Run inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt): starts a window manager and the
accessibility bus, then the real `marvessa` from a program folder of its own (xsession.py), and
sends real key presses with xdotool. What the screen shows is read through the accessibility tree
(AT-SPI); nothing is clicked. The session:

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
import time

import xsession
from xsession import key, role, step, type_text

OLD = b"an older output the user keeps\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(session):
    clips = os.path.join(session.work, "clips")
    os.makedirs(clips)
    for name in ("a", "b"):
        xsession.make_clip(os.path.join(clips, name + ".avi"))
        with open(os.path.join(clips, name + ".mp4"), "wb") as f:
            f.write(OLD)
    sources = {name: read(os.path.join(clips, name + ".avi")) for name in ("a", "b")}
    session.prepare_program()
    session.start()
    focused = session.focused

    def list_rows():
        """The file names the conversion list shows."""
        names = []
        for node in xsession.walk(session.application()):
            try:
                if node.getRoleName() in ("table cell", "tree item") and \
                        node.name.endswith(".avi"):
                    names.append(node.name)
            except Exception:
                pass
        return names

    step("Ctrl+O and the file dialog")
    key("ctrl+o")
    session.wait_for("the file dialog", lambda: focused() is not None and
                     focused().getRoleName() == "text" and focused())
    type_text(clips + "/")
    key("Return")
    time.sleep(0.5)
    type_text('"a.avi" "b.avi"')
    key("Return")
    rows = session.wait_for("both files in the list",
                            lambda: len(list_rows()) >= 2 and list_rows(), 60)
    if sorted(rows) != ["a.avi", "b.avi"]:
        session.fail("the list shows %s" % rows)

    step("the device type, manufacturer and model")
    session.choose_device("Mobile Phone", "Nokia", "N95")

    step("the video quality one step down")
    session.tab_to(lambda node: role("combo box")(node) and node.name == "Best")
    key("Down")
    session.wait_for("Good chosen",
                     lambda: focused() is not None and focused().name == "Good", 10)

    step("Convert with Return")
    session.tab_to(role("push button", "Convert"))
    key("Return")

    step("the first question answered with Return")
    session.wait_for("the overwrite question with Yes focused",
                     lambda: focused() is not None and focused().name == "Yes", 120)
    key("Return")

    step("the second question answered with Escape")
    def second_question():
        node = focused()
        return node is not None and node.name == "Yes" and \
            os.path.getsize(os.path.join(clips, "a.mp4")) != len(OLD)
    session.wait_for("the second overwrite question", second_question, 180)
    key("Escape")

    step("the run's end")
    session.wait_for("the progress window to close and the focus back in the main window",
                     lambda: not session.windows_titled("Convert") and
                     focused() is not None and focused().name != "Yes", 180)

    replaced = read(os.path.join(clips, "a.mp4"))
    if replaced == OLD or len(replaced) < 1000 or replaced[4:8] != b"ftyp":
        session.fail("a.mp4 was not replaced by a conversion (%d bytes)" % len(replaced))
    if read(os.path.join(clips, "b.mp4")) != OLD:
        session.fail("b.mp4 was changed though the question was answered No")
    if sorted(os.listdir(clips)) != ["a.avi", "a.mp4", "b.avi", "b.mp4"]:
        session.fail("the folder holds " + str(sorted(os.listdir(clips))))
    for name, data in sources.items():
        if read(os.path.join(clips, name + ".avi")) != data:
            session.fail(name + ".avi changed")

    step("Ctrl+Q")
    session.quit()
    print("PASS: the whole session by keyboard", flush=True)


if __name__ == "__main__":
    xsession.run(main)
