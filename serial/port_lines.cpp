#include "serial/port_lines.h"

#include "platform/monotonic_clock.h"

namespace {

// The next byte, within the read time-out or until the rule's byteWaitUntilNs;
// false when none came (time-out, cut or lost line). A byte at a time costs
// no system call: the port reads ahead what is waiting.
bool nextByte(SerialPort& port, const LineRule& rule, unsigned char* byte)
{
    if (rule.byteWaitUntilNs != INT64_MAX && !inputArrives(port, pollTimeoutUntil(rule.byteWaitUntilNs)))
        return false;
    return readBytes(port, byte, 1) == 1;
}

} // namespace

LineEnd readPortLine(SerialPort& port, const LineRule& rule, std::string* line)
{
    line->clear();
    if (!port.isOpen())
        return LineEnd::NoStart;
    int bytesLeft = rule.byteLimit;
    int afterStop = -1;  // bytes still allowed once keepWaiting said false
    unsigned char byte = 0;
    do {
        if (bytesLeft-- <= 0 || deadlinePassed(rule.startDeadlineNs) || !nextByte(port, rule, &byte))
            return LineEnd::NoStart;
        if (afterStop < 0 && rule.keepWaiting && !rule.keepWaiting())
            afterStop = static_cast<int>(rule.maxLength);
        if (afterStop >= 0 && afterStop-- == 0)
            return LineEnd::NoStart;
    } while (byte != static_cast<unsigned char>(rule.start));
    line->push_back(rule.start);
    for (;;) {
        if (line->size() >= rule.maxLength && !rule.readsPastFull)
            return LineEnd::Full;
        if ((rule.readsPastFull && bytesLeft-- <= 0) || !nextByte(port, rule, &byte))
            return LineEnd::Cut;
        if (byte == '\n' && rule.ending != LineEnding::Cr)
            return LineEnd::Lf;
        if (byte == '\r') {
            if (rule.ending != LineEnding::Lf)
                return LineEnd::Cr;
            continue;
        }
        if (rule.startRestarts && byte == static_cast<unsigned char>(rule.start))
            line->assign(1, rule.start);
        else if (line->size() < rule.maxLength)
            line->push_back(static_cast<char>(byte));
    }
}
