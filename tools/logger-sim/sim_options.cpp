/*
 * Turns the command line into a SimOptions, or into one error message. Flags are bound directly to
 * their fields, while options with a value go through the VALUE_OPTIONS table, whose functions
 * parse the text and store it. A ParseState travels along to keep the first refused value and the
 * facts that the later checks need. Once everything is read, checkCombinations applies --rolled
 * and tests the options against each other, so their order on the command line doesn't matter
 * there. parseSimDateTime also supplies the default dates from constant texts.
 */
#include "tools/logger-sim/sim_options.h"

#include "platform/utc_calendar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

namespace {

// Nothing ties this text to the parser: an option added to VALUE_OPTIONS or as a flag, or a
// changed limit or fault name, has to be written here by hand as well.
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
    "                    (with --erase-to-equal both at memStart)\n"
    "  @AL,05,03,<addr>  block: the raw log bytes from addr (up to 4096, not past writePos,\n"
    "                    wrapping from memEnd to memStart), \"@AL,CS,<XOR in hex>\", then\n"
    "                    \"@AL,05,03,<addr>\"; an address outside the ring gets no bytes\n"
    "  Other \"@AL\" commands get no answer. Closing the port ends command mode.\n"
    "  --reply-line-end crlf|lf|cr   line end of the replies (default crlf)\n"
    "  --erase-to-equal      the erase leaves both pointers equal, at memStart (the pointer\n"
    "                        query then counts a full ring)\n"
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
    "  --record-on-stdin     read lines from standard input while running: \"record N\" logs a\n"
    "                        new track of N points (1 s apart, an hour after the track before,\n"
    "                        the first an hour after the synthetic log) at writePos, as the\n"
    "                        device does after an erase too, and prints \"recorded N\" once\n"
    "                        it is in the memory; when the ring overflows, readStart moves to\n"
    "                        the next 4096-byte boundary past writePos (the bytes between read\n"
    "                        as erased). Other lines print \"error: ...\"\n"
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
    "                        carried out, two NMEA sentences answer them), ignored (answered\n"
    "                        as usual but not carried out), hangup (not carried out; the\n"
    "                        simulator hangs up instead of answering); without COMMAND\n"
    "                        the fault applies to every command. COMMAND \"@AL,05,03\" matches\n"
    "                        every block request, \"@AL,05,03,<addr>\" only that address;\n"
    "                        COMMAND#N only the Nth time that command comes (\"@AL#2\": the\n"
    "                        second login).\n"
    "  --block-fault KIND:N  for the Nth block request (from 1): short (half the block, then\n"
    "                        nothing), corrupt (one byte flipped), bad-checksum, no-cs-prefix\n"
    "                        (checksum line \"@<hex>\"), wrong-address, hangup (half the\n"
    "                        block, then the simulator hangs up), hangup-before (the\n"
    "                        blocks before went out whole; the simulator hangs up instead\n"
    "                        of answering). Hanging up closes the line as a pulled cable\n"
    "                        does (a reader sees POLLHUP) once the holder has read what\n"
    "                        was sent; the simulator then removes the link and exits 0\n"
    "\n"
    "Other:\n"
    "  --baud N              pace everything sent at N baud, 10 bits a byte (default unpaced;\n"
    "                        --garbage alone streams at 57600 baud)\n"
    "  --piece-ms MS         with --baud or --garbage: write the paced bytes in pieces MS\n"
    "                        milliseconds apart, each holding the bytes due since the last\n"
    "                        (1: as a USB serial chip delivers; default: whenever about\n"
    "                        2 ms worth is due)\n"
    "  --transcript FILE     append every received command line to FILE\n"
    "  --help                this text\n";

// Pairs a word of the command line with its enumerator. Kinds must not be negative, since kindOf
// returns -1 for an unknown word.
struct KindName {
    const char* name;
    int kind;
};

// Names are compared whole and with case, so "nmea" matches neither of the two entries that begin
// with it.
const KindName FAULT_NAMES[] = {
    { "login-refused", FAULT_LOGIN_REFUSED },
    { "login-blank", FAULT_LOGIN_BLANK },
    { "no-prefix", FAULT_NO_PREFIX },
    { "no-comma", FAULT_NO_COMMA },
    { "blank-after", FAULT_BLANK_AFTER },
    { "no-reply", FAULT_NO_REPLY },
    { "nmea-before-reply", FAULT_NMEA_BEFORE_REPLY },
    { "nmea-only", FAULT_NMEA_ONLY },
    { "ignored", FAULT_IGNORED },
    { "hangup", FAULT_HANGUP },
};

// A table of its own because "hangup" exists in both and stands for a different enumerator in
// each.
const KindName BLOCK_FAULT_NAMES[] = {
    { "short", BLOCK_FAULT_SHORT },
    { "corrupt", BLOCK_FAULT_CORRUPT },
    { "bad-checksum", BLOCK_FAULT_BAD_CHECKSUM },
    { "no-cs-prefix", BLOCK_FAULT_NO_CS_PREFIX },
    { "wrong-address", BLOCK_FAULT_WRONG_ADDRESS },
    { "hangup", BLOCK_FAULT_HANGUP },
    { "hangup-before", BLOCK_FAULT_HANGUP_BEFORE },
};

// The array size is deduced, so tables of different lengths work without an end mark or a count.
template <std::size_t N>
int kindOf(const KindName (&names)[N], const std::string& name)
{
    for (const KindName& entry : names)
        if (name == entry.name)
            return entry.kind;
    return -1;
}

// Whole-text decimal integer within low..high.
bool parseInteger(const std::string& text, long long low, long long high, long long* value)
{
    // strtoll would turn an empty text into 0 with end at the terminator, which would look like a
    // valid number.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused; leading blanks and a plus sign pass, as strtoll skips
    // them. On refusal *value keeps what it had.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// Takes whatever strtod reads as a whole, such as "0.5" or "1e3", and leaves *value alone when it
// refuses.
bool parseRate(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // A billion cycles a second is no rate a line carries; also keeps the period positive.
    if (*end != '\0' || !(parsed > 0.0) || parsed > 1e9)
        return false;
    *value = parsed;
    return true;
}

// Splits KIND[:COMMAND[#N]]. "no-reply:@AL#2" gives the command "@AL" and occurrence 2.
// "no-reply#2" is refused because without the colon the whole text is looked up as a kind;
// "no-reply:#2" is the form for any command. On false the fault may be half filled, so the caller
// must drop it.
bool parseFault(const std::string& text, SimFault* fault)
{
    std::size_t colon = text.find(':');
    // Without a colon, find returns npos and substr takes the whole text.
    fault->kind = kindOf(FAULT_NAMES, text.substr(0, colon));
    // An empty command stands for every command.
    fault->command = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // COMMAND#N: only the Nth time the command comes.
    if (std::size_t hash = fault->command.find('#'); hash != std::string::npos) {
        // An empty count, as in "@AL#", and a count of 0 are both refused; without a '#' the
        // occurrence keeps its initial value.
        if (!parseInteger(fault->command.substr(hash + 1), 1, LLONG_MAX, &fault->occurrence))
            return false;
        // Cuts from the '#' to the end, so that the command holds only the text to match.
        fault->command.erase(hash);
    }
    // The lookup above may have failed; its -1 is tested only here.
    return fault->kind >= 0;
}

// Unlike a command fault, this one must have its number: "short:3" applies to the third block
// request, "short" alone is refused.
bool parseBlockFault(const std::string& text, SimBlockFault* fault)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    // The lookup comes first, so the number is not parsed for an unknown kind.
    fault->kind = kindOf(BLOCK_FAULT_NAMES, text.substr(0, colon));
    return fault->kind >= 0 && parseInteger(text.substr(colon + 1), 1, LLONG_MAX, &fault->request);
}

// What the options fill in, and what the checks after them need to know.
struct ParseState {
    // Points to the caller's object, which is filled in place while parsing, not at the end.
    SimOptions* options = nullptr;
    // Kept here and not in SimOptions because it is only shorthand: checkCombinations turns it
    // into a rollover date and perhaps a log start.
    bool rolled = false;
    // Tells a date the user gave from the default set before parsing, even when both are the same.
    bool logStartGiven = false;
    std::string error;  // the first value refused
};

// Parses in long long and narrows afterwards. low and high must lie within int, or the cast could
// change the number.
bool setInt(const std::string& text, long long low, long long high, int* value)
{
    long long number = 0;
    if (!parseInteger(text, low, high, &number))
        return false;
    *value = static_cast<int>(number);
    return true;
}

// The synthetic log must fit a ring that the simulator holds in memory.
const long long MAX_SYNTHETIC_COUNT = 1000000;

// An option with a value: its name, the form a refused value is told to take, and
// how a value is taken into the options (false: refused).
struct ValueOption {
    const char* name;
    // Appended straight after the name, hence the leading blank: "--piece-ms 0" is answered with
    // "bad --piece-ms (1 to 1000): 0". Empty where no hint is given.
    const char* form;
    // A plain function pointer, so the lambdas in the table can't capture anything and reach the
    // options through state.
    bool (*take)(const std::string& text, ParseState* state);
};

// parseSimOptions registers each entry in a loop, so a new option with a value needs only an entry
// here and its line in USAGE. A function returns false to refuse the text; the message is built by
// the caller.
const ValueOption VALUE_OPTIONS[] = {
    { "--port-dir", "", [](const std::string& text, ParseState* state) {
         // An empty text is accepted here; checkCombinations refuses it as if the option were
         // missing.
         state->options->portDir = text;
         return true;
     } },
    { "--com", "", [](const std::string& text, ParseState* state) {
         return setInt(text, INT_MIN, INT_MAX, &state->options->com);
     } },
    { "--nmea-rate", " (a number above 0)", [](const std::string& text, ParseState* state) {
         return parseRate(text, &state->options->nmeaRate);
     } },
    { "--sentences", "", [](const std::string& text, ParseState* state) {
         state->options->sentencesFile = text;
         return true;
     } },
    { "--nmea-cycles", "", [](const std::string& text, ParseState* state) {
         // 0 is a valid count here, unlike for the fault numbers, which start at 1.
         return parseInteger(text, 0, LLONG_MAX, &state->options->nmeaCycles);
     } },
    { "--reply-line-end", " (crlf, lf or cr)", [](const std::string& text, ParseState* state) {
         // Any other word, also one in upper case, gives a null pointer, and the line end set
         // before stays.
         const char* end = text == "crlf" ? "\r\n" : text == "lf" ? "\n" : text == "cr" ? "\r" : nullptr;
         if (end)
             state->options->replyLineEnd = end;
         return end != nullptr;
     } },
    { "--read-start", "", [](const std::string& text, ParseState* state) {
         // initLogMemory needs this flag to tell "--read-start 0" from no option at all: for an
         // empty log the first gives equal pointers, the second an erased log. It is set before
         // the parse, which does no harm as a refused number ends the whole run of parsing in an
         // error.
         state->options->readStartGiven = true;
         return parseInteger(text, LLONG_MIN, LLONG_MAX, &state->options->readStart);
     } },
    { "--write-pos", "", [](const std::string& text, ParseState* state) {
         // Without this flag initLogMemory works out writePos from the length of the data.
         state->options->writePosGiven = true;
         return parseInteger(text, LLONG_MIN, LLONG_MAX, &state->options->writePos);
     } },
    { "--mem-start", "", [](const std::string& text, ParseState* state) {
         // The full range is accepted and not compared with --mem-end; initLogMemory gives a ring
         // without bytes when the end is not above the start.
         return parseInteger(text, LLONG_MIN, LLONG_MAX, &state->options->memStart);
     } },
    { "--mem-end", "", [](const std::string& text, ParseState* state) {
         return parseInteger(text, LLONG_MIN, LLONG_MAX, &state->options->memEnd);
     } },
    { "--hw", "", [](const std::string& text, ParseState* state) {
         state->options->hwVersion = text;
         return true;
     } },
    { "--sw", "", [](const std::string& text, ParseState* state) {
         state->options->swVersion = text;
         return true;
     } },
    { "--log", "", [](const std::string& text, ParseState* state) {
         state->options->logVersion = text;
         return true;
     } },
    { "--tracks", "", [](const std::string& text, ParseState* state) {
         // 0 is allowed and makes the synthetic log empty.
         return setInt(text, 0, MAX_SYNTHETIC_COUNT, &state->options->tracks);
     } },
    { "--points-per-track", "", [](const std::string& text, ParseState* state) {
         return setInt(text, 0, MAX_SYNTHETIC_COUNT, &state->options->pointsPerTrack);
     } },
    { "--waypoint-every", "", [](const std::string& text, ParseState* state) {
         // 0 switches waypoints off; syntheticLog tests for it before dividing.
         return setInt(text, 0, MAX_SYNTHETIC_COUNT, &state->options->waypointEvery);
     } },
    { "--log-start", " (YYYY-MM-DDTHH:MM:SS)", [](const std::string& text, ParseState* state) {
         // Keeps --rolled from replacing this date with its own log start.
         state->logStartGiven = true;
         return parseSimDateTime(text.c_str(), &state->options->logStartUtc);
     } },
    { "--rollover-at", " (YYYY-MM-DDTHH:MM:SS)", [](const std::string& text, ParseState* state) {
         // Also lets checkCombinations notice that --rolled was given as well.
         state->options->rolloverGiven = true;
         return parseSimDateTime(text.c_str(), &state->options->rolloverUtc);
     } },
    { "--log-file", "", [](const std::string& text, ParseState* state) {
         state->options->logFile = text;
         return true;
     } },
    { "--dump-log", "", [](const std::string& text, ParseState* state) {
         state->options->dumpLog = text;
         return true;
     } },
    { "--fault", "", [](const std::string& text, ParseState* state) {
         // Parsed into a local first, so that a refused text adds nothing to the list. Accepted
         // faults are kept in the order they were given.
         SimFault fault;
         if (!parseFault(text, &fault))
             return false;
         state->options->faults.push_back(fault);
         return true;
     } },
    { "--block-fault", " (KIND:N, N from 1)", [](const std::string& text, ParseState* state) {
         SimBlockFault fault;
         if (!parseBlockFault(text, &fault))
             return false;
         state->options->blockFaults.push_back(fault);
         return true;
     } },
    { "--baud", "", [](const std::string& text, ParseState* state) {
         // Starts at 1, because checkCombinations reads 0 as "no pacing asked for".
         return parseInteger(text, 1, 100000000, &state->options->baud);
     } },
    { "--piece-ms", " (1 to 1000)", [](const std::string& text, ParseState* state) {
         // Likewise starts at 1: 0 means that no piece length was given.
         return setInt(text, 1, 1000, &state->options->pieceMs);
     } },
    { "--transcript", "", [](const std::string& text, ParseState* state) {
         state->options->transcript = text;
         return true;
     } },
};

// The checks that involve more than one option, once all are read.
bool checkCombinations(ParseState* state)
{
    // Call it once, after all values were taken without an error. It changes the options as well
    // as checking them, and on false leaves its message in state->error.
    SimOptions* options = state->options;
    if (state->rolled) {
        // This must be tested before the flag is set below, or --rolled would be taken for a
        // second rollover.
        if (options->rolloverGiven) {
            state->error = "--rolled sets the rollover itself; give either it or --rollover-at";
            return false;
        }
        options->rolloverGiven = true;
        parseSimDateTime(SIM_ROLLED_WINDOW_END, &options->rolloverUtc);
        // Decided only now, so --log-start wins whether it comes before or after --rolled.
        if (!state->logStartGiven)
            parseSimDateTime(SIM_ROLLED_LOG_START, &options->logStartUtc);
    }
    // --garbage is let through without --baud because that stream has a pace of its own.
    if (options->pieceMs > 0 && options->baud == 0 && !options->garbage) {
        state->error = "--piece-ms cuts a paced line into pieces: give --baud too";
        return false;
    }
    // --help is the one case that needs no port directory. The checks above still apply to it, so
    // --help together with --piece-ms alone is refused.
    if (!options->help && options->portDir.empty()) {
        state->error = "--port-dir is required";
        return false;
    }
    return true;
}

} // namespace

