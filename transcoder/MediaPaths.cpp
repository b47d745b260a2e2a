#include "MediaPaths.h"

#include <unistd.h>
#include <climits>
#include <vector>

namespace quenlix {

std::optional<std::string> absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buffer(PATH_MAX + 1);
    if (!::getcwd(buffer.data(), buffer.size())) return std::nullopt;
    std::string folder(buffer.data());
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + path;
}

std::optional<std::string> localFileUrl(const std::string& path) {
    const auto absolute = absolutePath(path);
    if (!absolute) return std::nullopt;
    return "file:" + *absolute;
}

}  // namespace quenlix
