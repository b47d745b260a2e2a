#pragma once

#include <string>
#include <string_view>

namespace quenlix {

// Writes text to standard error in one write() call, so that a reader of the pipe never receives
// half of a line together with half of another.
void writeToStderr(std::string_view text);

// One message line on standard error. Messages never carry a path or text taken from a file:
// the converter reads this stream for markers, and a file may be named like one.
void printLine(std::string_view line);

// Makes a text safe to print inside a message line: control characters and commas are replaced and
// the length is limited.
std::string printable(std::string_view text, std::size_t maxLength = 40);

}  // namespace quenlix
