#include "DescriptionService.h"

#include "Description.h"
#include "InputMedia.h"
#include "OutputMeasure.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace quenlix {

namespace {

// Longer requests are not paths (PATH_MAX is 4096); they are answered with an error and skipped
// up to their end, so one bad request cannot grow the buffer without bound.
constexpr std::size_t kMaxRequest = 64 * 1024;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string describePath(const std::string& path, bool measure) {
    if (path.empty()) return "The input path is empty\n";
    InputMedia media;
    if (const std::string error = media.open(path); !error.empty()) return refusalLine(error);
    std::string answer = describeMedia(media);
    if (measure && media.refusal().empty()) answer += measureMedia(media, path);
    return answer;
}

int serveDescriptions(int in, int out, bool measure) {
    std::string pending;
    bool overlong = false;  // skipping the rest of a request that was too long
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;  // the converter is done (or gone)
        const char* data = buffer;
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            const char* end = static_cast<const char*>(std::memchr(data, '\0', left));
            const std::size_t take = end ? static_cast<std::size_t>(end - data) : left;
            if (!overlong) pending.append(data, take);
            if (pending.size() > kMaxRequest) {
                pending.clear();
                overlong = true;
            }
            if (!end) break;
            std::string answer = overlong ? std::string("The input path is too long\n")
                                          : describePath(pending, measure);
            answer += '\0';
            if (!writeAll(out, answer.data(), answer.size())) return 1;
            pending.clear();
            overlong = false;
            data = end + 1;
            left -= take + 1;
        }
    }
}

}  // namespace quenlix
