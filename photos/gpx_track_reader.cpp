#include "photos/gpx_track_reader.h"

#include "photos/photo_time.h"
#include "platform/c_numbers.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The text directly inside an element; entity references are not followed.
std::string textOf(const xmlNode* element)
{
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A whole number text in the "C" locale; false for anything else or what is not finite.
bool parseReal(const std::string& text, double* value)
{
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    *value = realPrefixValue(text.c_str());
    return std::isfinite(*value);
}

bool attributeReal(const xmlNode* element, const char* name, double* value)
{
    xmlChar* raw = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    if (!raw)
        return false;
    std::string text = reinterpret_cast<const char*>(raw);
    xmlFree(raw);
    return parseReal(text, value);
}

void readPoint(const xmlNode* trkpt, GeoTrack* track, GpxTracks* result)
{
    GeoPoint point;
    bool timed = false;
    if (!attributeReal(trkpt, "lat", &point.latitude) || !attributeReal(trkpt, "lon", &point.longitude)
        || std::fabs(point.latitude) > 90 || std::fabs(point.longitude) > 180) {
        ++result->untimedPoints;
        return;
    }
    for (const xmlNode* child = trkpt->children; child; child = child->next) {
        if (named(child, "time"))
            timed = parseIsoUtcMillis(textOf(child), &point.utcMillis);
        else if (named(child, "ele"))
            point.hasElevation = parseReal(textOf(child), &point.elevation);
    }
    if (!timed) {
        ++result->untimedPoints;
        return;
    }
    track->points.push_back(point);
}

GpxReadResult readDocument(xmlDoc* document, GpxTracks* result)
{
    const xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root || !named(root, "gpx")) {
        if (result->error.empty())
            result->error = root ? "the document is no GPX" : "not well-formed XML";
        return GPX_READ_INVALID;
    }
    for (const xmlNode* trk = root->children; trk; trk = trk->next) {
        if (!named(trk, "trk"))
            continue;
        for (const xmlNode* seg = trk->children; seg; seg = seg->next) {
            if (!named(seg, "trkseg"))
                continue;
            GeoTrack track;
            for (const xmlNode* point = seg->children; point; point = point->next)
                if (named(point, "trkpt"))
                    readPoint(point, &track, result);
            if (!track.points.empty())
                result->tracks.push_back(std::move(track));
        }
    }
    sortTracks(&result->tracks);
    return GPX_READ_OK;
}

// The parser's last error in a line, without its own newline.
void keepParserError(GpxTracks* result)
{
    const xmlError* error = xmlGetLastError();
    if (!error || !error->message)
        return;
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    result->error = "line " + std::to_string(error->line) + ": " + message;
}

// No network, no DTD loaded, no entity substituted; errors kept, not printed.
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void quietErrors(void*, const char*, ...) {}

} // namespace

GpxReadResult readGpxTracksFromMemory(const std::string& text, GpxTracks* result)
{
    *result = GpxTracks {};
    xmlSetGenericErrorFunc(nullptr, quietErrors);
    xmlResetLastError();
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        result->error = "the file is too large";
        return GPX_READ_INVALID;
    }
    xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "track.gpx", nullptr, PARSE_OPTIONS);
    if (!document)
        keepParserError(result);
    GpxReadResult read = readDocument(document, result);
    if (document)
        xmlFreeDoc(document);
    return read;
}

GpxReadResult readGpxTracks(const std::string& path, GpxTracks* result)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *result = GpxTracks {};
        result->error = std::strerror(errno);
        return GPX_READ_FAILED;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        *result = GpxTracks {};
        result->error = "cannot read";
        return GPX_READ_FAILED;
    }
    return readGpxTracksFromMemory(text.str(), result);
}