// Accepts exactly 19 characters in one fixed form. text must end with a NUL; *seconds is written
// only on success, so a default in it survives a refusal.
bool parseSimDateTime(const char* text, long long* seconds)
{
    // Positions of the digits in "YYYY-MM-DDTHH:MM:SS" and the separators between them.
    const char pattern[] = "dddd-dd-ddTdd:dd:dd";
    // A 'd' in the pattern takes any digit, other characters must match themselves. A text that is
    // too short fails at its terminator, so the loop never reads beyond it.
    for (std::size_t i = 0; i < sizeof pattern - 1; ++i) {
        char want = pattern[i];
        if (want == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != want)
            return false;
    }
    // Refuses anything after the seconds, such as a "Z" or a fraction.
    if (text[sizeof pattern - 1] != '\0')
        return false;
    // Reads a fixed number of digits from a fixed position. The loop above has made sure that they
    // are digits, so no check is needed here.
    auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[at + i] - '0');
        return value;
    };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The pattern checks only the shape and would let month 99 through, so the values are tested
    // before they are converted.
    if (!isCalendarDateTime(year, month, day, hour, minute, second))
        return false;
    *seconds = utcSecondsOf(year, month, day, hour, minute, second);
    return true;
}

// The text has static storage: the caller neither frees it nor needs to copy it.
const char* simUsageText()
{
    return USAGE;
}


