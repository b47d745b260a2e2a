#pragma once

#include <QDomDocument>
#include <QString>

namespace quenlix {

// Reads the device file `fileName` into `document`, replacing what it held. Throws
// EDeviceOptionsError when the file cannot be read, is empty, is larger than 8 MiB, nests its
// elements more than 64 deep, or is not well-formed XML; the document is then left empty.
void LoadDeviceFile(const QString& fileName, QDomDocument& document);

}  // namespace quenlix
