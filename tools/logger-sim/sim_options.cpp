#include "tools/logger-sim/sim_options.h"

#include "platform/utc_calendar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char USAGE[] =
    "usage: logger-sim --port-dir DIR [--com N] [options]\n"
    "\n"
    "Plays a WBT201 GPS data logger on a pseudo-terminal linked as DIR/COM<N>\n"
    "(N default 6; an existing link is replaced, DIR is created). Prints \"ready\"\n"
    "once the link can be opened; SIGTERM or SIGINT removes the link and exits 0.\n"
    "Output is dropped while no program holds the port open.\n"
    "\n"
    "NMEA output:\n"
    "  --nmea-rate HZ        cycles per second, fractions allowed (default 1); each\n"
    "                        cycle is $GPRMC, $GPGGA, $GPGSA, $GPGSV along a moving track\n"
    "  --sentences FILE      send the non-empty lines of FILE (each + CR LF) as one cycle\n"
    "  --nmea-cycles N       stop the NMEA after N cycles (commands are still answered)\n"
    "  --silent              send nothing at all (no NMEA, no replies)\n"
    "  --garbage             send a steady stream of random bytes, never '$' (no replies)\n"
    "\n"
    "Command protocol (lines end with LF or CR LF; lines not starting with \"@AL\" are ignored):\n"
    "  @AL               login: two lines, the second \"@AL,LoginOK\"; NMEA pauses until logout\n"
    "  @AL,02,01         logout: one line\n"
    "  @AL,05,01|02|09|10  readStart, writePos, memStart, memEnd: \"<command>,<decimal>\"\n"
    "  @AL,8,1|2|3       hardware, software, log version: \"<command>,<text>\"\n"
    "  @AL,05,06         erase: one line; afterwards readStart = memEnd, writePos = memStart\n"
    "  @AL,05,03,<addr>  block: the raw log bytes from addr (up to 4096, not past writePos,\n"
    "                    wrapping from memEnd to memStart), \"@AL,CS,<XOR in hex>\", then\n"
    "                    \"@AL,05,03,<addr>\"; an address outside the ring gets no bytes\n"
    "  Other \"@AL\" commands get no answer. Closing the port ends command mode.\n"
    "  --reply-line-end crlf|lf|cr   line end of the replies (default crlf)\n"
    "\n"
    "Log memory:\n"
    "  --read-start N --write-pos N --mem-start N --mem-end N\n"
    "                        pointers (defaults: memStart 0, memEnd 2097152, readStart 0,\n"
    "                        writePos = end of the log data, wrapping; an empty log without\n"
    "                        either pointer given reads as erased)\n"
    "  --hw TEXT --sw TEXT --log TEXT   the three version texts\n"
    "  --tracks N            synthetic tracks (default 3)\n"
    "  --points-per-track N  points of each synthetic track (default 50)\n"
    "  --waypoint-every N    every Nth point is a waypoint (default 10, 0 = none)\n"
    "  --log-start DATE      true time of the first synthetic point, YYYY-MM-DDTHH:MM:SS UTC\n"
    "                        (default 2009-08-30T07:00:00)\n"
    "  --log-file FILE       raw 16-byte records placed in the ring from readStart on\n"
    "  --dump-log FILE       write the logged bytes (readStart to writePos) to FILE at start\n"
    "\n"
    "GPS week rollover (the receiver dates within a window of 1024 weeks):\n"
    "  --rollover-at DATE    the window ends at DATE (YYYY-MM-DDTHH:MM:SS UTC): from then on\n"
    "                        the receiver's dates are 1024 weeks early, the time of day\n"
    "                        right; in the NMEA output once the clock is past DATE, and in\n"
    "                        the synthetic records logged at or after DATE (their dates must\n"
    "                        still lie within 2000..2063 as the receiver writes them)\n"
    "  --rolled              a rolled receiver: --rollover-at 2026-06-21T00:00:00 (the end\n"
    "                        of GPS weeks 1400..2423), NMEA dates 1024 weeks early, and\n"
    "                        unless --log-start is given a log from 2026-06-20T22:30:00 that\n"
    "                        crosses the rollover: with the default three tracks an hour\n"
    "                        apart the third is dated 2006-11-05, the first two 2026-06-20.\n"
    "                        The same track unrolled: --log-start 2026-06-20T22:30:00 alone.\n"
    "                        --sentences files and --log-file records are sent as they are.\n"
    "\n"
    "Faults (repeatable):\n"
    "  --fault KIND[:COMMAND]  KIND: login-refused, login-blank, no-prefix (\"@XX<value>\"),\n"
    "                        no-comma, blank-after, no-reply (the command is carried out but\n"
    "                        not answered), nmea-before-reply, nmea-only (commands are not\n"
    "                        carried out, two NMEA sentences answer them); without COMMAND\n"
    "                        the fault applies to every command. COMMAND \"@AL,05,03\" matches\n"
    "                        every block request, \"@AL,05,03,<addr>\" only that address.\n"
    "  --block-fault KIND:N  for the Nth block request (from 1): short (half the block, then\n"
    "                        nothing), corrupt (one byte flipped), bad-checksum, no-cs-prefix\n"
    "                        (checksum line \"@<hex>\"), wrong-address, hangup (half the\n"
    "                        block, then the simulator closes the line and exits 0)\n"
    "\n"
    "Other:\n"
    "  --baud N              pace everything sent at N baud, 10 bits a byte (default unpaced;\n"
    "                        --garbage alone streams at 57600 baud)\n"
    "  --transcript FILE     append every received command line to FILE\n"
    "  --help                this text\n";

