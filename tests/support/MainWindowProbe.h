#pragma once

// Helpers for tests that drive the converter's main window (header only; the test links
// gui_mainwindow).

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/forms/MainForm.h"

#include <QEventLoop>
#include <QString>

namespace quenlix::test {

// Lets the window's event loop run until the device file it is loading (at start, or after a
// device type button) is in and its values restored; returns the load's error, empty on
// success or when nothing was loading. A load that never ends is caught by the test's own
// time limit.
inline QString WaitForDeviceSide(TMainFrm& window) {
    if (!window.deviceSide().Loading()) return {};
    QString error;
    QEventLoop loop;
    QObject::connect(&window, &TMainFrm::deviceTypeApplied, &loop, [&](const QString& message) {
        error = message;
        loop.quit();
    });
    loop.exec();
    return error;
}

}  // namespace quenlix::test
