/*
 * Reads and rewrites "key=value" settings text. parseLine takes a line apart for both directions:
 * applyLine puts the result into HoviSettings, and withSettingsValue uses it to find the line to
 * replace, so both agree on what a key is. Saving reads the old text, edits it in memory and hands
 * the whole to writeFileWhole. settingsValueText quotes values in the form that unquoted() undoes,
 * so the two must change together. Reading only overwrites fields that have a good line; the
 * others keep what the caller put there.
 */
#include "platform/settings_file.h"

#include "platform/config_dir.h"
#include "platform/durable_file.h"
#include "platform/home_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A settings file is a few lines; anything larger is not one.
const std::size_t MAX_SETTINGS_BYTES = 64 * 1024;
// "\n" is absent because splitLines has already removed it; "\r" is here so that files with CRLF
// line ends read like the others.
const char* const BLANKS = " \t\r\f\v";
const char* const BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Text of blanks alone gives an empty string. The second search needs no check, since the first
// has found a character that is not blank.
std::string trimmed(const std::string& text)
{
    std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

std::string lineError(int number, const std::string& message)
{
    return "line " + std::to_string(number) + ": " + message;
}

// One line of the file, taken apart.
struct SettingsLine {
    // A line refused for its quoted value still has its key here, so withSettingsValue can replace
    // such a line.
    std::string key;                          // empty for a blank or comment line
    std::string value;                        // without blanks around it, unquoted
    // For a quoted value this is the "#" after the closing quote, not one inside the quotes.
    std::size_t commentAt = std::string::npos;  // where a trailing "# ..." starts
    std::string problem;                      // why the line is refused, if it is
};

// The text of a quoted value from just after its opening quote; *end gets
// the offset after the closing quote, npos when there is none.
std::string unquoted(const std::string& text, std::size_t start, std::size_t* end)
{
    std::string value;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            *end = i + 1;
            return value;
        }
        // Only these three pairs are escapes. Any other backslash stays in the value together with
        // the character after it, so \t remains two characters.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == 'n')) {
            ++i;
            value += text[i] == 'n' ? '\n' : text[i];
        } else {
            value += c;
        }
    }
    *end = std::string::npos;
    return value;
}

// Sorts out comment and blank lines first, then a missing key, then bare and quoted values. The
// first "#" ends a bare value, but a quoted one ends where unquoted() says, so the position found
// at the start does not hold for it.
SettingsLine parseLine(const std::string& line)
{
    SettingsLine parsed;
    std::size_t hash = line.find('#');
    std::size_t equals = line.find('=');
    std::string content = trimmed(line.substr(0, hash));
    // An "=" after the "#" belongs to the comment: "# a=b" is a plain comment, while "abc # a=b"
    // is refused because of "abc".
    if (equals == std::string::npos || (hash != std::string::npos && hash < equals)) {
        parsed.commentAt = hash;
        if (!content.empty())
            parsed.problem = "\"" + content + "\" is not key=value";
        return parsed;
    }
    parsed.key = trimmed(line.substr(0, equals));
    if (parsed.key.empty()) {
        parsed.problem = "\"" + content + "\" is not key=value";
        return parsed;
    }
    std::size_t start = line.find_first_not_of(BLANKS, equals + 1);
    if (start == std::string::npos || line[start] != '"') {
        // In "folder = /a # b" the "=" is at 7 and the "#" at 12, so 4 characters from offset 8
        // are taken and trimmed to "/a". With nothing between the two the value is empty.
        parsed.value = trimmed(line.substr(equals + 1, hash == std::string::npos ? std::string::npos : hash - equals - 1));
        parsed.commentAt = hash;
        return parsed;
    }
    std::size_t end = 0;
    parsed.value = unquoted(line, start + 1, &end);
    if (end == std::string::npos) {
        parsed.problem = "the value of " + parsed.key + " has no closing quote";
        return parsed;
    }
    // When the line ends at the closing quote this gives npos, which then also stands for "no
    // comment".
    std::size_t after = line.find_first_not_of(BLANKS, end);
    if (after != std::string::npos && line[after] != '#') {
        parsed.problem = "\"" + trimmed(line) + "\" has text after its quoted value";
        return parsed;
    }
    parsed.commentAt = after;
    return parsed;
}

