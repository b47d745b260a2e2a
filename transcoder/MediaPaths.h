#pragma once

#include <optional>
#include <string>

namespace quenlix {

// The URL that opens `path` as a plain local file and nothing else: "file:" and the absolute
// path. A name such as "http://x", "concat:a|b" or "-clip.mp4" is then just a name in the current
// folder. Returns nothing when the current folder cannot be found.
std::optional<std::string> localFileUrl(const std::string& path);

// The absolute form of `path` (the current folder put before a relative one).
std::optional<std::string> absolutePath(const std::string& path);

// Options for opening media: only the "file" protocol may be used, also for anything a demuxer
// or muxer opens on its own.
inline constexpr const char* kProtocolWhitelist = "file";

}  // namespace quenlix
