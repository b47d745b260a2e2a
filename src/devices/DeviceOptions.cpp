#include "devices/DeviceOptions.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <stdexcept>

namespace quenlix {

namespace {

// How an entry is named in error texts: its position (from 1) and what kind of node it is.
QString describeEntry(const QString& kind, int position, const QDomNode& node) {
    QString what;
    if (node.isElement()) {
        what = QStringLiteral("element <%1>").arg(node.toElement().tagName());
    } else if (node.isComment()) {
        what = QStringLiteral("a comment");
    } else if (node.isCDATASection()) {
        what = QStringLiteral("a CDATA section");
    } else if (node.isText()) {
        what = QStringLiteral("a text node");
    } else if (node.isProcessingInstruction()) {
        what = QStringLiteral("a processing instruction");
    } else {
        what = QStringLiteral("a node of another kind");
    }
    return QStringLiteral("%1 entry %2 (%3)").arg(kind).arg(position).arg(what);
}

// The first child element of `parent` named `name`. When there is none and `added` is given, an
// empty one is appended and *added becomes true (only elements can receive children; under any
// other node the result stays null).
QDomElement childElement(const QDomNode& parent, const QString& name, bool* added) {
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull() && added != nullptr && parent.isElement()) {
        QDomNode mutableParent = parent;
        child = parent.ownerDocument().createElement(name);
        mutableParent.appendChild(child);
        *added = true;
    }
    return child;
}

// Thrown by valueText for a value element with other content than text; the callers turn it
// into an EDeviceOptionsError that names the owner.
struct BadValueContent {};

// The text of a value element: empty for a missing or empty element, the data of its only
// child when that is a text or CDATA node; anything else is bad content.
QString valueText(const QDomElement& element) {
    if (element.isNull() || !element.hasChildNodes()) {
        return {};
    }
    const QDomNodeList children = element.childNodes();
    const QDomNode only = children.at(0);
    if (children.size() != 1 || !(only.isText() || only.isCDATASection())) {
        throw BadValueContent{};
    }
    return only.nodeValue();
}

QString badContentMessage(const QString& path, const QString& owner) {
    return QStringLiteral("The element \"%1\" of %2 holds other content than text")
        .arg(path, owner);
}

// The Name of a manufacturer entry, read without creating anything.
QString entryName(const QDomNode& entry, int position) {
    try {
        return valueText(childElement(entry, QStringLiteral("Name"), nullptr));
    } catch (const BadValueContent&) {
        throw EDeviceOptionsError(badContentMessage(
            QStringLiteral("Name"), describeEntry("manufacturer", position, entry)));
    }
}

// An entry matches a wanted name when its Name equals it exactly; an entry without Name text
// never matches.
bool manufacturerMatches(const QDomNode& entry, int position, const QString& wanted) {
    const QString name = entryName(entry, position);
    return !name.isEmpty() && name == wanted;
}

QString manufacturerOwner(const QString& manufacturer) {
    return QStringLiteral("the manufacturer \"%1\"").arg(manufacturer);
}

QString modelOwner(const QString& model, const QString& manufacturer) {
    return QStringLiteral("the model \"%1\" of the manufacturer \"%2\"").arg(model, manufacturer);
}

// Reads the model entry `entry`, adding missing elements empty, into `model`.
class ModelReader {
public:
    ModelReader(const QDomNode& entry, QString owner, bool& added)
        : entry_(entry), owner_(std::move(owner)), added_(added) {}

    // Text of the element at `path` (names separated by "/") below the model entry.
    QString text(const QString& path) const {
        QDomNode node = entry_;
        for (const QString& name : path.split(QLatin1Char('/'))) {
            node = childElement(node, name, &added_);
        }
        try {
            return valueText(node.toElement());
        } catch (const BadValueContent&) {
            throw EDeviceOptionsError(badContentMessage(path, owner_));
        }
    }

    // Channel count at `path`: a decimal integer, 0 for anything else (bad content included).
    std::int32_t channels(const QString& path) const {
        try {
            bool ok = false;
            const int value = text(path).toInt(&ok, 10);
            return ok ? value : 0;
        } catch (const EDeviceOptionsError&) {
            return 0;
        }
    }

    // Text of the element at `path` below the model's Limits, read without adding anything;
    // empty when it is missing or holds anything but text.
    QString limitText(const QString& name) const {
        const QDomElement element =
            entry_.firstChildElement(QStringLiteral("Limits")).firstChildElement(name);
        try {
            return valueText(element).trimmed();
        } catch (const BadValueContent&) {
            return {};
        }
    }

