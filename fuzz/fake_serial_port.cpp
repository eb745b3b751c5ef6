/*
 * Replaces the serial port functions with an in-memory line, so code that reads and writes a port
 * runs without a device. The line's state is global: every open port reads from the same position
 * and appends to the same written text. A reset has to come before each run, because opening or
 * closing a port leaves that state as it was.
 */
#include "fuzz/fake_serial_port.h"

#include "serial/port_open.h"
#include "serial/port_state.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <cstring>

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
std::size_t g_position = 0;
std::string g_written;

} // namespace

void fakeLineReset(const std::uint8_t* data, std::size_t size)
{
    // Only the pointer is kept, so the caller's bytes must stay valid until the last read.
    g_data = data;
    g_size = size;
    g_position = 0;
    g_written.clear();
}

const std::string& fakeLineWritten() { return g_written; }

std::size_t fakeLineRemaining() { return g_size - g_position; }

std::string portDevicePath(int portNumber) { return "COM" + std::to_string(portNumber); }

SerialPort::SerialPort() = default;
SerialPort::SerialPort(std::unique_ptr<PortState> state) : state_(std::move(state)) {}
SerialPort::SerialPort(SerialPort&& other) noexcept = default;
SerialPort& SerialPort::operator=(SerialPort&& other) noexcept = default;
SerialPort::~SerialPort() = default;

SerialPort openPort(int, int, int, PortOpenFailure*)
{
    auto state = std::make_unique<PortState>();
    state->readTimeoutMs = 1;
    return SerialPort(std::move(state));
}

bool closePort(SerialPort& port)
{
    port = SerialPort();
    return true;
}

int readBytes(SerialPort& port, unsigned char* buffer, int count)
{
    if (!port.isOpen()) {
        // Both a closed port and a line run dry return 0; only the closed port sets errno.
        errno = EBADF;
        return 0;
    }
    int n = 0;
    while (n < count && g_position < g_size)
        buffer[n++] = g_data[g_position++];
    return n;
}

int writeBytes(SerialPort& port, const unsigned char* buffer, int length)
{
    if (!port.isOpen()) {
        errno = EBADF;
        return 0;
    }
    g_written.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return length;
}

bool discardInput(SerialPort&) { return true; }

bool inputArrives(SerialPort& port, int) { return port.isOpen() && g_position < g_size; }

int portReadTimeoutMs(const SerialPort& port) { return port.isOpen() ? 1 : 0; }

bool portLineLost(const SerialPort&) { return false; }
