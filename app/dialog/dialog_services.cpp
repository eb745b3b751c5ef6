/*
 * Turns a control's text into a 32-bit number digit by digit, reporting failure through a flag
 * beside the returned 0.
 */
#include "app/dialog/dialog_services.h"

unsigned parseDialogUnsigned(const std::u16string& text, bool* converted)
{
    *converted = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    unsigned long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        // Tested after each digit, so value stays below 43 billion and the 64-bit sum cannot wrap,
        // however long the text.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (digits == 0 || i != text.size())
        return 0;
    *converted = true;
    return static_cast<unsigned>(value);
}