struct KindName {
    const char* name;
    int kind;
};

const KindName FAULT_NAMES[] = {
    { "login-refused", FAULT_LOGIN_REFUSED },
    { "login-blank", FAULT_LOGIN_BLANK },
    { "no-prefix", FAULT_NO_PREFIX },
    { "no-comma", FAULT_NO_COMMA },
    { "blank-after", FAULT_BLANK_AFTER },
    { "no-reply", FAULT_NO_REPLY },
    { "nmea-before-reply", FAULT_NMEA_BEFORE_REPLY },
    { "nmea-only", FAULT_NMEA_ONLY },
};

const KindName BLOCK_FAULT_NAMES[] = {
    { "short", BLOCK_FAULT_SHORT },
    { "corrupt", BLOCK_FAULT_CORRUPT },
    { "bad-checksum", BLOCK_FAULT_BAD_CHECKSUM },
    { "no-cs-prefix", BLOCK_FAULT_NO_CS_PREFIX },
    { "wrong-address", BLOCK_FAULT_WRONG_ADDRESS },
    { "hangup", BLOCK_FAULT_HANGUP },
};

template <std::size_t N>
int kindOf(const KindName (&names)[N], const std::string& name)
{
    for (const KindName& entry : names)
        if (name == entry.name)
            return entry.kind;
    return -1;
}

// Whole-text decimal integer; 1 on success.
int parseInteger(const char* text, long long* value)
{
    if (*text == '\0')
        return 0;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return 0;
    *value = parsed;
    return 1;
}

int parseRate(const char* text, double* value)
{
    if (*text == '\0')
        return 0;
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    // A billion cycles a second is no rate a line carries; also keeps the period positive.
    if (*end != '\0' || !(parsed > 0.0) || parsed > 1e9)
        return 0;
    *value = parsed;
    return 1;
}

int parseFault(const std::string& text, SimFault* fault)
{
    std::size_t colon = text.find(':');
    fault->kind = kindOf(FAULT_NAMES, text.substr(0, colon));
    fault->command = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    return fault->kind >= 0;
}

int parseBlockFault(const std::string& text, SimBlockFault* fault)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return 0;
    fault->kind = kindOf(BLOCK_FAULT_NAMES, text.substr(0, colon));
    return fault->kind >= 0 && parseInteger(text.c_str() + colon + 1, &fault->request) && fault->request >= 1;
}

int fail(std::string* error, const std::string& message)
{
    *error = message;
    return 1;
}

int checkRange(long long value, long long low, long long high)
{
    return value >= low && value <= high;
}

} // namespace

bool parseSimDateTime(const char* text, long long* seconds)
{
    // Positions of the digits in "YYYY-MM-DDTHH:MM:SS" and the separators between them.
    const char pattern[] = "dddd-dd-ddTdd:dd:dd";
    for (std::size_t i = 0; i < sizeof pattern - 1; ++i) {
        char want = pattern[i];
        if (want == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != want)
            return false;
    }
    if (text[sizeof pattern - 1] != '\0')
        return false;
    auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[at + i] - '0');
        return value;
    };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!isCalendarDateTime(year, month, day, hour, minute, second))
        return false;
    *seconds = utcSecondsOf(year, month, day, hour, minute, second);
    return true;
}

const char* simUsageText()
{
    return USAGE;
}