    void read(TDeviceModel& model) const {
        model.Name = text(QStringLiteral("Name"));
        model.Image = text(QStringLiteral("Image"));
        model.ResolutionX = text(QStringLiteral("ResolutionX"));
        model.ResolutionY = text(QStringLiteral("ResolutionY"));
        model.VideoCodec = text(QStringLiteral("VideoCodec"));
        model.AudioCodec = text(QStringLiteral("AudioCodec"));
        model.FileFormat = text(QStringLiteral("FileFormat"));
        for (int index = 0; index < QualityLevelCount; ++index) {
            const QString level =
                QStringLiteral("Qualities/%1/").arg(QLatin1String(QualityLevelNames[index]));
            TQuality& quality = model.Level(index);
            quality.Video.BitRate = text(level + QStringLiteral("Video/BitRate"));
            quality.Video.FrameRate = text(level + QStringLiteral("Video/FrameRate"));
            quality.Audio.BitRate = text(level + QStringLiteral("Audio/BitRate"));
            quality.Audio.Sampling = text(level + QStringLiteral("Audio/Sampling"));
            quality.Audio.Channels = channels(level + QStringLiteral("Audio/Channels"));
        }
        TDeviceLimitTexts& limits = model.Limits;
        limits.Screen = limitText(QStringLiteral("Screen"));
        limits.Turns = limitText(QStringLiteral("Turns"));
        limits.Profile = limitText(QStringLiteral("Profile"));
        limits.Level = limitText(QStringLiteral("Level"));
        limits.MaxWidth = limitText(QStringLiteral("MaxWidth"));
        limits.MaxHeight = limitText(QStringLiteral("MaxHeight"));
        limits.MaxVideoBitRate = limitText(QStringLiteral("MaxVideoBitRate"));
        limits.MaxFrameRate = limitText(QStringLiteral("MaxFrameRate"));
        limits.SoundRates = limitText(QStringLiteral("SoundRates"));
        limits.MaxChannels = limitText(QStringLiteral("MaxChannels"));
        limits.SquarePixels = limitText(QStringLiteral("SquarePixels"));
        limits.MoovFirst = limitText(QStringLiteral("MoovFirst"));
        limits.SoundRequired = limitText(QStringLiteral("SoundRequired"));
    }

private:
    QDomNode entry_;
    QString owner_;
    bool& added_;
};

// The encoding named by the XML declaration that opens `text`, or an empty text.
QString declaredEncoding(const QString& text, qsizetype* start, qsizetype* length) {
    if (!text.startsWith(QLatin1String("<?xml"))) {
        return {};
    }
    const qsizetype end = text.indexOf(QLatin1String("?>"));
    static const QRegularExpression pattern(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = pattern.match(text.left(end < 0 ? 0 : end));
    if (!match.hasMatch()) {
        return {};
    }
    *start = match.capturedStart(2);
    *length = match.capturedLength(2);
    return match.captured(2);
}

// The document as bytes in the encoding its declaration names. When that encoding is unknown
// here or cannot hold every character, the bytes are UTF-8 and the declaration says so, so that
// the file always reads back as it was written.
QByteArray serialize(const QDomDocument& document) {
    QString text = document.toString(2);
    qsizetype start = 0;
    qsizetype length = 0;
    const QString encoding = declaredEncoding(text, &start, &length);
    if (!encoding.isEmpty()) {
        QStringEncoder encoder(encoding.toLatin1().constData());
        if (encoder.isValid()) {
            QByteArray bytes = encoder.encode(text);
            if (!encoder.hasError()) {
                return bytes;
            }
        }
        text.replace(start, length, QStringLiteral("UTF-8"));
    }
    return text.toUtf8();
}

}  // namespace

TQuality& TDeviceModel::Level(int index) {
    // The levels by their position, "Best" first.
    static constexpr std::array<TQuality TDeviceModel::*, QualityLevelCount> levels = {
        &TDeviceModel::Best, &TDeviceModel::Good, &TDeviceModel::Medium, &TDeviceModel::Low};
    if (!ChoiceOf<TQualityLevel>(index)) {
        throw std::out_of_range("quality level index out of range");
    }
    return this->*levels[static_cast<std::size_t>(index)];
}

const TQuality& TDeviceModel::Level(int index) const {
    return const_cast<TDeviceModel*>(this)->Level(index);
}

TDeviceOptionsStorage::TDeviceOptionsStorage(QDomDocument& document, const QString& sourceFileName)
    : SourceFileName(sourceFileName), Document(document) {}

TDeviceOptionsStorage::~TDeviceOptionsStorage() {
    Document.clear();
}

QStringList TDeviceOptionsStorage::GetManufacturerNames() const {
    QStringList names;
    int position = 0;
    for (QDomNode entry = Document.documentElement().firstChild(); !entry.isNull();
         entry = entry.nextSibling()) {
        ++position;
        const QString name = entryName(entry, position);
        if (name.isEmpty()) {
            throw EDeviceOptionsError(
                QStringLiteral("The %1 has no \"Name\"%2")
                    .arg(describeEntry("manufacturer", position, entry),
                         SourceFileName.isEmpty()
                             ? QString()
                             : QStringLiteral(" in \"%1\"").arg(SourceFileName)));
        }
        names.append(name);
    }
    return names;
}

bool TDeviceOptionsStorage::GetManufacturerInfo(const QString& name,
                                                TDeviceManufacturer& info) const {
    int position = 0;
    for (QDomNode entry = Document.documentElement().firstChild(); !entry.isNull();
         entry = entry.nextSibling()) {
        ++position;
        if (!manufacturerMatches(entry, position, name)) {
            continue;
        }
        QString logo;
        try {
            logo = valueText(childElement(entry, QStringLiteral("Logo"), nullptr));
        } catch (const BadValueContent&) {
            throw EDeviceOptionsError(
                badContentMessage(QStringLiteral("Logo"), manufacturerOwner(name)));
        }
        if (logo.isEmpty()) {
            throw EDeviceOptionsError(
                QStringLiteral("The manufacturer \"%1\" has no \"Logo\"").arg(name));
        }
        info.Name = name;
        info.Logo = logo;
        return true;
    }
    return false;
}

QStringList TDeviceOptionsStorage::GetModelNames(const QString& manufacturer) {
    QStringList names;
    int position = 0;
    for (QDomNode entry = Document.documentElement().firstChild(); !entry.isNull();
         entry = entry.nextSibling()) {
        ++position;
        if (!manufacturerMatches(entry, position, manufacturer)) {
            continue;
        }
        const QDomElement models = childElement(entry, QStringLiteral("Models"), &changed_);
        int modelPosition = 0;
        for (QDomNode model = models.firstChild(); !model.isNull(); model = model.nextSibling()) {
            ++modelPosition;
            try {
                names.append(valueText(childElement(model, QStringLiteral("Name"), &changed_)));
            } catch (const BadValueContent&) {
                throw EDeviceOptionsError(badContentMessage(
                    QStringLiteral("Name"),
                    QStringLiteral("%1 of the manufacturer \"%2\"")
                        .arg(describeEntry("model", modelPosition, model), manufacturer)));
            }
        }
    }
    return names;
}

bool TDeviceOptionsStorage::GetModelInfo(const QString& modelName, const QString& manufacturerName,
                                         TDeviceModel& model) {
    int position = 0;
    for (QDomNode entry = Document.documentElement().firstChild(); !entry.isNull();
         entry = entry.nextSibling()) {
        ++position;
        if (!manufacturerMatches(entry, position, manufacturerName)) {
            continue;
        }
        TDeviceModel found;
        const QDomElement models = childElement(entry, QStringLiteral("Models"), &changed_);
        const QString owner = modelOwner(modelName, manufacturerName);
        int modelPosition = 0;
        for (QDomNode candidate = models.firstChild(); !candidate.isNull();
             candidate = candidate.nextSibling()) {
            ++modelPosition;
            QString candidateName;
            try {
                candidateName =
                    valueText(childElement(candidate, QStringLiteral("Name"), &changed_));
            } catch (const BadValueContent&) {
                throw EDeviceOptionsError(badContentMessage(
                    QStringLiteral("Name"),
                    QStringLiteral("%1 of the manufacturer \"%2\"")
                        .arg(describeEntry("model", modelPosition, candidate), manufacturerName)));
            }
            if (candidateName == modelName) {
                // The search goes on: of several models of one name the last one counts.
                ModelReader(candidate, owner, changed_).read(found);
            }
        }
        model = found;
        return true;
    }
    return false;
}

void TDeviceOptionsStorage::SaveDocument() {
    // An unchanged document is not written: the file already holds it, and a program folder
    // that cannot be written must not matter as long as there is nothing to write.
    if (SourceFileName.isEmpty() || !changed_) {
        return;
    }
    // Written to a temporary file and renamed over the old one, so a failed write never leaves
    // a truncated device file.
    QSaveFile file(SourceFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EDeviceOptionsError(QStringLiteral("Cannot write the device file \"%1\": %2")
                                      .arg(SourceFileName, file.errorString()));
    }
    file.write(serialize(Document));
    if (!file.commit()) {
        throw EDeviceOptionsError(QStringLiteral("Cannot write the device file \"%1\": %2")
                                      .arg(SourceFileName, file.errorString()));
    }
    changed_ = false;
}

}  // namespace quenlix
