#pragma once

#include <QDomDocument>
#include <QString>

namespace quenlix {

// Reads the device file `fileName` into `document`, replacing what it held. Throws
// EDeviceOptionsError when the file cannot be read, is empty or is not well-formed XML; the
// document is then left empty.
void LoadDeviceFile(const QString& fileName, QDomDocument& document);

}  // namespace quenlix
