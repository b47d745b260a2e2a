// libFuzzer target: the probe's description reader on arbitrary encoder output. It must never
// crash, read outside a text or leak, whatever the bytes; a parse error only shows the "error"
// box, which is counted here instead.

#include "encoder/FileInfoParser.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QLocale>

#include <cstddef>
#include <cstdint>

namespace {

class CountingDialogs : public quenlix::Dialogs {
public:
    int messageBox(QObject*, const QString& text, const QString& caption, Icon, int) override {
        // Touch the texts so that a broken message is noticed by the sanitizers.
        boxes += text.size() + caption.size() > 0 ? 1 : 0;
        return Ok;
    }
    QStringList openFiles(QObject*, const QString&, const QString&) override { return {}; }
    QString openFile(QObject*, const QString&, const QString&) override { return {}; }
    QString saveFile(QObject*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString chooseFolder(QObject*, const QString&) override { return {}; }
    long boxes = 0;
};

CountingDialogs dialogs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quenlix::Dialogs::install(&dialogs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the user's decimal separator: numbers are read differently under a
    // comma locale.
    QLocale::setDefault((data[0] & 1) != 0 ? QLocale(QLocale::German, QLocale::Germany)
                                           : QLocale::c());
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    quenlix::TFileInfoParser parser{QString()};
    parser.Output = quenlix::TPipeParser::SplitLines(bytes);
    quenlix::TFileInfo info;
    info.Duration = QStringLiteral("kept");
    parser.ParseOutput(info);
    return 0;
}
