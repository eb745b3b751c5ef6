#pragma once
// SHA-256 of archived bytes, as the archive record writes it.

#include <span>
#include <string>

// The SHA-256 of bytes as 64 lower-case hex digits.
std::string sha256Hex(std::span<const unsigned char> bytes);
