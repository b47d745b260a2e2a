#include "OutputFile.h"

#include "Console.h"
#include "InputMedia.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <random>

namespace quenlix {

namespace {

constexpr int kBufferSize = 64 * 1024;
constexpr std::size_t kLongestName = 255;  // bytes in one file name on the usual file systems

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string notRegular(const std::string& path, mode_t mode) {
    return "The output " + pathForMessage(path) + " is " + kindOf(mode) +
           "; only a regular file can be written";
}

std::string randomTag() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string tag(6, 'x');
    for (char& c : tag) c = kLetters[pick(device)];
    return tag;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes the folder's entries to disk, so that a rename in it survives a power cut. File
// systems that cannot do that for a folder say EINVAL; nothing more can be done there.
int syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return AVERROR(errno);
    int ret = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) ret = AVERROR(errno);
    ::close(fd);
    return ret;
}

FileIdentity identityOf(const struct stat& info) {
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec};
}

}  // namespace

std::string pathForMessage(const std::string& path) {
    constexpr std::size_t kLimit = 80;
    std::string tail = path.size() > kLimit ? "..." + path.substr(path.size() - kLimit) : path;
    std::replace(tail.begin(), tail.end(), '=', '_');
    return printable(tail, kLimit + 3);
}

std::string temporaryNameFor(const std::string& destination, const std::string& tag) {
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    const std::string suffix = "." + tag + ".part";
    const std::size_t room = kLongestName - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        // Not inside a character: continuation bytes of UTF-8 are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return folder + "." + name + suffix;
}

OutputFile::~OutputFile() {
    release();
}

void OutputFile::release() {
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string OutputFile::checkPath(const std::string& path, bool overwrite) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return "Cannot use the output " + pathForMessage(path) + ": " + errorText(AVERROR(errno));
    }
    if (!S_ISREG(info.st_mode)) return notRegular(path, info.st_mode);
    if (!overwrite) return "The output file already exists; use -y to replace it";
    return {};
}

OutputPlacement OutputPlacement::of(const EncoderOptions& options) {
    OutputPlacement placement;
    placement.overwrite = options.overwrite;
    placement.replacing = options.replacing;
    placement.replaceable = options.replaceable;
    placement.tag = options.partTag;
    return placement;
}

bool OutputFile::mayReplace(const struct stat& entry) const {
    if (!placement_.overwrite) return false;
    switch (placement_.replacing) {
        case Replacing::Any:
            return true;
        case Replacing::Nothing:
            return false;
        case Replacing::OnlyThat:
            return identityOf(entry) == placement_.replaceable;
    }
    return false;
}

std::string OutputFile::open(const std::string& path, const OutputPlacement& placement) {
    placement_ = placement;
    destination_ = path;
    // What a link at the destination points to decides whether the destination can be written
    // at all (a link to a device is refused like the device); the link itself is what a complete
    // output would replace.
    struct stat existing {};
    const bool exists = ::stat(destination_.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return notRegular(path, existing.st_mode);
        if (!placement_.overwrite) return "The output file already exists; use -y to replace it";
    }
    struct stat entry {};
    const bool replacing = ::lstat(destination_.c_str(), &entry) == 0 && mayReplace(entry);
    // A file its owner made read-only is not replaced behind their back.
    if (replacing && S_ISREG(entry.st_mode) && ::access(destination_.c_str(), W_OK) != 0)
        return "Cannot replace the output: " + errorText(AVERROR(errno));

    // Open for reading too: a muxer may read back what it wrote (openReader()).
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
    if (!placement_.tag.empty()) {
        // The caller knows this name and removes the file if this program cannot.
        temporaryPath_ = temporaryNameFor(destination_, placement_.tag);
        fd_ = ::open(temporaryPath_.c_str(), kFlags, 0666);
        if (fd_ < 0) return "Cannot create the output: " + errorText(AVERROR(errno));
    }
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporaryPath_ = temporaryNameFor(destination_, randomTag());
        fd_ = ::open(temporaryPath_.c_str(), kFlags, 0666);
        if (fd_ < 0 && errno != EEXIST)
            return "Cannot create the output: " + errorText(AVERROR(errno));
    }
    if (fd_ < 0) return "Cannot create the output: " + errorText(AVERROR(EEXIST));

    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        release();
        ::unlink(temporaryPath_.c_str());
        return "Cannot create the output: " + errorText(AVERROR(error));
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    ours_ = true;
    if (replacing && S_ISREG(entry.st_mode)) {
        // The replacement keeps the owner, where this user may give it, and the permissions of
        // the file it replaces (in that order: a change of owner clears some permission bits).
        // A link replaced by the output passes nothing on: the output is a new file.
        if ((entry.st_uid != info.st_uid || entry.st_gid != info.st_gid) &&
            ::fchown(fd_, entry.st_uid, entry.st_gid) != 0) {
            // Not allowed: the new file belongs to the user who runs the conversion.
        }
        ::fchmod(fd_, entry.st_mode & 0777);
    }

    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer)
        io_ = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &OutputFile::writeCallback,
                                 &OutputFile::seekCallback);
    if (!io_) {
        av_free(buffer);
        return "Out of memory";
    }
    return {};
}

