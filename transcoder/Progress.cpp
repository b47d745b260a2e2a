/*
 * Turns a conversion's running totals into a status line on stderr. Both update and finish go
 * through print, which works out the average frame rate since construction, has line format the
 * text and notes whether the line is still open. The trailing carriage return lets each line
 * overwrite the one before, until finish or closeLine adds the newline.
 */
#include "Progress.h"

#include "Console.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>

namespace quenlix {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(250);
}

// Starting last_ at start_ holds back the first update line until a full interval has passed.
Progress::Progress() : start_(std::chrono::steady_clock::now()), last_(start_) {}

std::string Progress::line(long long frames, double fps, std::int64_t bytes, double seconds) {
    // The time is rounded to tenths and printed with exactly one decimal.
    const long long tenths = std::max(0LL, std::llround(seconds * 10));
    // The bitrate uses the rounded time, so it agrees with the time printed: 2,600,000 bytes at
    // 1.26 s show 1.3 and 16000.0 kbits/s. Below 0.05 s the time rounds to 0 and the rate is given
    // as 0.
    const double shown = static_cast<double>(tenths) / 10.0;
    const double kbits = shown > 0 ? static_cast<double>(bytes) * 8.0 / 1000.0 / shown : 0.0;
    std::string text = "frame=" + std::to_string(frames);
    text += " fps=" + std::to_string(std::max(0LL, std::llround(fps)));
    text += " size=" + std::to_string(std::max<std::int64_t>(0, bytes) / 1024) + "kB";
    text += " time=" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    text += " bitrate=" + formatFixed(kbits, 1) + "kbits/s\r";
    return text;
}

void Progress::print(long long frames, std::int64_t bytes, double seconds, bool last) {
    const auto now = std::chrono::steady_clock::now();
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fps = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0;
    std::string text = line(frames, fps, bytes, seconds);
    if (last) text += '\n';
    writeToStderr(text);
    lineOpen_ = !last;
}

void Progress::update(long long frames, std::int64_t bytes, double seconds) {
    // Kept even when no line is due, so the time shown never goes backwards.
    position_ = std::max(position_, seconds);
    if (std::chrono::steady_clock::now() - last_ < kInterval) return;
    print(frames, bytes, position_, false);
}

void Progress::finish(long long frames, std::int64_t bytes, double seconds) {
    print(frames, bytes, std::max(position_, seconds), true);
}

void Progress::closeLine() {
    if (lineOpen_) writeToStderr("\n");
    lineOpen_ = false;
}

}  // namespace quenlix
