#include "encoder/MediaDescriber.h"

#include "platform/ProgramFolder.h"

#include <QFile>

#include <cstring>

namespace quenlix {

namespace {

constexpr qint64 kChunkSize = 4096;

}  // namespace

MediaDescriber::MediaDescriber(QString program, bool measure)
    : program_(program.isEmpty() ? encoderPath() : std::move(program)), measure_(measure) {}

MediaDescriber::~MediaDescriber() {
    // An idle encoder holds nothing worth a goodbye: Process's destructor kills and reaps it.
}

MediaDescriber::Answer MediaDescriber::describe(const QString& path,
                                                const std::function<bool()>& cancelled) {
    Answer answer;
    QByteArray request = QFile::encodeName(path);
    // A path holds no NUL byte; one that seems to is not a path of this system.
    if (request.contains('\0')) return answer;
    request.append('\0');

    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh = false;  // started for this request
        {
            std::lock_guard<std::mutex> lock(mutex_);
            killed_ = false;
            if (!running_) {
                if (!startLocked()) return answer;
                fresh = true;
            }
            if (cancelled && cancelled()) {
                process_.kill();
                running_ = false;
                return answer;
            }
            busy_ = true;
        }

        answer.text.clear();
        if (process_.write(request.constData(), request.size())) {
            char chunk[kChunkSize];
            for (;;) {
                const qint64 count = process_.read(chunk, kChunkSize);
                if (count <= 0) break;
                const char* end = static_cast<const char*>(std::memchr(chunk, '\0', count));
                answer.text.append(chunk, end ? end - chunk : count);
                if (end) {
                    answer.finished = true;
                    break;
                }
            }
        }

        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        if (answer.finished && !killed_) return answer;
        // Ended, killed or broken: this encoder is done with.
        process_.kill();
        running_ = false;
        answer.finished = false;
        // An encoder kept from earlier that ended while it waited (the request then finds no
        // reader, or the end at once) is replaced and asked again. One that ended in the middle
        // of its answer, or a fresh one, ended on this path: it is not sent again.
        if (killed_ || fresh || !answer.text.isEmpty()) return answer;
    }
    return answer;
}

bool MediaDescriber::startLocked() {
    if (process_.isStarted()) process_.wait();  // reaps an encoder that ended
    QStringList arguments{QStringLiteral("-describe-stdin")};
    if (measure_) arguments << QStringLiteral("-measure");
    if (!process_.start(program_, arguments, Process::Stream::StdOut, Process::Input::Stream))
        return false;
    running_ = true;
    ++starts_;
    return true;
}

bool MediaDescriber::prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || startLocked();
}

void MediaDescriber::suspend() {
    // Under the lock every start takes, so that a start meanwhile is held as well.
    std::lock_guard<std::mutex> lock(mutex_);
    process_.suspend();
}

void MediaDescriber::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    process_.resume();
}

void MediaDescriber::kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) {
        killed_ = true;
        process_.kill();
    }
}

}  // namespace quenlix
