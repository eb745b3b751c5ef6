/*
 * Runs the printf family under a per-thread switch to the "C" locale. Each of the three variadic
 * formatters holds a scope object that puts the caller's locale back on return, so other threads
 * are not affected. The two count helpers go through formatC and need no scope of their own.
 */
#include "platform/c_format.h"

#include <clocale>
#include <locale.h>

namespace {

// Switches the calling thread to the "C" locale for one formatting call.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t previous_;
};

} // namespace

std::string formatC(const char* format, ...)
{
    CLocaleScope scope;
    char small[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0)
        return std::string();
    // The length leaves out the closing zero: 255 characters still fit, 256 need the second pass.
    if (static_cast<std::size_t>(length) < sizeof small)
        return std::string(small, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

int snprintfC(char* buffer, std::size_t size, const char* format, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int fprintfC(std::FILE* file, const char* format, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    int length = std::vfprintf(file, format, args);
    va_end(args);
    return length;
}

std::string groupedCount(long long count)
{
    std::string digits = formatC("%lld", count);
    std::size_t first = digits[0] == '-' ? 1 : 0;
    std::string grouped = digits.substr(0, first);
    for (std::size_t i = first; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in 1234567 before the 2 (6 left)
        // and the 5 (3 left). i > first keeps 123456 from starting with one.
        if (i > first && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string pluralCount(long long count, const char* one, const char* many)
{
    return formatC("%lld %s", count, count == 1 ? one : many);
}
