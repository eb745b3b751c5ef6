#include "photos/gpx_track_reader.h"

#include "photos/photo_time.h"
#include "platform/c_numbers.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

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

std::string trimmed(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n");
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The elements that matter, each only where GPX puts it.
enum Element { ROOT, GPX, TRK, TRKSEG, TRKPT, TIME, ELE, OTHER };

// The parser's state between its callbacks: a stream of elements, no tree,
// so that a day of points a second apart reads in a moment.
struct Reading {
    GpxTracks* result = nullptr;
    std::vector<Element> open { ROOT };
    bool isGpx = false;
    GeoTrack track;
    GeoPoint point;
    bool pointPlaced = false;  // lat and lon read and in range
    bool pointTimed = false;
    std::string text;          // of the open time or ele element
};

bool is(const xmlChar* name, const char* expected)
{
    return std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

Element childOf(Element parent, const xmlChar* name)
{
    switch (parent) {
    case ROOT: return is(name, "gpx") ? GPX : OTHER;
    case GPX: return is(name, "trk") ? TRK : OTHER;
    case TRK: return is(name, "trkseg") ? TRKSEG : OTHER;
    case TRKSEG: return is(name, "trkpt") ? TRKPT : OTHER;
    case TRKPT: return is(name, "time") ? TIME : is(name, "ele") ? ELE : OTHER;
    default: return OTHER;
    }
}

void startElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
    int attributeCount, int, const xmlChar** attributes)
{
    Reading* reading = static_cast<Reading*>(context);
    Element element = childOf(reading->open.back(), localName);
    reading->open.push_back(element);
    if (element == GPX)
        reading->isGpx = true;
    else if (element == TRKSEG)
        reading->track = GeoTrack {};
    else if (element == TIME || element == ELE)
        reading->text.clear();
    if (element != TRKPT)
        return;
    // Attributes come as (name, prefix, URI, value, end of value).
    reading->point = GeoPoint {};
    reading->pointTimed = false;
    bool lat = false, lon = false;
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        std::string value(reinterpret_cast<const char*>(attribute[3]), reinterpret_cast<const char*>(attribute[4]));
        if (!attribute[1] && is(attribute[0], "lat"))
            lat = parseReal(trimmed(value), &reading->point.latitude);
        else if (!attribute[1] && is(attribute[0], "lon"))
            lon = parseReal(trimmed(value), &reading->point.longitude);
    }
    reading->pointPlaced = lat && lon && std::fabs(reading->point.latitude) <= 90
        && std::fabs(reading->point.longitude) <= 180;
}

void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Reading* reading = static_cast<Reading*>(context);
    Element element = reading->open.back();
    reading->open.pop_back();
    switch (element) {
    case TIME:
        reading->pointTimed = parseIsoUtcMillis(trimmed(reading->text), &reading->point.utcMillis);
        break;
    case ELE:
        reading->point.hasElevation = parseReal(trimmed(reading->text), &reading->point.elevation);
        break;
    case TRKPT:
        if (reading->pointPlaced && reading->pointTimed)
            reading->track.points.push_back(reading->point);
        else
            ++reading->result->untimedPoints;
        break;
    case TRKSEG:
        if (!reading->track.points.empty())
            reading->result->tracks.push_back(std::move(reading->track));
        break;
    default: break;
    }
}

void characters(void* context, const xmlChar* text, int length)
{
    Reading* reading = static_cast<Reading*>(context);
    Element element = reading->open.back();
    // A time or a number is short: more is no GPX of ours to read.
    if ((element == TIME || element == ELE) && reading->text.size() < 256)
        reading->text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// No network, no DTD loaded, no entity declared in the document taken (the
// handler has no entity callbacks: a reference to one is an error).
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

} // namespace

GpxReadResult readGpxTracksFromMemory(const std::string& text, GpxTracks* result)
{
    *result = GpxTracks {};
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        result->error = "the file is too large";
        return GPX_READ_INVALID;
    }
    xmlSAXHandler handler {};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = startElement;
    handler.endElementNs = endElement;
    handler.characters = characters;
    handler.cdataBlock = characters;
    Reading reading;
    reading.result = result;
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!parser) {
        result->error = text.empty() ? "the file is empty" : "out of memory";
        return GPX_READ_INVALID;
    }
    xmlSAXHandler* own = parser->sax;
    parser->sax = &handler;
    parser->userData = &reading;
    xmlCtxtUseOptions(parser, PARSE_OPTIONS);
    int parsed = xmlParseDocument(parser);
    bool wellFormed = parsed == 0 && parser->wellFormed;
    if (!wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(parser);
        std::string message = error && error->message ? error->message : "not well-formed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        result->error = error ? "line " + std::to_string(error->line) + ": " + message : message;
    }
    parser->sax = own;
    parser->userData = nullptr;
    xmlFreeParserCtxt(parser);
    if (!wellFormed) {
        result->tracks.clear();
        return GPX_READ_INVALID;
    }
    if (!reading.isGpx) {
        result->tracks.clear();
        result->error = "the document is no GPX";
        return GPX_READ_INVALID;
    }
    sortTracks(&result->tracks);
    return GPX_READ_OK;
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
