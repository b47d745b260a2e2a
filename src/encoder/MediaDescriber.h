#pragma once

#include "platform/Process.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace quenlix {

// Describes media files through one encoder kept running for many descriptions (`encoder
// -describe-stdin`): a path goes in, the text `encoder -i PATH` would write comes back. Starting
// the encoder costs more than most descriptions (it loads the media libraries), so a batch of
// files starts it once. The encoder runs as a separate program, as it does for one description:
// a file that crashes or hangs the media libraries takes down only that program. An encoder that
// ended is started again by the next describe().
//
// describe() is called by one thread at a time; kill() may be called from any thread to end a
// description in progress (a time limit, Stop).
class MediaDescriber {
public:
    // `program` is the encoder; the program folder's when empty. With `measure`, every
    // description is followed by what a device's player cares about in the file (`encoder
    // -describe-stdin -measure`): for the check of finished outputs.
    explicit MediaDescriber(QString program = QString(), bool measure = false);
    ~MediaDescriber();  // the encoder, if running, is ended
    MediaDescriber(const MediaDescriber&) = delete;
    MediaDescriber& operator=(const MediaDescriber&) = delete;

    struct Answer {
        // The encoder answered in full; false when it could not be started, ended before its
        // answer was whole, or was killed (then `text` holds what came before the end).
        bool finished = false;
        QByteArray text;
    };
    // Describes `path`. `cancelled` is asked once the encoder is ready, under the same lock
    // kill() takes: a kill() that comes while describe() prepares is never lost when the caller
    // sets its flag before calling kill() and `cancelled` reads that flag.
    Answer describe(const QString& path, const std::function<bool()>& cancelled = {});

    // Starts the encoder now, when none runs, so that its start overlaps other work; false when
    // it cannot be started. Not while describe() runs.
    bool prepare();

    // Ends the description in progress (its answer is then unfinished) by ending the encoder;
    // the next describe() starts a new one. Nothing happens between two descriptions.
    void kill();

    // Holds the encoder where it is (a description in progress waits) and lets it go on; an
    // encoder started while held is held too. Safe from any thread.
    void suspend();
    void resume();

    // Encoders started so far (for tests and measurements).
    int starts() const { return starts_; }

private:
    bool startLocked();  // with mutex_ held

    QString program_;
    bool measure_ = false;
    Process process_;
    bool running_ = false;  // process_ was started and has not been found ended
    std::mutex mutex_;      // guards running_, busy_, killed_ and every start and kill
    bool busy_ = false;
    bool killed_ = false;
    int starts_ = 0;
};

}  // namespace quenlix
