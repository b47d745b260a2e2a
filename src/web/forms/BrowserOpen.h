#pragma once

#include <QString>

class QObject;

namespace quenlix {

// The text of the box that says an address could not be opened in the browser.
QString BrowserNotOpenedMessage();

// Shows a box captioned "Warning", owned by `owner`, saying the browser could not be opened, with
// `url` as text the user can select and copy into a browser.
void ShowBrowserNotOpened(QObject* owner, const QString& url);

// Opens `url` in the browser; when that fails, shows the box above. True when the browser opened.
bool OpenInBrowserOrWarn(QObject* owner, const QString& url);

}  // namespace quenlix
