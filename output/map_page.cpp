/*
 * Builds the text of a map page by appending to one string, and saves a finished page to disk.
 * mapPageText wraps the style, the scripts and the JSON from dataJson in HTML; readLeaflet has to
 * fill the options with Leaflet's texts before that. dataJson turns tracks, waypoints and photos
 * into the data, and one Days object is passed through the tracks so that their line pieces refer
 * to a shared list of dates by index. Text values enter the JSON through scriptString, while
 * numbers and fixed words are appended as they are.
 */
#include "output/map_page.h"

#include "output/line_simplify.h"
#include "output/local_calendar.h"
#include "output/map_page_assets.h"
#include "output/page_text.h"
#include "platform/c_format.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

bool readWholeFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    *text = out.str();
    // Reading up to the end is success whether or not the end-of-file flag was set; a bad stream
    // gives false, though *text has been assigned by then.
    return in.good() || in.eof();
}

// 1e-7 degree as whole 1e-6 degree, rounded: the page divides by 1e6.
std::string micro(std::int32_t tenthMicro)
{
    // Widened first, so that negating the lowest 32-bit value cannot overflow. Halves round away
    // from zero on both sides: 15 gives 2, 14 gives 1 and -15 gives -2.
    std::int64_t v = tenthMicro;
    v = v >= 0 ? (v + 5) / 10 : -((-v + 5) / 10);
    return std::to_string(v);
}

std::string dateText(const LocalDateTime& t)
{
    return formatC("%04lld-%02d-%02d", static_cast<long long>(t.year), t.month, t.day);
}

std::string clockText(const LocalDateTime& t)
{
    return formatC("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string localText(std::int64_t utc)
{
    LocalDateTime t = localDateTimeOf(utc);
    return dateText(t) + " " + clockText(t);
}

std::string durationText(std::int64_t seconds)
{
    // A negative span is shown as 0:00:00. Hours are not wrapped into days: 3725 seconds give
    // 1:02:05 and 90000 give 25:00:00.
    if (seconds < 0)
        seconds = 0;
    return formatC("%lld:%02d:%02d", static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
        static_cast<int>(seconds % 60));
}

// One number per calendar day, equal only for the same date: 7 March 2024 gives 20240307.
long long dayKey(const LocalDateTime& t)
{
    return t.year * 10000 + t.month * 100 + t.day;
}

// The days of the page in the order met, each with its index.
struct Days {
    std::map<long long, int> index;
    std::vector<std::string> names;

    int of(const LocalDateTime& t)
    {
        // The candidate index is the size of names before the push, so an index is also the day's
        // position in names. For a day already known emplace changes nothing and at points to the
        // old entry, so tracks that share a date share its index.
        auto [at, added] = index.emplace(dayKey(t), static_cast<int>(names.size()));
        if (added)
            names.push_back(dateText(t));
        return at->second;
    }
};

// A track's line as pieces of one local day each; a piece begins at the
// last point of the one before, so that the line stays whole.
void appendLines(const MapTrack& track, double tolerance, Days* days, std::string* out)
{
    // The track must have at least one point, as points[0] is read without a test.
    const std::vector<MapPoint>& points = track.points;
    *out += "\"lines\":[";
    std::size_t begin = 0;
    int day = days->of(localDateTimeOf(points[0].utcSeconds));
    bool firstPiece = true;
    // Writes the points from begin up to but not including end as one piece. It captures begin by
    // reference, so the caller must move begin only after the call.
    auto piece = [&](std::size_t end, int pieceDay) {
        std::span<const MapPoint> line(points.data() + begin, end - begin);
        std::vector<int> kept = simplifiedLine(line, tolerance);
        *out += firstPiece ? "{" : ",{";
        firstPiece = false;
        *out += "\"day\":" + std::to_string(pieceDay) + ",\"ll\":[";
        // The kept indices count from the start of the piece, not of the track, hence line[...]
        // and not points[...]. Latitudes and longitudes alternate in one flat array.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const MapPoint& p = line[kept[k]];
            *out += (k ? "," : "") + micro(p.latitude) + "," + micro(p.longitude);
        }
        *out += "]}";
    };
    long long currentKey = dayKey(localDateTimeOf(points[0].utcSeconds));
    for (std::size_t i = 1; i < points.size(); ++i) {
        LocalDateTime t = localDateTimeOf(points[i].utcSeconds);
        if (dayKey(t) == currentKey)
            continue;
        // Point i is the first of the new day, and i + 1 takes it into the old day's piece as its
        // end; begin = i then makes it the start of the next. With five points and a new day at
        // index 3, the pieces hold points 0 to 3 and 3 to 4.
        piece(i + 1, day);
        begin = i;
        currentKey = dayKey(t);
        day = days->of(t);
    }
    // When the day changes at the very last point, that point already closed the piece before, and
    // a piece of it alone would draw nothing. A track of a single point still gets its one piece
    // through firstPiece.
    if (begin + 1 < points.size() || firstPiece)
        piece(points.size(), day);
    *out += "]";
}

// Distance (m), elevation (m) and speed (0.1 km/h) at every point.
void appendProfile(const MapTrack& track, std::string* out)
{
    // The three arrays get one entry per point of the track, not just for those the simplified
    // line keeps, so the same index means the same point in each.
    std::string d, e, v;
    double along = 0;
    const std::vector<MapPoint>& points = track.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double hop = 0, speed = 0;
        if (i > 0) {
            hop = surfaceDistanceMetres(points[i - 1].latitude, points[i - 1].longitude, points[i].latitude,
                points[i].longitude);
            std::int64_t seconds = points[i].utcSeconds - points[i - 1].utcSeconds;
            // Metres per second times 36 is tenths of a km/h: 10 m in 2 s gives 180, that is 18.0
            // km/h. Points with equal or backward times get 0 instead of a division by zero or a
            // negative speed.
            speed = seconds > 0 ? hop / seconds * 36.0 : 0;
        }
        along += hop;
        const char* comma = i ? "," : "";
        // The running sum stays unrounded and only its printed copy is rounded, so rounding errors
        // do not add up along the track.
        d += comma + std::to_string(static_cast<long long>(along + 0.5));
        e += comma + std::to_string(points[i].altitude);
        v += comma + std::to_string(static_cast<long long>(speed + 0.5));
    }
    *out += "\"profile\":{\"d\":[" + d + "],\"e\":[" + e + "],\"v\":[" + v + "]}";
}

