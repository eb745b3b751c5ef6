/*
 * Downloads one tile with libcurl and sorts the outcome into fetched, refused or unreached.
 * fetchTile sets up a transfer and blocks until it ends; meanwhile libcurl calls takeHeader for
 * the cache headers, takeBody for the image and checkCancel to learn whether to give up. The
 * callbacks write to the same TileFetch through a Transfer on fetchTile's stack. Bytes are
 * returned only with TILE_FETCHED.
 */
#include "map/tile_fetch.h"

#include "hovi_version.h"
#include "map/tile_cache.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace {

constexpr std::size_t MAX_TILE_BYTES = 4 * 1024 * 1024;

// What the callbacks share. tooLarge lets fetchTile tell its own size limit from another write
// error.
struct Transfer {
    TileFetch* fetch;
    bool tooLarge = false;
};

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->fetch->bytes.size() + bytes > MAX_TILE_BYTES) {
        transfer->tooLarge = true;
        // Taking fewer bytes than were offered makes libcurl end the transfer with an error.
        return 0;
    }
    transfer->fetch->bytes.append(data, bytes);
    return bytes;
}

// The value of a header line, or empty when it is another header. lowerName must be lowercase and
// include the colon: "Cache-Control: max-age=60" with its line end gives "max-age=60" for
// "cache-control:".
std::string headerValue(const std::string& line, const char* lowerName)
{
    std::string name(lowerName);
    if (line.size() <= name.size())
        return {};
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return {};
    std::string value = line.substr(name.size());
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.pop_back();
    std::size_t begin = value.find_first_not_of(" \t");
    return begin == std::string::npos ? std::string() : value.substr(begin);
}

// libcurl calls this once for each header line, the status line included, and data has no
// terminating zero, so the length must be used.
std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* fetch = static_cast<Transfer*>(user)->fetch;
    std::string line(data, size * count);
    // Each response begins with a status line, so values from an earlier response are dropped here
    // and those of the last one remain.
    if (line.starts_with("HTTP/")) {
        // A redirect's headers are not the tile's.
        fetch->maxAgeSeconds = -1;
        fetch->expiresUtc = -1;
    }
    if (std::string value = headerValue(line, "cache-control:"); !value.empty())
        fetch->maxAgeSeconds = cacheControlMaxAge(value);
    if (std::string value = headerValue(line, "expires:"); !value.empty()) {
        time_t when = curl_getdate(value.c_str(), nullptr);
        // curl_getdate gives -1 for text that is no date, such as "0", which some servers send as
        // Expires.
        fetch->expiresUtc = when < 0 ? -1 : static_cast<std::int64_t>(when);
    }
    return size * count;
}

// A non-zero answer ends the transfer: libcurl asks this at least once a second.
int checkCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

} // namespace

std::string tileUserAgent()
{
    return std::string("hovi/") + HOVI_VERSION + " (GPS logger download program; map of its tracks)";
}

TileFetch fetchTile(const std::string& address, int timeoutMs, const std::atomic<bool>* cancel)
{
    static std::once_flag initialised;
    // Tiles are fetched from several server threads at once, while libcurl's global set-up should
    // run once, before the first handle.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    TileFetch fetch;
    CURL* curl = curl_easy_init();
    if (!curl) {
        fetch.error = "libcurl could not start a transfer";
        return fetch;
    }
    Transfer transfer { &fetch };
    std::string agent = tileUserAgent();
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // Set for redirects as well, so a server cannot send the transfer on to another scheme such as
    // file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Limits the whole transfer, redirects included, not each step of it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // Without this libcurl may use signals for time-outs, which does not work in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
        // The option takes a plain void pointer, hence the const_cast; checkCancel only reads the
        // flag.
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        // libcurl does not call the progress function unless NOPROGRESS is turned off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetch.httpStatus);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        // A cancelled or oversized transfer also ends here, with any part already received thrown
        // away.
        fetch.status = TILE_UNREACHED;
        // libcurl does not fill errorText for each failure; the general text for the code stands
        // in when it is empty.
        fetch.error = transfer.tooLarge ? "the tile is larger than 4 MiB"
                                        : (*errorText ? errorText : curl_easy_strerror(code));
        fetch.bytes.clear();
    } else if (fetch.httpStatus != 200 || fetch.bytes.empty()) {
        fetch.status = TILE_REFUSED;
        fetch.bytes.clear();
    } else {
        fetch.status = TILE_FETCHED;
    }
    return fetch;
}
