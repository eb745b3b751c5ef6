#include "output/gpx_file_compare.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Longer lines than any hovi writes mark a file that is not hovi's.
constexpr int GPX_LINE_SIZE = 512;
// The most lines of one <trkpt> or <wpt> element: start, ele, time, name, end.
constexpr int POINT_LINES_MAX = 5;

const char* const HEADER_LINES[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
    nullptr,  // <gpx version="1.1" creator="...", any stamp
    "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n",
    "  xmlns=\"http://www.topografix.com/GPX/1/1\"\n",
    "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n",
};
constexpr char CREATOR_START[] = "<gpx version=\"1.1\" creator=\"";

enum LineRead { LINE_WHOLE, LINE_CUT, LINE_TOO_LONG, LINE_NONE };

enum TokenKind {
    TOKEN_TRACK,     // <trk>, its name, <trkseg>
    TOKEN_POINT,     // one <trkpt> element, text in Token::text
    TOKEN_WAYPOINT,  // one <wpt> element before the tracks, text in Token::text
    TOKEN_COMPLETE,  // </gpx> and nothing after it
    TOKEN_CUT,       // the file ends inside an element (or is empty)
    TOKEN_INVALID,   // not what hovi writes
};

struct Token {
    TokenKind kind;
    std::string text;
};

struct GpxReader {
    std::FILE* file;
    char line[GPX_LINE_SIZE];
    bool headerRead = false;
    bool inTrack = false;
    bool trackSeen = false;  // waypoints stand only before the first track
    bool failed = false;  // once a token said cut or invalid, it says so again
    Token last { TOKEN_CUT, {} };
};

LineRead readLine(GpxReader* reader)
{
    if (!std::fgets(reader->line, sizeof reader->line, reader->file))
        return LINE_NONE;
    std::size_t length = std::strlen(reader->line);
    if (length > 0 && reader->line[length - 1] == '\n')
        return LINE_WHOLE;
    return std::feof(reader->file) ? LINE_CUT : LINE_TOO_LONG;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A whole line of the form prefix, text without stop characters, suffix.
bool matchesFramed(const char* line, const char* prefix, const char* stops, const char* suffix)
{
    if (!startsWith(line, prefix))
        return false;
    const char* rest = line + std::strlen(prefix);
    rest += std::strcspn(rest, stops);
    return std::strcmp(rest, suffix) == 0;
}

Token failWith(GpxReader* reader, TokenKind kind)
{
    reader->failed = true;
    reader->last = Token { kind, {} };
    return reader->last;
}

// Reads the next line and checks it; the token a mismatch ends with, or
// TOKEN_TRACK as "go on".
TokenKind expectLine(GpxReader* reader, const char* exact)
{
    switch (readLine(reader)) {
    case LINE_WHOLE: return std::strcmp(reader->line, exact) == 0 ? TOKEN_TRACK : TOKEN_INVALID;
    case LINE_CUT: return std::strncmp(reader->line, exact, std::strlen(reader->line)) == 0 ? TOKEN_CUT : TOKEN_INVALID;
    case LINE_NONE: return TOKEN_CUT;
    default: return TOKEN_INVALID;
    }
}

TokenKind readHeader(GpxReader* reader)
{
    for (const char* exact : HEADER_LINES) {
        if (exact) {
            TokenKind kind = expectLine(reader, exact);
            if (kind != TOKEN_TRACK)
                return kind;
            continue;
        }
        LineRead read = readLine(reader);
        if (read == LINE_NONE || read == LINE_CUT)
            return TOKEN_CUT;
        if (read != LINE_WHOLE || !matchesFramed(reader->line, CREATOR_START, "\"\n", "\"\n"))
            return TOKEN_INVALID;
    }
    return TOKEN_TRACK;
}

// The element whose first line was just read, up to its end line.
Token readPoint(GpxReader* reader, TokenKind kind = TOKEN_POINT, const char* endLine = "</trkpt>\n")
{
    Token point { kind, reader->line };
    for (int lines = 1; lines < POINT_LINES_MAX; ++lines) {
        LineRead read = readLine(reader);
        if (read == LINE_NONE || read == LINE_CUT)
            return failWith(reader, TOKEN_CUT);
        if (read != LINE_WHOLE)
            return failWith(reader, TOKEN_INVALID);
        point.text += reader->line;
        if (std::strcmp(reader->line, endLine) == 0)
            return point;
    }
    return failWith(reader, TOKEN_INVALID);
}

Token nextToken(GpxReader* reader)
{
    if (reader->failed)
        return reader->last;
    if (!reader->headerRead) {
        TokenKind kind = readHeader(reader);
        if (kind != TOKEN_TRACK)
            return failWith(reader, kind);
        reader->headerRead = true;
    }
    for (;;) {
        LineRead read = readLine(reader);
        if (read == LINE_NONE || read == LINE_CUT)
            return failWith(reader, TOKEN_CUT);
        if (read != LINE_WHOLE)
            return failWith(reader, TOKEN_INVALID);
        const char* line = reader->line;
        if (reader->inTrack) {
            if (startsWith(line, "<trkpt "))
                return readPoint(reader);
            if (std::strcmp(line, "</trkseg>\n") != 0)
                return failWith(reader, TOKEN_INVALID);
            TokenKind kind = expectLine(reader, "</trk>\n");
            if (kind != TOKEN_TRACK)
                return failWith(reader, kind);
            reader->inTrack = false;
            continue;
        }
        if (std::strcmp(line, "</gpx>\n") == 0) {
            bool ends = std::fgetc(reader->file) == EOF;
            return failWith(reader, ends ? TOKEN_COMPLETE : TOKEN_INVALID);
        }
        if (!reader->trackSeen && startsWith(line, "<wpt "))
            return readPoint(reader, TOKEN_WAYPOINT, "</wpt>\n");
        if (std::strcmp(line, "<trk>\n") != 0)
            return failWith(reader, TOKEN_INVALID);
        reader->trackSeen = true;
        LineRead nameRead = readLine(reader);
        if (nameRead == LINE_NONE || nameRead == LINE_CUT)
            return failWith(reader, TOKEN_CUT);
        if (nameRead != LINE_WHOLE || !matchesFramed(reader->line, "<name>", "<\n", "</name>\n"))
            return failWith(reader, TOKEN_INVALID);
        TokenKind kind = expectLine(reader, "<trkseg>\n");
        if (kind != TOKEN_TRACK)
            return failWith(reader, kind);
        reader->inTrack = true;
        return Token { TOKEN_TRACK, {} };
    }
}

// The token after the waypoints, their texts joined into *waypoints.
Token skipWaypoints(GpxReader* reader, std::string* waypoints)
{
    Token token = nextToken(reader);
    for (; token.kind == TOKEN_WAYPOINT; token = nextToken(reader))
        *waypoints += token.text;
    return token;
}

} // namespace

