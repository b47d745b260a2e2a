#pragma once

#include "Options.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavformat/version.h>
}

namespace quenlix {

// The exit status of a conversion whose output is complete but whose name was taken, where the
// other file could not be replaced (-replaces) and a caller that named the temporary file
// (-part-tag) was left to put it in place: the output stays whole under its temporary name.
inline constexpr int kExitOutputNameTaken = 3;

// How the output takes its place at the destination.
struct OutputPlacement {
    bool overwrite = false;                // -y: a file at the destination may be replaced...
    Replacing replacing = Replacing::Any;  // ...by this rule
    FileIdentity replaceable;              // the one file, with Replacing::OnlyThat
    // The temporary name's tag, chosen by the caller; empty: a random one. A caller that names
    // the temporary file is told, rather than the file removed, when the name was taken.
    std::string tag;

    static OutputPlacement of(const EncoderOptions& options);
};

// The output file. It is written under a hidden temporary name in the destination's folder
// (".<name>.XXXXXX.part", so on the same file system) and only put at the destination by
// commit(), after the whole output was written and flushed to disk: until then a file that stood
// at the destination is untouched, and a conversion that fails, is stopped or killed never leaves
// a partial file under the final name. Only the temporary file this run created is ever removed,
// and only while its path still names it. Anything but a regular file at the destination (a
// device, a pipe, a socket, a link to one of those) is refused, before any work and again when
// the file is put in place. A link at the destination is a name like any other: replacing it
// puts the new file in the link's place, and the file it pointed to is never touched.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether `path` may be written: a regular file or nothing yet. Empty on success, else one
    // message line naming the path.
    static std::string checkPath(const std::string& path, bool overwrite);

    // Creates the temporary file beside `path`. Empty on success, else one message line.
    std::string open(const std::string& path, const OutputPlacement& placement);

    // The stream the muxer writes to; nullptr before open().
    AVIOContext* io() const { return io_; }

    // A stream that reads the output as written so far, from its start, for a muxer that reads
    // its file back (the MP4 muxer, to put its index first); nullptr before open() or when out
    // of memory. It is the caller's to free with closeReader(), before close().
    AVIOContext* openReader();
    static void closeReader(AVIOContext* reader);

    // The temporary file's path; empty before open().
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Flushes the file, writes it to disk and closes it; 0 or an FFmpeg error code.
    int close();

    // Puts the closed file at the destination: renames it over the file there where the
    // placement allows replacing that file (its identity checked at that moment), otherwise to
    // the name only while it is free (a file put there meanwhile stays and the output is
    // refused), then writes the folder to disk. Empty on success, else one message line; the
    // temporary file is still there to remove() after a failure, unless keptForCaller().
    std::string commit();

    // From now on the output takes only a free name, whatever the placement allowed: an output
    // that is not the whole of its source never takes the place of a file.
    void replaceNothing() { placement_.replacing = Replacing::Nothing; }

    // commit() found the name taken (or a file there it may not replace).
    bool nameTaken() const { return nameTaken_; }
    // commit() found the name taken and left the complete output under its temporary name for
    // the caller that chose its tag: remove() leaves it alone.
    bool keptForCaller() const { return keptForCaller_; }

    // Closes the temporary file and removes it, if this run created it and it was not put at
    // the destination.
    void remove();

private:
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WriteData = const uint8_t*;
#else
    using WriteData = uint8_t*;
#endif
    static int writeCallback(void* opaque, WriteData data, int size);
    static int64_t seekCallback(void* opaque, int64_t offset, int whence);
    static int readCallback(void* opaque, uint8_t* data, int size);
    static int64_t readSeekCallback(void* opaque, int64_t offset, int whence);
    void release();
    // Whether the file `entry` describes (lstat() of the destination) may be replaced.
    bool mayReplace(const struct stat& entry) const;

    std::string destination_;    // the name to put the output at
    std::string temporaryPath_;  // where the output is written until commit()
    OutputPlacement placement_;
    bool nameTaken_ = false;
    bool keptForCaller_ = false;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool ours_ = false;  // the temporary file exists and was created by this run
    AVIOContext* io_ = nullptr;
};

// The hidden temporary name beside `destination` for a run: ".<name>.<tag>.part" in the same
// folder, the name shortened (never inside a UTF-8 sequence) so that the whole stays within 255
// bytes.
std::string temporaryNameFor(const std::string& destination, const std::string& tag);

// A path for a message line: control characters, commas and the markers' "=" replaced, at most
// the last 80 characters.
std::string pathForMessage(const std::string& path);

}  // namespace quenlix
