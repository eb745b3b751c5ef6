#include "logger/logger_port.h"

#include "platform/monotonic_clock.h"

SerialPort openLoggerPort(int comPort, int readTimeoutMs)
{
    return openPort(comPort, BAUD_RATE, readTimeoutMs);
}

SerialPort openLoggerPortAt(const std::string& devicePath, int readTimeoutMs)
{
    return openPortAtPath(devicePath, BAUD_RATE, readTimeoutMs);
}

bool waitForNmea(SerialPort port, std::string* sentence)
{
    if (sentence)
        sentence->clear();
    const int64_t deadline = deadlineAfterMs(static_cast<int64_t>(portReadTimeoutMs(port)) * NMEA_WAIT_MAX_TIMEOUTS);
    int bytesLeft = NMEA_WAIT_MAX_BYTES;
    auto nextByte = [&](unsigned char* byte) {
        return bytesLeft-- > 0 && !deadlinePassed(deadline) && readBytes(port, byte, 1) == 1;
    };
    unsigned char byte = 0;
    do {
        if (!nextByte(&byte))
            return false;
    } while (byte != '$');
    do {
        if (sentence && sentence->size() < NMEA_SENTENCE_KEEP && byte != '\r')
            sentence->push_back(static_cast<char>(byte));
        if (!nextByte(&byte))
            return false;
    } while (byte != '\n');
    return true;
}
