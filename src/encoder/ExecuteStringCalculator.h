#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"

#include <QString>
#include <QStringList>

namespace quenlix {

// The encoder command of one file: the program, its argument list, and the same command as one
// text for display. Both come from the same pieces.
struct TEncoderCommand {
    QString Program;
    QStringList Arguments;
    QString Text;
};

// Whether the container `fileFormat` (an encoder format name) keeps an MP4 index (moov) that a
// player may need before the media data.
bool HasMovIndex(const QString& fileFormat);

class TExecStrCalculator {
public:
    // The whole command line as text. Throws EConvertError when it cannot be built: a target
    // size of 0 or less, and in Fit to Screen a malformed source size or a picture that would
    // have a side of 0 pixels once fitted. In Full Screen the source size is not read.
    QString Calculate();
    // The same command as a program and argument list, to start the encoder with.
    TEncoderCommand CalculateCommand();

    TFileInfo FileInfo;
    TCommonConversionParameters Parameters;
    QString SourceFile;
    QString DestinationFile;
};

}  // namespace quenlix
