#include "OutputBounds.h"

#include "InputLength.h"

#include <algorithm>

namespace quenlix {

namespace {

// Encoders keep to the rate asked for on average; grainy pictures at a low rate take up to four
// times as much, and a header and the index add to a short file.
constexpr double kRateFactor = 8;
constexpr int64_t kSizeAllowance = 8LL << 20;

}  // namespace

OutputBounds::OutputBounds(double heldSeconds, double kbps)
    : held_(std::max(0.0, heldSeconds)), kbps_(std::max(0.0, kbps)) {}

double OutputBounds::timeLimit(double joined) const {
    if (held_ <= 0) return 0;
    const double length = held_ + std::max(0.0, joined);
    return length + std::max(0.1 * length, 30.0);
}

int64_t OutputBounds::sizeLimit(double joined) const {
    const double seconds = timeLimit(joined);
    if (seconds <= 0 || kbps_ <= 0) return 0;
    return static_cast<int64_t>(kRateFactor * kbps_ * 1000.0 / 8.0 * seconds) + kSizeAllowance;
}

std::string OutputBounds::checkFrame(double start, double previousEnd, double joined) const {
    if (const double limit = timeLimit(joined); limit > 0) return start > limit ? kGrewBeyond : "";
    return start - std::max(0.0, previousEnd) >= kDamagedJumpSeconds ? kJumped : "";
}

std::string OutputBounds::checkOutput(double seconds, int64_t bytes, double joined) const {
    const double limit = timeLimit(joined);
    const int64_t size = sizeLimit(joined);
    return (limit > 0 && seconds > limit) || (size > 0 && bytes > size) ? kGrewBeyond : "";
}

}  // namespace quenlix
