#include "Console.h"

#include <unistd.h>
#include <cerrno>

namespace quenlix {

void writeToStderr(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // Nobody is reading any more; the work goes on regardless.
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void printLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeToStderr(text);
}

std::string printable(std::string_view text, std::size_t maxLength) {
    std::string result;
    for (char c : text) {
        if (result.size() >= maxLength) {
            result += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        result += (u < 0x20 || u == 0x7f || c == ',') ? '_' : c;
    }
    return result;
}

}  // namespace quenlix
