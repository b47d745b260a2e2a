#pragma once

class QDialog;
class QWidget;

namespace quenlix {

// Where the keyboard goes between the program's windows. A window blocked by a modal window
// (the main window while the progress window or a question is open) must not keep the keyboard:
// its keys would be thrown away, and no key would reach the question.
//
// Asking for a window's activation while one of its dialogs still has the keyboard (just after
// the dialog closed) makes Qt set the X input focus on it directly, at the program's latest time;
// a window manager that then focuses a window opened a moment later does so at an earlier time,
// which the X server ignores, and the keyboard stays on the blocked window. So the keyboard is
// given back only when no window has it, through the window manager, and a question asks for the
// keyboard itself when it opens.

// The window that should have the keyboard instead of `window`: the active modal window when
// there is one (and it is not `window` or one of its children), otherwise `window`'s window.
QWidget* KeyboardWindowFor(QWidget* window);

// After a modal window of `owner` closed: a moment later, when the window manager has had its
// say, gives the keyboard to KeyboardWindowFor(owner) if no window of the program has it, or if
// a window blocked by a modal window has it.
void ReturnKeyboardLater(QWidget* owner);

// Makes `dialog`, a modal window, take the keyboard when it opens and keep it while it is open:
// it asks the window manager for the keyboard once it is on the screen, and again whenever a
// window it blocks gets the keyboard. Nothing is asked while another program has the keyboard.
void KeepKeyboard(QDialog* dialog);

}  // namespace quenlix
