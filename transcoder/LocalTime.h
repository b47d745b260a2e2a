#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlix {

// Turns a local date-time "yyyy-mm-dd hh:mm:ss" into the UTC form that media containers keep as
// their creation time, "yyyy-mm-ddThh:mm:ss.000000Z". The local time zone is the system's
// (/etc/localtime, or TZ when the environment has it). Returns nothing for a malformed or
// impossible date-time.
std::optional<std::string> localTimeToUtcIso(std::string_view localText);

}  // namespace quenlix