int parseSimOptions(int argc, char** argv, SimOptions* options, std::string* error)
{
    bool rolled = false;
    bool logStartGiven = false;
    parseSimDateTime(SIM_DEFAULT_LOG_START, &options->logStartUtc);
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help") {
            options->help = true;
            continue;
        }
        if (name == "--silent") {
            options->silent = true;
            continue;
        }
        if (name == "--garbage") {
            options->garbage = true;
            continue;
        }
        if (name == "--rolled") {
            rolled = true;
            continue;
        }
        if (i + 1 >= argc)
            return fail(error, "missing value for " + name);
        const char* value = argv[++i];
        std::string text = value;
        long long number = 0;
        int numeric = parseInteger(value, &number);

        if (name == "--port-dir") {
            options->portDir = text;
        } else if (name == "--com") {
            if (!numeric || !checkRange(number, INT_MIN, INT_MAX))
                return fail(error, "bad --com: " + text);
            options->com = static_cast<int>(number);
        } else if (name == "--nmea-rate") {
            if (!parseRate(value, &options->nmeaRate))
                return fail(error, "bad --nmea-rate (a number above 0): " + text);
        } else if (name == "--sentences") {
            options->sentencesFile = text;
        } else if (name == "--nmea-cycles") {
            if (!numeric || number < 0)
                return fail(error, "bad --nmea-cycles: " + text);
            options->nmeaCycles = number;
        } else if (name == "--reply-line-end") {
            if (text == "crlf")
                options->replyLineEnd = "\r\n";
            else if (text == "lf")
                options->replyLineEnd = "\n";
            else if (text == "cr")
                options->replyLineEnd = "\r";
            else
                return fail(error, "bad --reply-line-end (crlf, lf or cr): " + text);
        } else if (name == "--read-start" || name == "--write-pos" || name == "--mem-start"
            || name == "--mem-end") {
            if (!numeric)
                return fail(error, "bad " + name + ": " + text);
            if (name == "--read-start") {
                options->readStart = number;
                options->readStartGiven = true;
            } else if (name == "--write-pos") {
                options->writePos = number;
                options->writePosGiven = true;
            } else if (name == "--mem-start") {
                options->memStart = number;
            } else {
                options->memEnd = number;
            }
        } else if (name == "--hw") {
            options->hwVersion = text;
        } else if (name == "--sw") {
            options->swVersion = text;
        } else if (name == "--log") {
            options->logVersion = text;
        } else if (name == "--tracks" || name == "--points-per-track" || name == "--waypoint-every") {
            // The synthetic log must fit a ring that the simulator holds in memory.
            if (!numeric || !checkRange(number, 0, 1000000))
                return fail(error, "bad " + name + ": " + text);
            int count = static_cast<int>(number);
            if (name == "--tracks")
                options->tracks = count;
            else if (name == "--points-per-track")
                options->pointsPerTrack = count;
            else
                options->waypointEvery = count;
        } else if (name == "--log-start") {
            if (!parseSimDateTime(value, &options->logStartUtc))
                return fail(error, "bad --log-start (YYYY-MM-DDTHH:MM:SS): " + text);
            logStartGiven = true;
        } else if (name == "--rollover-at") {
            if (!parseSimDateTime(value, &options->rolloverUtc))
                return fail(error, "bad --rollover-at (YYYY-MM-DDTHH:MM:SS): " + text);
            options->rolloverGiven = true;
        } else if (name == "--log-file") {
            options->logFile = text;
        } else if (name == "--dump-log") {
            options->dumpLog = text;
        } else if (name == "--fault") {
            SimFault fault;
            if (!parseFault(text, &fault))
                return fail(error, "bad --fault: " + text);
            options->faults.push_back(fault);
        } else if (name == "--block-fault") {
            SimBlockFault fault;
            if (!parseBlockFault(text, &fault))
                return fail(error, "bad --block-fault (KIND:N, N from 1): " + text);
            options->blockFaults.push_back(fault);
        } else if (name == "--baud") {
            if (!numeric || !checkRange(number, 1, 100000000))
                return fail(error, "bad --baud: " + text);
            options->baud = number;
        } else if (name == "--transcript") {
            options->transcript = text;
        } else {
            return fail(error, "unknown option: " + name);
        }
    }
    if (rolled) {
        if (options->rolloverGiven)
            return fail(error, "--rolled sets the rollover itself; give either it or --rollover-at");
        options->rolloverGiven = true;
        parseSimDateTime(SIM_ROLLED_WINDOW_END, &options->rolloverUtc);
        if (!logStartGiven)
            parseSimDateTime(SIM_ROLLED_LOG_START, &options->logStartUtc);
    }
    if (!options->help && options->portDir.empty())
        return fail(error, "--port-dir is required");
    return 0;
}