int OutputFile::writeCallback(void* opaque, WriteData data, int size) {
    auto* self = static_cast<OutputFile*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t written = ::write(self->fd_, data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        data += written;
        left -= static_cast<int>(written);
    }
    return size;
}

int64_t OutputFile::seekCallback(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<OutputFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        if (::fstat(self->fd_, &info) != 0) return AVERROR(errno);
        return info.st_size;
    }
    const off_t position = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

namespace {

// A reader over the output file: its own position, the file's descriptor shared with the writer
// (pread() leaves the writer's position alone).
struct Reader {
    int fd = -1;
    int64_t position = 0;
};

}  // namespace

AVIOContext* OutputFile::openReader() {
    if (fd_ < 0) return nullptr;
    auto* reader = new (std::nothrow) Reader{fd_, 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* io = reader && buffer ? avio_alloc_context(buffer, kBufferSize, 0, reader,
                                                            &OutputFile::readCallback, nullptr,
                                                            &OutputFile::readSeekCallback)
                                       : nullptr;
    if (!io) {
        av_free(buffer);
        delete reader;
    }
    return io;
}

void OutputFile::closeReader(AVIOContext* reader) {
    if (!reader) return;
    delete static_cast<Reader*>(reader->opaque);
    av_freep(&reader->buffer);
    avio_context_free(&reader);
}

int OutputFile::readCallback(void* opaque, uint8_t* data, int size) {
    auto* reader = static_cast<Reader*>(opaque);
    for (;;) {
        const ssize_t got = ::pread(reader->fd, data, static_cast<std::size_t>(size),
                                    static_cast<off_t>(reader->position));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        reader->position += got;
        return static_cast<int>(got);
    }
}

int64_t OutputFile::readSeekCallback(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<Reader*>(opaque);
    struct stat info {};
    if (::fstat(reader->fd, &info) != 0) return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return info.st_size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += reader->position;
            break;
        case SEEK_END:
            offset += info.st_size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    reader->position = offset;
    return offset;
}

int OutputFile::close() {
    int ret = 0;
    if (io_) {
        avio_flush(io_);
        ret = io_->error;
    }
    if (fd_ >= 0) {
        // On disk before it takes the destination's place: a power cut must not leave an empty
        // or partial file where the old one stood.
        if (::fsync(fd_) != 0 && ret == 0 && errno != EINVAL) ret = AVERROR(errno);
        if (::close(fd_) != 0 && ret == 0) ret = AVERROR(errno);
    }
    fd_ = -1;
    release();
    return ret;
}

std::string OutputFile::commit() {
    if (!ours_) return "Cannot finish the output: it was not written";
    bool taken = false;
    bool placed = false;
    struct stat entry {};
    if (::lstat(destination_.c_str(), &entry) == 0) {
        if (!mayReplace(entry)) {
            taken = true;
        } else {
            // Whatever stands there must be a regular file, or a link to one, to be replaced.
            struct stat target {};
            if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
                return notRegular(destination_, entry.st_mode);
            if (S_ISLNK(entry.st_mode) && ::stat(destination_.c_str(), &target) == 0 &&
                !S_ISREG(target.st_mode))
                return notRegular(destination_, target.st_mode);
            // The name's entry is replaced: a link goes, the file it pointed to stays as it was.
            if (::rename(temporaryPath_.c_str(), destination_.c_str()) != 0)
                return "Cannot put the output in place: " + errorText(AVERROR(errno));
            placed = true;
        }
    } else if (errno != ENOENT) {
        return "Cannot put the output in place: " + errorText(AVERROR(errno));
    }
    if (!taken && !placed) {
        // The name is free, or may be taken only while free: a file created there during the
        // conversion, or in the moment since it was looked at, is not replaced.
        int moved = ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, destination_.c_str(),
                                RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename: a hard link fails as well when the
            // name is taken.
            moved = ::link(temporaryPath_.c_str(), destination_.c_str());
            if (moved == 0) ::unlink(temporaryPath_.c_str());
        }
        if (moved != 0 && errno != EEXIST)
            return "Cannot put the output in place: " + errorText(AVERROR(errno));
        taken = moved != 0;
    }
    if (taken) {
        nameTaken_ = true;
        if (!placement_.tag.empty()) {
            // The caller that chose the tag gives the output another name.
            ours_ = false;
            keptForCaller_ = true;
            return "The output's name was taken meanwhile; the complete output is kept under its "
                   "temporary name";
        }
        if (placement_.overwrite)
            return "The output's name was taken meanwhile by another file, which is not replaced";
        return "The output file already exists; use -y to replace it";
    }
    ours_ = false;
    if (const int ret = syncFolder(folderOf(destination_)); ret < 0)
        return "Cannot write the output's folder to disk: " + errorText(ret);
    return {};
}

void OutputFile::remove() {
    release();
    if (!ours_) return;
    ours_ = false;
    // Only while the path still names the file this run wrote: one put there meanwhile stays.
    struct stat info {};
    if (::lstat(temporaryPath_.c_str(), &info) == 0 && info.st_dev == device_ &&
        info.st_ino == inode_)
        ::unlink(temporaryPath_.c_str());
}

}  // namespace quenlix
