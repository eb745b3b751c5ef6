/*
 * Turns a request's path and Host into a MapRequest, and makes the random token the path must
 * begin with. mapRequestOf checks the Host first, then the token, and then reads the rest as the
 * page, a tile or a photo index, with readNumber keeping numbers in range. A result stays at its
 * default MAP_NOT_FOUND until the whole path has been accepted, so an early return is a refusal.
 */
#include "map/map_request.h"

#include <cerrno>
#include <charconv>
#include <sys/random.h>

namespace {

// Compares without stopping at the first difference: how long it takes
// tells nothing of the token.
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A whole number of 1 to 7 plain digits, at most limit.
bool readNumber(std::string_view text, int limit, int* value)
{
    if (text.empty() || text.size() > 7)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // Seven digits reach 9999999 at most, so the conversion cannot overflow an int and its result
    // needs no check.
    std::from_chars(text.data(), text.data() + text.size(), *value);
    return *value <= limit;
}

MapRequest tileOf(std::string_view rest)
{
    // "z/x/y.png"
    MapRequest request;
    std::size_t slash1 = rest.find('/');
    std::size_t slash2 = slash1 == std::string_view::npos ? slash1 : rest.find('/', slash1 + 1);
    if (slash2 == std::string_view::npos || !rest.ends_with(".png"))
        return request;
    // For "3/5/2.png" the size is 9 and slash2 is 3, so y is the one character "2". An empty y is
    // turned down by readNumber.
    std::string_view y = rest.substr(slash2 + 1, rest.size() - 4 - slash2 - 1);
    int z, x, yValue;
    if (!readNumber(rest.substr(0, slash1), MAP_MAX_ZOOM, &z))
        return request;
    // Zoom z has 2^z tiles a side: at z = 3, x and y run from 0 to 7. z has to pass its own limit
    // before it is used as a shift.
    int last = (1 << z) - 1;
    if (!readNumber(rest.substr(slash1 + 1, slash2 - slash1 - 1), last, &x) || !readNumber(y, last, &yValue))
        return request;
    request.kind = MAP_TILE;
    request.z = z;
    request.x = x;
    request.y = yValue;
    return request;
}

} // namespace

MapRequest mapRequestOf(std::string_view target, std::string_view host, std::string_view token, int port,
    int photoCount)
{
    MapRequest request;
    if (!sameText(host, "127.0.0.1:" + std::to_string(port))) {
        request.kind = MAP_REFUSED_HOST;
        return request;
    }
    // The page asks for nothing with a query; a path is taken as sent, so an
    // encoded character is no name of the map.
    if (target.find_first_of("?#%\\") != std::string_view::npos || token.empty())
        return request;
    std::string prefix = "/" + std::string(token) + "/";
    if (target.size() < prefix.size() || !sameText(target.substr(0, prefix.size()), prefix))
        return request;
    std::string_view rest = target.substr(prefix.size());
    // With no photos the limit photoCount - 1 is -1, so readNumber accepts no index at all.
    int index = 0;
    if (rest.empty()) {
        request.kind = MAP_PAGE;
    } else if (rest.starts_with("tiles/")) {
        request = tileOf(rest.substr(6));
    } else if (rest.starts_with("photo/") && readNumber(rest.substr(6), photoCount - 1, &index)) {
        request.kind = MAP_PHOTO;
        request.photo = index;
    } else if (rest.starts_with("preview/") && readNumber(rest.substr(8), photoCount - 1, &index)) {
        request.kind = MAP_PREVIEW;
        request.photo = index;
    }
    return request;
}

bool newMapToken(std::string* token)
{
    unsigned char bytes[20];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for or be interrupted by a signal; the loop goes
    // on from got until all 20 are there.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    token->clear();
    for (unsigned char b : bytes) {
        *token += "0123456789abcdef"[b >> 4];
        *token += "0123456789abcdef"[b & 15];
    }
    return true;
}
