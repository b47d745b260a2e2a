#!/usr/bin/python3
"""What a screen reader finds in the converter's windows, read through the accessibility bus
(AT-SPI) of a real X session, the converter driven by key presses.

Every control the keyboard can reach has a name, without blanks around it: in the main window as
it opens, with a device type chosen (the manufacturer list still empty), with a model chosen and
both groups of values open; in the progress window and the overwrite question; and in the box
that lists the files a run could not convert, which is an alert, so that a screen reader
announces it.

Usage: accessibility_session.py PROGRAM_FOLDER
"""

import os

import xsession
from xsession import key, role, role_name, step


def unnamed(session, window):
    """The controls of `window` the keyboard reaches whose names are empty or have blanks
    around them, described."""
    found = []
    for node in session.focusable_controls(window):
        name = node.name or ""
        if not name or name != name.strip():
            found.append('%s "%s"' % (role_name(node), name))
    return found


def check_names(session, window, where):
    controls = session.focusable_controls(window)
    if len(controls) < 2:
        session.fail("%s: only %d controls reached" % (where, len(controls)))
    bad = unnamed(session, window)
    if bad:
        session.fail("%s: controls without a clean name: %s" % (where, ", ".join(bad)))
    print("  %s: %d controls, all named" % (where, len(controls)), flush=True)


def main(session):
    clips = os.path.join(session.work, "clips")
    os.makedirs(clips)
    a = os.path.join(clips, "a.avi")
    b = os.path.join(clips, "b.avi")
    xsession.make_clip(a)
    xsession.make_clip(b)
    with open(os.path.join(clips, "a.mp4"), "wb") as f:
        f.write(b"an older output the user keeps\n")
    session.prepare_program(remembered=[a, b])
    session.start()
    window = session.windows_titled("Quenlix")[0]

    def rows():
        return [n.name for n in xsession.walk(window)
                if role_name(n) in xsession.CELL_ROLES and n.name.endswith(".avi")]
    session.wait_for("both files in the list", lambda: len(rows()) >= 2, 60)

    step("the window as it opens")
    check_names(session, window, "the main window")

    step("a device type chosen, no manufacturer yet")
    session.tab_to(role("check box", "Mobile Phone"))
    key("space")
    session.tab_to(role("combo box"))
    check_names(session, window, "the manufacturer list")

    step("a model chosen, both groups of values open")
    xsession.type_text("Nokia")
    session.wait_for("Nokia chosen",
                     lambda: session.focused() is not None and session.focused().name == "Nokia",
                     10)
    key("Tab")
    xsession.type_text("N95")
    session.wait_for("N95 chosen",
                     lambda: session.focused() is not None and session.focused().name == "N95",
                     10)
    for edit in ("Edit video values", "Edit audio values"):
        session.tab_to(lambda node, edit=edit: role_name(node) == "push button" and
                       node.name in (edit, "Edit"))
        key("space")
    session.wait_for("the value fields", lambda: any(
        role_name(n) == "text" and n.name == "Sampling"
        for n in session.focusable_controls(window)), 10)
    check_names(session, window, "the device side")

    step("Convert: the progress window and the overwrite question")
    os.remove(b)  # a file gone since it was added: the run cannot convert it
    session.tab_to(role("push button", "Convert"))
    key("Return")
    session.wait_for("the overwrite question with Yes focused",
                     lambda: session.focused() is not None and session.focused().name == "Yes",
                     120)
    check_names(session, session.windows_titled("Overwrite File Promt")[0],
                "the overwrite question")
    check_names(session, session.windows_titled("Progress")[0], "the progress window")
    key("Escape")

    step("the box of files not converted")
    box = session.wait_for("the box at the run's end", lambda: next(
        (w for w in session.windows() if w.name == "Warning"), None), 120)
    if role_name(box) != "alert":
        session.fail('the box of files not converted is a "%s", not an alert' % role_name(box))
    shown = [n.queryText().getText(0, -1) for n in xsession.walk(box) if role_name(n) == "text"]
    if not any("b.avi" in text for text in shown):
        session.fail("the box does not name b.avi: %s" % shown)
    check_names(session, box, "the box of files not converted")
    key("Return")
    session.wait_for("the progress window to close",
                     lambda: not session.windows_titled("Progress") and
                     not any(w.name == "Warning" for w in session.windows()), 60)

    session.quit()
    print("PASS: every control named; the box of files not converted is an alert", flush=True)


if __name__ == "__main__":
    xsession.run(main)
