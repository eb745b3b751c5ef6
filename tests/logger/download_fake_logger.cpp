/*
 * Plays the logger's end of a pseudo-terminal for code that downloads from it. The constructor
 * opens both sides and starts a thread, which cuts the incoming bytes into lines, records each
 * command and answers it from the setup. Block commands go through a fault plan keyed by attempt.
 * stop() ends the thread and hands back the commands; the destructor calls it before either side
 * is closed. One mutex guards the commands and the two end flags, which both threads use; setup
 * and attempt count are read by the serving thread alone once it runs.
 */
#include "serial/port_open.h"
#include "tests/logger/download_fake_logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int FAKE_COM = 11;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended. 0x41 and 0x42 give
// 0x03; an empty block gives 0.
int xorOf(const std::string& bytes)
{
    unsigned value = 0;
    for (unsigned char byte : bytes)
        value ^= byte;
    return static_cast<int>(value);
}

std::string hexByte(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

} // namespace

DownloadFakeLogger::DownloadFakeLogger(const FakeLoggerSetup& setup, int readTimeoutMs) : setup_(setup)
{
    if (!link_.open(dir_.path(), FAKE_COM))
        return;
    // By its path: two fake loggers of two threads must not share a port folder setting.
    port_ = openPortAtPath(dir_.file("COM" + std::to_string(FAKE_COM)), 57600, readTimeoutMs);
    if (!port_.isOpen())
        return;
    link_.setNonBlocking();
    // Comes last: the thread uses the link and the setup at once. After an early return above
    // there is no thread, and ok() is false.
    thread_ = std::thread([this] { serve(); });
}

DownloadFakeLogger::~DownloadFakeLogger()
{
    stop();
    closePort(port_);
    link_.hangUp();
}

std::vector<std::string> DownloadFakeLogger::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    // The lock is released before the join, because serve() takes it in every round and could not
    // finish otherwise. The joinable test allows a second call.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
}

std::vector<int> DownloadFakeLogger::blockAddresses()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int> addresses;
    const std::string prefix = "@AL,05,03,";
    for (const std::string& command : commands_)
        if (command.compare(0, prefix.size(), prefix) == 0)
            addresses.push_back(std::atoi(command.c_str() + prefix.size()));
    return addresses;
}

void DownloadFakeLogger::serve()
{
    // Outlives a single read, so a command that arrives in pieces is completed by later ones.
    std::string pending;
    for (;;) {
        bool stopping;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (hungUp_)
                return;
            stopping = stopping_;
        }
        // When stopping, the lines still on their way are recorded, not answered.
        if (!link_.readSome(&pending, 20, 512)) {
            if (stopping)
                return;
            continue;
        }
        std::string command;
        while (takeLine(&pending, &command)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                commands_.push_back(command);
            }
            if (!stopping)
                answer(command);
            std::lock_guard<std::mutex> guard(lock_);
            if (hungUp_)
                return;
        }
    }
}

void DownloadFakeLogger::answer(const std::string& command)
{
    // Matches the whole command line and is sent as it stands, so the text must bring its own line
    // end. An overridden block command does not count as an attempt.
    auto override = setup_.replyOverrides.find(command);
    if (override != setup_.replyOverrides.end()) {
        sendRaw(override->second);
        return;
    }
    if (command == "@AL") {
        sendLine("@AL,WBT201");
        sendLine(setup_.loginAccepted ? "@AL,LoginOK" : "@AL,LoginNO");
    } else if (command == "@AL,05,01") {
        sendLine(command + "," + std::to_string(setup_.readStart));
    } else if (command == "@AL,05,02") {
        sendLine(command + "," + std::to_string(setup_.writePos));
    } else if (command == "@AL,05,09") {
        sendLine(command + "," + std::to_string(setup_.memStart));
    } else if (command == "@AL,05,10") {
        sendLine(command + "," + std::to_string(setup_.memEnd));
    } else if (command.compare(0, 10, "@AL,05,03,") == 0) {
        answerBlock(std::atoi(command.c_str() + 10));
    } else if (command == "@AL,02,01") {
        sendLine("@AL,02,01,OK");
    }
}

void DownloadFakeLogger::answerBlock(int address)
{
    // Counts retries too: a fault planned for attempt 2 hits the second request, whatever its
    // address, and the retry is attempt 3.
    ++attempts_;
    BlockFault fault = BlockFault::None;
    auto planned = setup_.faults.find(attempts_);
    if (planned != setup_.faults.end())
        fault = planned->second;

    std::string block = setup_.blockAt ? setup_.blockAt(address) : std::string();
    // Taken before a fault may change the block, so that Corrupt sends a checksum that no longer
    // fits.
    int checksum = xorOf(block);
    int echo = address;
    std::string checksumPrefix = "@AL,CS,";
    std::size_t half = block.size() / 2;
    switch (fault) {
    case BlockFault::None:
        break;
    case BlockFault::Short:
        sendRaw(block.substr(0, half));
        return;
    case BlockFault::LateRemains:
        sendRaw(block.substr(0, half));
        pause(setup_.lateRemainsGapMs);
        sendRaw(block.substr(half));
        sendLine(checksumPrefix + hexByte(checksum));
        sendLine("@AL,05,03," + std::to_string(echo));
        return;
    case BlockFault::Corrupt:
        // XOR with a value other than 0 is sure to change the byte; in a block of 4096 it is the
        // one at index 1365.
        if (!block.empty())
            block[block.size() / 3] = static_cast<char>(block[block.size() / 3] ^ 0x5A);
        break;
    case BlockFault::BadChecksum:
        checksum ^= 0x81;
        break;
    case BlockFault::NoCsPrefix:
        checksumPrefix = "@AL,CX,";
        break;
    case BlockFault::WrongEcho:
        echo = address + 4096;
        break;
    case BlockFault::Silent:
        return;
    case BlockFault::HangUp: {
        sendRaw(block.substr(0, half));
        // serve() reads the flag under this lock and returns once it is set, leaving further lines
        // unanswered.
        std::lock_guard<std::mutex> guard(lock_);
        link_.hangUp();
        hungUp_ = true;
        return;
    }
    }
    sendRaw(block);
    sendLine(checksumPrefix + hexByte(checksum));
    sendLine("@AL,05,03," + std::to_string(echo));
}

void DownloadFakeLogger::sendLine(const std::string& text)
{
    if (setup_.lineFeedDelayMs > 0 && setup_.lineEnd == "\r\n") {
        sendRaw(text + "\r");
        pause(setup_.lineFeedDelayMs);
        sendRaw("\n");
        return;
    }
    sendRaw(text + setup_.lineEnd);
}

void DownloadFakeLogger::sendRaw(const std::string& bytes)
{
    link_.writeAll(bytes, PtyLink::WAIT_ON);
}

std::function<std::string(int)> linearBlocks(int start, const std::string& log)
{
    // Holds its own copy of the log, so the caller's string may go. With 5000 bytes from 8192 on,
    // address 12288 yields the last 904; an address outside the log yields an empty block.
    return [start, log](int address) {
        long offset = static_cast<long>(address) - start;
        if (offset < 0 || offset >= static_cast<long>(log.size()))
            return std::string();
        return log.substr(static_cast<std::size_t>(offset), 4096);
    };
}
