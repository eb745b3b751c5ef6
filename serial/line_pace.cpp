#include "serial/line_pace.h"

#include <algorithm>

namespace {

constexpr std::int64_t kNsPerS = 1'000'000'000;
constexpr std::int64_t kBitsPerByte = 10;
// The shortest time a byte is taken to need on the line: 10 Mbaud.
constexpr std::int64_t kFastestByteNs = 1000;
// A sleep shorter than this tells too little about the line's pace.
constexpr std::int64_t kPaceSampleNs = 2'000'000;

std::int64_t byteNsToUse(const LinePace& pace, int baudRate)
{
    const std::int64_t byBaud = baudByteNs(baudRate);
    return pace.byteNs > 0 ? std::min(pace.byteNs, byBaud) : byBaud;
}

} // namespace

std::int64_t baudByteNs(int baudRate)
{
    return baudRate > 0 ? kBitsPerByte * kNsPerS / baudRate : 0;
}

std::int64_t gatherSleepNs(const LinePace& pace, int missing, int baudRate)
{
    if (missing <= 0 || baudRate <= 0)
        return 0;
    // At most one second's bytes at the baud count: the limit is below it, and the product stays small.
    const std::int64_t lineNs = std::min(missing, baudRate) * byteNsToUse(pace, baudRate);
    // A little short of the last byte, as the pace seen may be a little slow: the
    // few bytes left are waited for by the next gather or by poll, not slept past.
    const std::int64_t trusted = pace.seenNs > 0 ? PACE_TRUST_FACTOR * pace.seenNs : PACE_FIRST_LOOK_NS;
    return std::min({ lineNs - lineNs / 16, trusted, GATHER_LIMIT_NS });
}

LinePace learnPace(const LinePace& pace, int missing, int came, std::int64_t sleptNs, int baudRate)
{
    if (missing <= 0 || baudRate <= 0 || sleptNs <= 0)
        return pace;
    const std::int64_t byteNs = byteNsToUse(pace, baudRate);
    if (came >= missing)
        return { std::max(kFastestByteNs, std::min(byteNs, sleptNs / missing) / 2), std::max(pace.seenNs, sleptNs) };
    if (came > 0 && sleptNs >= kPaceSampleNs)
        return { std::clamp(sleptNs / came, kFastestByteNs, baudByteNs(baudRate)), sleptNs };
    return pace;
}
