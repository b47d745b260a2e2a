#include "OutputFile.h"

#include "Console.h"
#include "InputMedia.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace quenlix {

namespace {

constexpr int kBufferSize = 64 * 1024;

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

}  // namespace

std::string pathForMessage(const std::string& path) {
    constexpr std::size_t kLimit = 80;
    std::string tail = path.size() > kLimit ? "..." + path.substr(path.size() - kLimit) : path;
    std::replace(tail.begin(), tail.end(), '=', '_');
    return printable(tail, kLimit + 3);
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

std::string OutputFile::open(const std::string& path, bool overwrite) {
    path_ = path;
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    // Up to two tries: a file that vanishes between the two opens is simply created.
    for (int attempt = 0; attempt < 2 && fd_ < 0; ++attempt) {
        fd_ = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) return "Cannot create the output: " + errorText(AVERROR(errno));
        if (!overwrite) return "The output file already exists; use -y to replace it";
        // Not blocking: a pipe without a reader must not hold the program, and is refused below.
        fd_ = ::open(path.c_str(), kFlags | O_NONBLOCK);
        if (fd_ < 0 && errno != ENOENT)
            return "Cannot replace the output: " + errorText(AVERROR(errno));
    }
    if (fd_ < 0) return "Cannot create the output: " + errorText(AVERROR(ENOENT));

    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        release();
        return "Cannot create the output: " + errorText(AVERROR(error));
    }
    if (!S_ISREG(info.st_mode)) {
        release();
        return notRegular(path, info.st_mode);
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (info.st_size > 0 && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        release();
        return "Cannot replace the output: " + errorText(AVERROR(error));
    }
    // From here on the file holds nothing but what this run writes.
    ours_ = true;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);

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

int OutputFile::close() {
    int ret = 0;
    if (io_) {
        avio_flush(io_);
        ret = io_->error;
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && ret == 0) ret = AVERROR(errno);
    fd_ = -1;
    release();
    return ret;
}

void OutputFile::remove() {
    release();
    if (!ours_) return;
    ours_ = false;
    // Only while the path still names the file this run wrote: one put there meanwhile stays.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(path_.c_str());
}

}  // namespace quenlix
