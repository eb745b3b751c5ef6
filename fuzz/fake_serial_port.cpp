#include "fuzz/fake_serial_port.h"

#include "serial/serial_port.h"

#include <cerrno>
#include <cstring>

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
std::size_t g_position = 0;
std::string g_written;
constexpr SerialPort kFakePort = 3;

} // namespace

void fakeLineReset(const std::uint8_t* data, std::size_t size)
{
    g_data = data;
    g_size = size;
    g_position = 0;
    g_written.clear();
}

const std::string& fakeLineWritten() { return g_written; }

std::size_t fakeLineRemaining() { return g_size - g_position; }

std::string portDevicePath(int portNumber) { return "COM" + std::to_string(portNumber); }

SerialPort openPort(int, int, int) { return kFakePort; }

bool closePort(SerialPort) { return true; }

int readBytes(SerialPort port, unsigned char* buffer, int count)
{
    if (port != kFakePort) {
        errno = EBADF;
        return 0;
    }
    int n = 0;
    while (n < count && g_position < g_size)
        buffer[n++] = g_data[g_position++];
    return n;
}

// The fake line has no bursts: a few bytes at a time keep the readers' buffering in play.
int readBurst(SerialPort port, unsigned char* buffer, int capacity)
{
    return readBytes(port, buffer, capacity < 7 ? capacity : 7);
}

int writeBytes(SerialPort port, const unsigned char* buffer, int length)
{
    if (port != kFakePort) {
        errno = EBADF;
        return 0;
    }
    g_written.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return length;
}

bool discardInput(SerialPort) { return true; }

bool inputArrives(SerialPort port, int) { return port == kFakePort && g_position < g_size; }

int portReadTimeoutMs(SerialPort) { return 1; }
