#include "devices/DeviceFileLoader.h"

#include "devices/DeviceOptionsError.h"

#include <QFile>
#include <QXmlStreamReader>

namespace quenlix {

namespace {

// Sane limits for a device file (the shipped ones are about 100 KB, eight elements deep): a file
// beyond them is refused before a document is built, since building one from a file nested
// hundreds of thousands deep takes minutes and overflows the stack.
constexpr qint64 kMaxDeviceFileSize = 8 * 1024 * 1024;
constexpr int kMaxDeviceFileDepth = 64;

// True when no element of `content` lies deeper than kMaxDeviceFileDepth. Reads the elements
// one by one without building anything; a file that is not well-formed is left to the parser.
bool nestingWithinLimit(const QByteArray& content) {
    QXmlStreamReader reader(content);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxDeviceFileDepth) return false;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

void LoadDeviceFile(const QString& fileName, QDomDocument& document) {
    document.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EDeviceOptionsError(QStringLiteral("Cannot open the device file \"%1\": %2")
                                      .arg(fileName, file.errorString()));
    }
    if (file.size() > kMaxDeviceFileSize) {
        throw EDeviceOptionsError(QStringLiteral("The device file \"%1\" is larger than %2 bytes")
                                      .arg(fileName)
                                      .arg(kMaxDeviceFileSize));
    }
    const QByteArray content = file.read(kMaxDeviceFileSize + 1);
    if (content.size() > kMaxDeviceFileSize) {
        throw EDeviceOptionsError(QStringLiteral("The device file \"%1\" is larger than %2 bytes")
                                      .arg(fileName)
                                      .arg(kMaxDeviceFileSize));
    }
    if (content.isEmpty()) {
        throw EDeviceOptionsError(QStringLiteral("The device file \"%1\" is empty").arg(fileName));
    }
    if (!nestingWithinLimit(content)) {
        throw EDeviceOptionsError(
            QStringLiteral("The device file \"%1\" is nested deeper than %2 elements")
                .arg(fileName)
                .arg(kMaxDeviceFileDepth));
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