std::string pointJson(const MapPoint& p)
{
    return "[" + micro(p.latitude) + "," + micro(p.longitude) + "," + scriptString(localText(p.utcSeconds)) + "]";
}

void appendTrack(int number, const MapTrack& track, double tolerance, Days* days, std::string* out)
{
    const TrackFigures& f = track.figures;
    LocalDateTime start = localDateTimeOf(f.startUtc);
    LocalDateTime end = localDateTimeOf(f.endUtc);
    // The end carries its date only when it falls on another local day than the start.
    std::string endText = sameLocalDay(start, end) ? clockText(end) : dateText(end) + " " + clockText(end);
    *out += "{\"number\":" + std::to_string(number);
    *out += ",\"date\":" + scriptString(dateText(start));
    *out += ",\"start\":" + scriptString(clockText(start));
    *out += ",\"end\":" + scriptString(endText);
    *out += ",\"duration\":" + scriptString(durationText(f.durationSeconds()));
    *out += ",\"distance\":" + scriptString(formatC("%.2f km", f.distanceMetres / 1000.0));
    *out += ",\"top\":" + scriptString(formatC("%.1f km/h", f.maxSpeedMetresPerSecond * 3.6));
    *out += ",\"points\":" + std::to_string(f.points);
    *out += ",\"first\":" + pointJson(track.points.front());
    *out += ",\"last\":" + pointJson(track.points.back()) + ",";
    appendLines(track, tolerance, days, out);
    *out += ",";
    appendProfile(track, out);
    *out += "}";
}

