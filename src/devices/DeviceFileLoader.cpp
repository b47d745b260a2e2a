#include "devices/DeviceFileLoader.h"

#include "devices/DeviceOptionsError.h"

#include <QFile>

namespace quenlix {

void LoadDeviceFile(const QString& fileName, QDomDocument& document) {
    document.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EDeviceOptionsError(QStringLiteral("Cannot open the device file \"%1\": %2")
                                      .arg(fileName, file.errorString()));
    }
    const QByteArray content = file.readAll();
    if (content.isEmpty()) {
        throw EDeviceOptionsError(QStringLiteral("The device file \"%1\" is empty").arg(fileName));
    }
    QString message;
    int line = 0;
    int column = 0;
    // The parser decodes the bytes as the XML declaration says (UTF-8 without one).
    if (!document.setContent(content, &message, &line, &column)) {
        document.clear();
        throw EDeviceOptionsError(
            QStringLiteral("The device file \"%1\" is not well-formed XML (line %2, column %3): %4")
                .arg(fileName)
                .arg(line)
                .arg(column)
                .arg(message));
    }
}

}  // namespace quenlix