// Empty when the line is fine, else what is wrong with it.
std::string applyLine(const std::string& line, const SettingsValueCheck& weekFixCheck, HoviSettings* settings)
{
    SettingsLine parsed = parseLine(line);
    if (!parsed.problem.empty())
        return parsed.problem;
    if (parsed.key == "week-fix") {
        // The check sees the value without its quotes and runs before the fields change, so a
        // refused line leaves an earlier good one in force.
        std::string problem = weekFixCheck ? weekFixCheck(parsed.value) : std::string();
        if (!problem.empty())
            return problem;
        settings->weekFixGiven = true;
        settings->weekFix = parsed.value;
    } else if (parsed.key == "folder") {
        settings->folderGiven = true;
        // The quotes are gone by now, so a quoted "~/GPS #2" is expanded as well.
        settings->folder = expandHome(parsed.value);
    } else if (parsed.key == "archive") {
        // The comparison is exact: "On" or "yes" is refused, and the setting keeps the value it
        // had.
        if (parsed.value != "on" && parsed.value != "off")
            return "archive must be on or off, not \"" + parsed.value + "\"";
        settings->archive = parsed.value == "on";
    } else if (parsed.key == "waypoints") {
        if (parsed.value != "on" && parsed.value != "off")
            return "waypoints must be on or off, not \"" + parsed.value + "\"";
        settings->waypoints = parsed.value == "on";
    } else if (parsed.key == "split") {
        if (parsed.value != "none" && parsed.value != "track" && parsed.value != "day")
            return "split must be none, track or day, not \"" + parsed.value + "\"";
        settings->split = parsed.value;
    } else {
        settings->otherKeys[parsed.key] = parsed.value;
    }
    return std::string();
}

// The lines of text without their "\n", the last one possibly empty.
std::vector<std::string> splitLines(const std::string& text)
{
    // "a\n" gives "a" and "", and an empty text gives one empty line. Joining the lines with "\n"
    // therefore restores the text exactly, which withSettingsValue relies on to keep the end of
    // the file as it was.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Appends to text, which must come in empty for the size limit to hold. Only ENOENT counts as
// absent; it leaves text and error untouched.
SettingsFileResult readSettingsText(const std::string& path, std::string* text, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT)
            return SETTINGS_ABSENT;
        *error = "Cannot read " + path + ": " + std::strerror(errno) + "; check its permissions.";
        return SETTINGS_BAD;
    }
    char buffer[4096];
    std::size_t length;
    // Reading goes on at exactly the limit, because only a further byte tells a full file from one
    // that is too large. Past the limit it stops, so at most one buffer too much is held.
    while (text->size() <= MAX_SETTINGS_BYTES && (length = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, length);
    bool readError = std::ferror(file) != 0;
    // Kept before fclose(), which may change errno.
    int readErrno = errno;
    std::fclose(file);
    if (readError) {
        *error = "Cannot read " + path + ": " + std::strerror(readErrno) + "; it should be a text file.";
        return SETTINGS_BAD;
    }
    if (text->size() > MAX_SETTINGS_BYTES) {
        *error = path + " is larger than a settings file can be; it should hold a few key=value lines.";
        return SETTINGS_BAD;
    }
    return SETTINGS_READ;
}

} // namespace

bool parseSettingsText(const std::string& text, const SettingsValueCheck& weekFixCheck, HoviSettings* settings,
    std::string* error)
{
    // A byte order mark from an editor is no part of the first key.
    std::size_t skip = text.compare(0, 3, BYTE_ORDER_MARK) == 0 ? 3 : 0;
    bool ok = true;
    int number = 0;
    for (const std::string& line : splitLines(text.substr(skip))) {
        ++number;
        std::string problem = applyLine(line, weekFixCheck, settings);
        if (!problem.empty() && ok) {
            *error = lineError(number, problem);
            ok = false;
        }
    }
    return ok;
}

std::string settingsFilePath()
{
    return hoviConfigDir() + "/hovi.conf";
}

SettingsFileResult readSettingsFile(const std::string& path, const SettingsValueCheck& weekFixCheck,
    HoviSettings* settings, std::string* error)
{
    std::string text;
    SettingsFileResult read = readSettingsText(path, &text, error);
    if (read != SETTINGS_READ)
        return read;
    std::string problem;
    if (!parseSettingsText(text, weekFixCheck, settings, &problem)) {
        *error = path + " " + problem + "; correct or remove that line.";
        return SETTINGS_BAD;
    }
    return SETTINGS_READ;
}

