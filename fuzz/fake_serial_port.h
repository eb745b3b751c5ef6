#pragma once
// A serial line made of the fuzz input: reads take its bytes in order and run
// dry at its end (as a read time-out would); writes are kept for inspection.

#include <cstddef>
#include <cstdint>
#include "serial/port_open.h"

#include <string>

// Starts a new line with data as everything the device will ever send.
void fakeLineReset(const std::uint8_t* data, std::size_t size);
// How many of the device's bytes have not been read yet.
std::size_t fakeLineRemaining();
// What the program wrote to the line since the last reset.
const std::string& fakeLineWritten();
