/*
 * Encodes untrusted text and raw bytes for the places in a page where they may stand. htmlText and
 * scriptString walk their input one UTF-8 sequence at a time with utf8Length, which decides
 * whether bytes are copied, escaped or replaced. The other functions go byte by byte and do not
 * check the encoding. No state is kept between calls.
 */
#include "output/page_text.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    // char may be signed, and the comparisons below need values from 0 to 255.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    // Continuation bytes (0x80 to 0xBF) cannot lead, and 0xC0 and 0xC1 could only start overlong
    // forms, so all of them get 0. A lead byte of 0xE2 asks for three bytes.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    // The length is tested against the end of the text before any following byte is read.
    if (length == 0 || b > 0xF4 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    unsigned char second = byte(i + 1);
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) || (b == 0xF0 && second < 0x90)
        || (b == 0xF4 && second >= 0x90))
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    return length;
}

const char* HEX = "0123456789abcdef";

void appendUnicodeEscape(std::string* out, unsigned code)
{
    *out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        *out += HEX[(code >> shift) & 0xF];
}

} // namespace

std::string htmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right after a broken one is kept.
            ++i;
            continue;
        }
        // The first byte is enough to choose: in a longer sequence it is 0xC2 or more and matches
        // none of these cases.
        switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string scriptString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8Length(text, i);
        if (length == 0) {
            appendUnicodeEscape(&out, 0xFFFD);
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9, so they differ only in the third.
        if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            appendUnicodeEscape(&out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7F) {
            appendUnicodeEscape(&out, c);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string inlineElementText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // The backslash goes in after the < and the slash follows on the next turn. In a
        // JavaScript string \/ means the same as /.
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/')
            out += '\\';
    }
    return out;
}

std::string base64Text(std::string_view bytes)
{
    static const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, read out as four groups of six; missing bytes count as zero
        // bits and their digits become =. The single byte M (0x4D) gives TQ==, and Ma gives TWE=.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? ALPHABET[n & 63] : '=';
    }
    return out;
}

std::string fileAddress(std::string_view absolutePath)
{
    std::string out = "file://";
    for (char ch : absolutePath) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Slashes stay, so the path keeps its parts; a space becomes %20, and a character of
        // several bytes is encoded byte by byte.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'
            || c == '.' || c == '_' || c == '~' || c == '-';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}