// Returns true with options filled, or false with a message in error. On false options may already
// hold some of the values, so it should not be used. It is meant to start from a fresh SimOptions,
// as faults are added to the lists already there.
bool parseSimOptions(int argc, char** argv, SimOptions* options, std::string* error)
{
    ParseState state;
    state.options = options;
    // Set before parsing so that --log-start can overwrite it, or --rolled afterwards.
    parseSimDateTime(SIM_DEFAULT_LOG_START, &options->logStartUtc);

    // The help text is USAGE, laid out by hand, so the options carry no descriptions here.
    CLI::App app { "", "logger-sim" };
    // Called without a name, this removes CLI11's own help flag, which would end the parse with an
    // exception. --help is then an ordinary flag, and printing the text is left to the caller.
    app.set_help_flag();
    app.add_flag("--help", options->help);
    app.add_flag("--silent", options->silent);
    app.add_flag("--garbage", options->garbage);
    app.add_flag("--erase-to-equal", options->eraseToEqual);
    app.add_flag("--record-on-stdin", options->recordOnStdin);
    // Goes to the state, since it takes effect only in checkCombinations.
    app.add_flag("--rolled", state.rolled);
    for (const ValueOption& option : VALUE_OPTIONS) {
        // Every value is checked in turn: a repeated option adds a fault or, for the others, the last one counts.
        app.add_option(option.name, [&state, &option](const CLI::results_t& values) {
               // Once a value is refused, the remaining ones are skipped, so the message names the
               // first. The references stay valid because state outlives app.parse and the table
               // is static.
               for (const std::string& text : values)
                   if (state.error.empty() && !option.take(text, &state))
                       state.error = std::string("bad ") + option.name + option.form + ": " + text;
               // Returns true even for a refused value: false would make CLI11 raise its own
               // conversion error in place of the message stored here.
               return true;
           })
            ->type_name("value")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    // CLI11 reports unknown options and missing values by throwing; these are turned into the same
    // false and message as refused values.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& refused) {
        *error = refused.what();
        return false;
    }
    // The combinations are checked only when every value was accepted, so a refused value is
    // reported before a conflict between options.
    if (!state.error.empty() || !checkCombinations(&state)) {
        *error = state.error;
        return false;
    }
    return true;
}
