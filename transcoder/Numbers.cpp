#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace quenlix {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
    text = trimmed(text);
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::string copy(text);
    bool separatorSeen = false;
    for (char& c : copy) {
        if (c == ',' || c == '.') {
            if (separatorSeen) return std::nullopt;
            separatorSeen = true;
            c = '.';
        }
    }
    const char* begin = copy.data();
    const char* end = copy.data() + copy.size();
    if (*begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseKilobits(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) text.remove_suffix(1);
    return parseDecimal(text);
}

std::optional<Ratio> parseFrameRate(std::string_view text) {
    text = trimmed(text);
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto num = parseInteger(text.substr(0, slash));
        const auto den = parseInteger(text.substr(slash + 1));
        if (!num || !den || *num < 0 || *den <= 0 || *num > INT32_MAX || *den > INT32_MAX)
            return std::nullopt;
        const long long g = std::gcd(*num, *den);
        if (g == 0) return Ratio{0, 1};
        return Ratio{static_cast<int>(*num / g), static_cast<int>(*den / g)};
    }
    const auto value = parseDecimal(text);
    if (!value || *value < 0 || *value > 1000000) return std::nullopt;
    const double v = *value;
    if (v == 0) return Ratio{0, 1};
    const double whole = std::round(v);
    if (std::fabs(v - whole) < 1e-6) return Ratio{static_cast<int>(whole), 1};
    // NTSC-style rates: n * 1000 / 1001, written with two or three decimals.
    const double ntsc = v * 1001.0 / 1000.0;
    const double ntscWhole = std::round(ntsc);
    if (ntscWhole >= 1 && std::fabs(ntsc - ntscWhole) < 0.005)
        return Ratio{static_cast<int>(ntscWhole) * 1000, 1001};
    // Anything else: the closest ratio with a denominator that fits 16 bits.
    int bestNum = static_cast<int>(whole);
    int bestDen = 1;
    double bestError = std::fabs(v - whole);
    for (int den = 2; den <= 65535 && bestError > 1e-9; ++den) {
        const double num = std::round(v * den);
        const double error = std::fabs(v - num / den);
        if (error < bestError - 1e-12 && num <= INT32_MAX) {
            bestError = error;
            bestNum = static_cast<int>(num);
            bestDen = den;
        }
    }
    return Ratio{bestNum, bestDen};
}

std::string formatFixed(double value, int decimals) {
    char buffer[64];
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

}  // namespace quenlix