std::string settingsValueText(const std::string& value)
{
    // Bare text would lose outer blanks to trimming, be cut at a "#" or be split at a line break.
    // A backslash alone needs no quotes, since escapes are read only inside them. The test for an
    // empty value must come before front() and back(), which need a character.
    bool bare = value.find_first_of("#\"\n") == std::string::npos
        && (value.empty() || (std::strchr(BLANKS, value.front()) == nullptr && std::strchr(BLANKS, value.back()) == nullptr));
    if (bare)
        return value;
    std::string text = "\"";
    for (char c : value) {
        // Without the doubled backslash, a value holding a backslash followed by the letter n
        // would come back as a line break.
        if (c == '"' || c == '\\')
            text += '\\';
        text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return text + "\"";
}

std::string folderSettingText(const std::string& folder)
{
    // Shortening comes before quoting, the reverse of reading, where the quotes go first and
    // expandHome follows.
    return settingsValueText(homeShortened(folder));
}

std::string withSettingsValue(const std::string& text, const std::string& key, const std::string& valueText)
{
    std::string result;
    bool replaced = false;
    std::vector<std::string> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        bool last = i + 1 == lines.size();
        // Left in place, the mark would become part of the first key and hide it from the
        // comparison below.
        std::string prefix = i == 0 && line.compare(0, 3, BYTE_ORDER_MARK) == 0 ? BYTE_ORDER_MARK : "";
        std::string body = line.substr(prefix.size());
        // Taken off so that a comment copied from the body does not carry the "\r" along; it is
        // put back at the end of the new line.
        std::string ending = !body.empty() && body.back() == '\r' ? "\r" : "";
        body.resize(body.size() - ending.size());
        SettingsLine parsed = parseLine(body);
        if (parsed.key != key) {
            result += line + (last ? "" : "\n");
            continue;
        }
        // The reader lets the last line of a key count, so a later one left standing would
        // override the new value.
        if (replaced)
            continue;  // an earlier line of the key holds the value now
        replaced = true;
        // Blanks around the "=" are not kept: setting split to none turns "split = day  # x" into
        // "split=none # x".
        result += prefix + key + "=" + valueText;
        if (parsed.commentAt != std::string::npos)
            result += " " + body.substr(parsed.commentAt);
        result += ending + "\n";
    }
    if (!replaced) {
        // A text whose last line has no line break needs one first, or the new key would run on
        // from that line.
        if (!result.empty() && result.back() != '\n')
            result += "\n";
        result += key + "=" + valueText + "\n";
    }
    return result;
}

bool saveSettingsValue(const std::string& linkOrPath, const std::string& key, const std::string& valueText,
    std::string* error)
{
    std::string text;
    // An absent file passes with an empty text, so the first save creates it. The lines are not
    // checked here, so a file with a refused line can still be saved to.
    if (readSettingsText(linkOrPath, &text, error) == SETTINGS_BAD) {
        *error += " The setting was not saved.";
        return false;
    }
    // A settings file linked from elsewhere (a dotfiles folder) is replaced
    // where it lives; the link stays.
    std::string path = linkOrPath;
    struct stat entry;
    // lstat() looks at the link itself, where stat() would follow it. realpath() allocates its
    // result, which has to be freed here.
    if (lstat(linkOrPath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        char* target = realpath(linkOrPath.c_str(), nullptr);
        if (target) {
            path = target;
            std::free(target);
        }
    }
    std::size_t slash = path.rfind('/');
    // "hovi.conf" gives ".", "/hovi.conf" gives "/", and "/a/hovi.conf" gives "/a".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // The message takes its reason from errno, so the error of a DurableResult must be copied
    // there before each call.
    auto fail = [&](const std::string& what) {
        *error = "Cannot save " + path + ": " + what + ": " + std::strerror(errno) + "; check that " + folder
            + " is yours and writable.";
        return false;
    };
    // The configuration is private: folders made 0700, the file 0600.
    DurableResult made = makeFolders(folder, 0700);
    if (made.step != DURABLE_OK) {
        errno = made.error;
        return fail("cannot create its folder");
    }
    DurableResult saved = writeFileWhole(path, withSettingsValue(text, key, valueText), 0600);
    errno = saved.error;
    switch (saved.step) {
    case DURABLE_OK:
        break;
    case DURABLE_CREATE_FAILED:
        return fail("cannot create a temporary file");
    case DURABLE_WRITE_FAILED:
        return fail("cannot write " + saved.path);
    case DURABLE_SYNC_FAILED:
        return fail("cannot sync its folder");
    case DURABLE_FOLDER_FAILED:
    case DURABLE_NAME_TAKEN:
    case DURABLE_RENAME_FAILED:
        return fail("cannot replace it");
    }
    return true;
}
