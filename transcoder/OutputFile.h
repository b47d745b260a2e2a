#pragma once

#include <sys/types.h>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavformat/version.h>
}

namespace quenlix {

// The output file, opened by this program itself so that it knows exactly what it created: only a
// file this run created, or replaced by emptying it, is ever removed again, and only while the
// path still names that file. Anything but a regular file (a device, a pipe, a socket) is refused
// before it is opened for writing, so that nothing blocks on a pipe or unlinks a device node.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether `path` may be written: a regular file or nothing yet. Empty on success, else one
    // message line naming the path.
    static std::string checkPath(const std::string& path, bool overwrite);

    // Creates the file, or with `overwrite` empties the existing one. Empty on success, else one
    // message line.
    std::string open(const std::string& path, bool overwrite);

    // The stream the muxer writes to; nullptr before open().
    AVIOContext* io() const { return io_; }

    // Flushes and closes the file; 0 or an FFmpeg error code.
    int close();

    // Closes the file and removes it, if this run created or replaced it.
    void remove();

private:
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WriteData = const uint8_t*;
#else
    using WriteData = uint8_t*;
#endif
    static int writeCallback(void* opaque, WriteData data, int size);
    static int64_t seekCallback(void* opaque, int64_t offset, int whence);
    void release();

    std::string path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool ours_ = false;  // created or emptied by this run
    AVIOContext* io_ = nullptr;
};

// A path for a message line: control characters, commas and the markers' "=" replaced, at most
// the last 80 characters.
std::string pathForMessage(const std::string& path);

}  // namespace quenlix
