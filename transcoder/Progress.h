#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quenlix {

// The progress lines of a conversion, at most about four a second and a final one:
//   frame=<n> fps=<n> size=<n>kB time=<s.t> bitrate=<x>kbits/s\r
// Each line goes out in one write. Only these lines carry "time=".
class Progress {
public:
    Progress();

    // Reports the position reached in the output (seconds from its start), when a quarter of a
    // second has passed since the last line.
    void update(long long frames, std::int64_t bytes, double seconds);
    // The last line, with the output's whole duration.
    void finish(long long frames, std::int64_t bytes, double seconds);

    // Ends a progress line that is still open, so that a message after it stands on its own line.
    void closeLine();

    static std::string line(long long frames, double fps, std::int64_t bytes, double seconds);

private:
    void print(long long frames, std::int64_t bytes, double seconds, bool last);

    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
    double position_ = 0;
    bool lineOpen_ = false;
};

}  // namespace quenlix
