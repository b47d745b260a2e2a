#pragma once

#include <QByteArray>

#include <cstdint>

namespace quenlix {

// Reads the encoder's progress output while it converts, as the description parser reads its
// description of a file: one chunk of the error stream at a time.
namespace ProgressLineParser {

// Reads the encoder position of one chunk of its progress output (text up to the first NUL).
// Returns false when the chunk has no "time=" marker or no value after it; else sets `tenths` to
// the position in tenths of a second. Only the first marker of a chunk counts.
bool ParseTenths(const QByteArray& chunk, std::int64_t& tenths);

}  // namespace ProgressLineParser

}  // namespace quenlix
