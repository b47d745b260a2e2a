#pragma once

#include "devices/DeviceOptionsError.h"
#include "encoder/Choices.h"
#include "encoder/DeviceLimits.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace quenlix {

// One manufacturer of a device file.
struct TDeviceManufacturer {
    QString Name;
    QString Logo;  // picture file name relative to the program's folder

    friend bool operator==(const TDeviceManufacturer&, const TDeviceManufacturer&) = default;
};

struct TVideoQualityOption {
    QString BitRate;    // kbit/s
    QString FrameRate;  // frames per second

    friend bool operator==(const TVideoQualityOption&, const TVideoQualityOption&) = default;
};

struct TAudioQualityOption {
    QString BitRate;   // kbit/s
    QString Sampling;  // Hz
    // 1 mono, 2 stereo; 0 when the profile gives no channel count (missing, empty or not an
    // integer).
    std::int32_t Channels = 0;

    friend bool operator==(const TAudioQualityOption&, const TAudioQualityOption&) = default;
};

// One quality level of a model.
struct TQuality {
    TVideoQualityOption Video;
    TAudioQualityOption Audio;

    friend bool operator==(const TQuality&, const TQuality&) = default;
};

// The full profile of one device model. An empty record (every text empty, every Channels 0)
// stands for no model.
struct TDeviceModel {
    QString Name;
    QString Image;  // picture file name relative to the program's folder
    QString ResolutionX;
    QString ResolutionY;
    TQuality Best;
    TQuality Good;
    TQuality Medium;
    TQuality Low;
    QString VideoCodec;  // encoder video codec name
    QString AudioCodec;  // encoder audio codec name
    QString FileFormat;  // encoder container format name
    // What the device itself takes (Limits); all empty for a model without them.
    TDeviceLimitTexts Limits;

    // The level at `index` (0 Best .. 3 Low, TQualityLevel's codes). Throws std::out_of_range for
    // any other index.
    TQuality& Level(int index);
    const TQuality& Level(int index) const;
    TQuality& Level(TQualityLevel level) { return Level(CodeOf(level)); }
    const TQuality& Level(TQualityLevel level) const { return Level(CodeOf(level)); }
    bool IsEmpty() const { return *this == TDeviceModel(); }

    friend bool operator==(const TDeviceModel&, const TDeviceModel&) = default;
};

// Answers questions about one loaded device file by walking its document on every query; it
// keeps no copy of the data. The document belongs to the caller and must outlive the store.
//
// Document layout: every child node of the root element is one manufacturer entry (a comment
// there counts too); a manufacturer holds Name, Logo and Models; every child node of Models is
// one model entry holding Name, Image, ResolutionX, ResolutionY, VideoCodec, AudioCodec,
// FileFormat and Qualities/{Best,Good,Medium,Low}/{Video/{BitRate,FrameRate},
// Audio/{BitRate,Sampling,Channels}}, and may hold Limits (see TDeviceLimitTexts). Children are
// found by name, the first of a name wins.
class TDeviceOptionsStorage {
public:
    // A store over `document`, already loaded from `sourceFileName` (the file SaveDocument
    // writes; empty for a document that came from no file).
    explicit TDeviceOptionsStorage(QDomDocument& document, const QString& sourceFileName = {});
    // Closes the document: it is left empty, ready for the next device file.
    ~TDeviceOptionsStorage();

    TDeviceOptionsStorage(const TDeviceOptionsStorage&) = delete;
    TDeviceOptionsStorage& operator=(const TDeviceOptionsStorage&) = delete;

    // The Name of every manufacturer entry in document order, duplicates kept. Throws when an
    // entry has no Name or an empty one.
    QStringList GetManufacturerNames() const;

    // Fills `info` from the first manufacturer entry named `name` and returns true; returns false
    // and leaves `info` untouched when none is. Throws when the match has no Logo.
    bool GetManufacturerInfo(const QString& name, TDeviceManufacturer& info) const;

    // The Name of every model of every manufacturer entry named `manufacturer`, in document
    // order (empty text for a model without Name).
    QStringList GetModelNames(const QString& manufacturer);

    // Fills `model` with the last model named `modelName` under the first manufacturer entry
    // named `manufacturerName` (an empty record when that manufacturer has no such model) and
    // returns true; returns false and leaves `model` untouched when no manufacturer matches.
    // Elements the model lacks read as empty and are added, empty, to the document; Limits and
    // its elements are read without adding anything, so that a file without them is left as it
    // is. Throws when a value element holds anything but text (except Channels, which then reads
    // as 0, and the elements of Limits, which then read as empty).
    bool GetModelInfo(const QString& modelName, const QString& manufacturerName,
                      TDeviceModel& model);

    // Writes the whole document, with the elements that lookups added, to SourceFileName; does
    // nothing when SourceFileName is empty or no lookup has added anything since the document
    // was loaded (or last written). Throws when the file cannot be written.
    void SaveDocument();

    // True when lookups have added elements that SaveDocument has not written yet.
    bool DocumentChanged() const { return changed_; }

    QString SourceFileName;
    QDomDocument& Document;

private:
    bool changed_ = false;
};

}  // namespace quenlix
