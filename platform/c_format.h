#pragma once
// printf-style formatting in the "C" locale, whatever the process locale is:
// Qt adopts the desktop's locale, and a German one would otherwise print
// 48.9388800 as 48,9388800 in our files and dialog texts.

#include <cstdarg>
#include <cstdio>
#include <string>

// Formats into a new string.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Bounded formatting into buffer of size bytes; the text is cut to fit and
// always zero-terminated (size > 0). Returns the length the full text would have.
int snprintfC(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// fprintf in the "C" locale.
int fprintfC(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A whole number with a comma between each three digits ("1,234,567"),
// whatever the locale: counts in English sentences.
std::string groupedCount(long long count);
// A count and its noun, singular for exactly one: "1 point", "0 points", "2 points".
std::string pluralCount(long long count, const char* one, const char* many);
