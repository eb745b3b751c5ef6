#pragma once
// Text from files, photos and settings made safe for a web page: as HTML
// text, and as a string inside the page's script data. Neither can end the
// element it stands in nor start markup or script.

#include <string>
#include <string_view>

// text with & < > " ' as character references; bytes that are no UTF-8 as
// U+FFFD.
std::string htmlText(std::string_view text);

// text as a JSON string literal (with its quotes) that may stand inside a
// <script> element: besides JSON's own escapes, < > & ' and the line
// separators U+2028 and U+2029 are written as \u escapes, and bytes that are
// no UTF-8 as U+FFFD.
std::string scriptString(std::string_view text);

// Script or style text to inline in a page: every "</" written as "<\/", so
// that no "</script" or "</style" in it ends its element early.
std::string inlineElementText(std::string_view text);

// bytes in base64 (RFC 4648, with padding), for data: addresses.
std::string base64Text(std::string_view bytes);

// An absolute path as a file: address, every byte outside [A-Za-z0-9/._~-]
// percent-encoded.
std::string fileAddress(std::string_view absolutePath);
