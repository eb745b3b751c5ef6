#pragma once
// Dialog texts are wide (UTF-16); files and the serial protocol are narrow.

#include <string>
#include <string_view>

// Each narrow character to its wide counterpart (bytes taken as Latin-1, so
// a byte from the line never becomes an invalid character).
std::u16string widen(std::string_view narrow);
// UTF-16 to UTF-8, for logs and the driver's event lines; lone surrogates become U+FFFD.
std::string toUtf8(std::u16string_view wide);
// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string fromUtf8(std::string_view utf8);
