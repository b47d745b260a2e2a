#pragma once

#include <string>

namespace quenlix {

// Describes files one after another for a converter that keeps one encoder running, so that a
// batch costs one program start instead of one per description.
//
// Reads paths from `in`, each ended by a NUL byte (a path cannot hold one), and answers each on
// `out` with exactly the text `encoder -i PATH` writes on standard error (the description, or
// the line saying why the file cannot be opened), followed by a NUL byte (no description holds
// one). Every answer is written whole before the next path is read. Ends at the end of `in`:
// returns 0, or 1 when `out` can no longer be written. With `measure` (`-describe-stdin
// -measure`), the description of a file that can be read is followed by its measurements (see
// OutputMeasure.h): what the converter checks a finished output against its device with.
int serveDescriptions(int in, int out, bool measure = false);

// The answer for one path, as serveDescriptions() writes it (without the NUL byte).
std::string describePath(const std::string& path, bool measure = false);

}  // namespace quenlix