std::string tileHost(const std::string& address)
{
    std::size_t scheme = address.find("://");
    std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t end = address.find('/', begin);
    return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string tilesJson(const MapPageOptions& options)
{
    if (options.tileServer.empty())
        return "null";
    // A served page asks its own server for tiles by a relative path, yet the host below is still
    // taken from the configured tile server.
    std::string url = options.kind == MAP_PAGE_SERVED ? SERVED_TILE_PATH : options.tileServer;
    return "{\"url\":" + scriptString(url) + ",\"osm\":" + (options.openStreetMap ? "true" : "false")
        + ",\"host\":" + scriptString(tileHost(options.tileServer)) + "}";
}

void appendPhotos(const MapContent& content, const MapPageOptions& options, std::string* out)
{
    *out += "\"photos\":[";
    int without = 0;
    bool first = true;
    // The served addresses use i, the position in content.photos, and photos without a position
    // count in it too. If photo 0 has none and photo 1 has one, the first entry written is
    // photo/1; numbering only the written ones would name the wrong photo.
    for (std::size_t i = 0; i < content.photos.size(); ++i) {
        const MapPhoto& photo = content.photos[i];
        if (!photo.hasPosition) {
            ++without;
            continue;
        }
        // preview holds finished JSON, either the bare word null or a quoted string, so it is
        // appended below without another scriptString.
        std::string href, preview = "null";
        if (options.kind == MAP_PAGE_SERVED) {
            href = SERVED_PHOTO_PATH + std::to_string(i);
            if (!photo.thumbnail.empty())
                preview = scriptString(SERVED_PREVIEW_PATH + std::to_string(i));
        } else {
            href = fileAddress(photo.path);
            if (!photo.thumbnail.empty())
                preview = scriptString("data:" + photo.thumbnailType + ";base64," + base64Text(photo.thumbnail));
        }
        *out += first ? "{" : ",{";
        first = false;
        *out += "\"name\":" + scriptString(photo.name) + ",\"lat\":" + micro(photo.latitude)
            + ",\"lon\":" + micro(photo.longitude) + ",\"href\":" + scriptString(href) + ",\"preview\":" + preview
            + "}";
    }
    *out += "],\"photosWithout\":" + std::to_string(without);
}

std::string dataJson(const MapContent& content, const MapPageOptions& options)
{
    Days days;
    std::string tracks;
    // The tracks are built into a string of their own first, because appendTrack is what fills
    // days, and the list of days stands before the tracks in the output.
    for (std::size_t i = 0; i < content.tracks.size(); ++i) {
        tracks += i ? "," : "";
        appendTrack(static_cast<int>(i) + 1, content.tracks[i], options.toleranceMetres, &days, &tracks);
    }
    std::string out = "{\"kind\":";
    out += options.kind == MAP_PAGE_SERVED ? "\"served\"" : "\"file\"";
    out += ",\"title\":" + scriptString(content.title);
    out += ",\"tiles\":" + tilesJson(options);
    out += ",\"days\":[";
    for (std::size_t i = 0; i < days.names.size(); ++i)
        out += (i ? "," : "") + scriptString(days.names[i]);
    out += "],\"tracks\":[" + tracks + "],\"waypoints\":[";
    for (std::size_t i = 0; i < content.waypoints.size(); ++i) {
        const MapWaypoint& w = content.waypoints[i];
        // pointJson writes only position and time, so the last field can be a plain 0.
        out += (i ? "," : "") + pointJson({ w.utcSeconds, w.latitude, w.longitude, 0 });
    }
    out += "],";
    appendPhotos(content, options, &out);
    out += "}";
    return out;
}

} // namespace

bool readLeaflet(const std::string& folder, MapPageOptions* options, std::string* error)
{
    // Stops at the first file that cannot be read; the script may then be set in options while the
    // style is not.
    for (auto [name, text] : { std::pair { "/leaflet.js", &options->leafletScript },
             std::pair { "/leaflet.css", &options->leafletStyle } }) {
        std::string path = folder + name;
        if (!readWholeFile(path, text)) {
            *error = "cannot read " + path + " (" + std::strerror(errno)
                + "): install the package libjs-leaflet";
            return false;
        }
    }
    return true;
}

std::string mapPageText(const MapContent& content, const MapPageOptions& options)
{
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\" id=\"hovi-map\">\n<head>\n<meta charset=\"utf-8\">\n";
    // The served page's address holds its token: no other site may learn it.
    page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>hovi map: " + htmlText(content.title) + "</title>\n";
    page += "<!-- Leaflet, BSD-2-Clause, (c) Vladimir Agafonkin, (c) CloudMade: see its notice below -->\n";
    // Leaflet's style comes first, so that of equally specific rules the page's own win.
    page += "<style>\n" + inlineElementText(options.leafletStyle) + "\n</style>\n";
    page += "<style>\n" + inlineElementText(reinterpret_cast<const char*>(MAP_PAGE_STYLE)) + "\n</style>\n";
    page += "</head>\n<body>\n<div id=\"map\"></div>\n<aside id=\"side\">\n<h1 id=\"title\"></h1>\n"
            "<p id=\"notice\" hidden></p>\n<ol id=\"tracks\"></ol>\n"
            "<figure id=\"profile\" hidden><canvas id=\"profile-canvas\" width=\"320\" height=\"140\"></canvas>"
            "<figcaption id=\"profile-caption\"></figcaption></figure>\n</aside>\n";
    // The browser does not run this type of script, it only keeps the text. scriptString has
    // escaped each < in the strings, so the data needs no inlineElementText.
    page += "<script type=\"application/json\" id=\"hovi-data\">" + dataJson(content, options) + "</script>\n";
    // Inline scripts run in document order: Leaflet must be defined before the page's own script,
    // and the elements and data above exist by the time either runs.
    page += "<script>\n" + inlineElementText(options.leafletScript) + "\n</script>\n";
    page += "<script>\n" + inlineElementText(reinterpret_cast<const char*>(MAP_PAGE_SCRIPT)) + "\n</script>\n";
    page += "</body>\n</html>\n";
    return page;
}

DurableResult writeMapPage(const std::string& path, const std::string& page)
{
    return writeFileWhole(path, page, 0600);
}