GpxFileRelation compareGpxStreams(std::FILE* standing, std::FILE* written, int* standingPoints)
{
    int matched = 0;
    if (!standingPoints)
        standingPoints = &matched;
    *standingPoints = 0;
    GpxReader old { standing, {} };
    GpxReader fresh { written, {} };
    std::string oldWaypoints, freshWaypoints;
    Token a = skipWaypoints(&old, &oldWaypoints);
    Token b = skipWaypoints(&fresh, &freshWaypoints);
    bool waypointsSame = freshWaypoints.empty() || oldWaypoints == freshWaypoints;
    if (a.kind == TOKEN_INVALID
        || (!waypointsSame && freshWaypoints.compare(0, oldWaypoints.size(), oldWaypoints) != 0))
        return GPX_OTHER_FILE;
    for (;;) {
        if (a.kind == TOKEN_INVALID)
            return GPX_OTHER_FILE;
        if (a.kind == TOKEN_CUT)
            return GPX_EARLIER_COPY;
        if (a.kind == TOKEN_COMPLETE)
            return b.kind == TOKEN_COMPLETE && waypointsSame ? GPX_SAME_POINTS : GPX_EARLIER_COPY;
        if (a.kind != b.kind || a.text != b.text)
            return GPX_OTHER_FILE;
        *standingPoints += a.kind == TOKEN_POINT ? 1 : 0;
        a = nextToken(&old);
        b = nextToken(&fresh);
    }
}

GpxFileRelation compareGpxFiles(const std::string& standingPath, const std::string& writtenPath,
    int* standingPoints)
{
    if (standingPoints)
        *standingPoints = 0;
    struct stat standingStatus, writtenStatus;
    if (stat(standingPath.c_str(), &standingStatus) != 0 || !S_ISREG(standingStatus.st_mode)
        || stat(writtenPath.c_str(), &writtenStatus) != 0)
        return GPX_OTHER_FILE;
    // Stamps, track names and waypoints (each a copy of a marked point, when
    // the new file is written without them) are all that may make an earlier
    // copy longer.
    if (standingStatus.st_size > 2 * writtenStatus.st_size + 4096)
        return GPX_OTHER_FILE;
    std::FILE* standing = std::fopen(standingPath.c_str(), "rb");
    std::FILE* written = std::fopen(writtenPath.c_str(), "rb");
    GpxFileRelation relation = standing && written ? compareGpxStreams(standing, written, standingPoints) : GPX_OTHER_FILE;
    if (standing)
        std::fclose(standing);
    if (written)
        std::fclose(written);
    return relation;
}
