#include "platform/settings_file.h"

#include "platform/config_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A settings file is a few lines; anything larger is not one.
const std::size_t MAX_SETTINGS_BYTES = 64 * 1024;

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\f\v";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lineError(int number, const std::string& message)
{
    return "line " + std::to_string(number) + ": " + message;
}

// Empty when the line is fine, else what is wrong with it.
std::string applyLine(const std::string& line, HoviSettings* settings)
{
    std::string content = trimmed(line.substr(0, line.find('#')));
    if (content.empty())
        return std::string();
    std::size_t equals = content.find('=');
    std::string key = equals == std::string::npos ? std::string() : trimmed(content.substr(0, equals));
    if (key.empty())
        return "\"" + content + "\" is not key=value";
    std::string value = trimmed(content.substr(equals + 1));
    if (key == "week-fix") {
        WeekFixMode mode;
        if (!parseWeekFixMode(value.c_str(), &mode))
            return "week-fix must be auto, off or a number of weeks from 0 to "
                + std::to_string(WEEK_FIX_MAX_WEEKS) + ", not \"" + value + "\"";
        settings->weekFixGiven = true;
        settings->weekFix = mode;
    }
    return std::string();
}

} // namespace

bool parseSettingsText(const std::string& text, HoviSettings* settings, std::string* error)
{
    // A byte order mark from an editor is no part of the first key.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool ok = true;
    int number = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        std::string problem = applyLine(text.substr(start, end - start), settings);
        if (!problem.empty() && ok) {
            *error = lineError(number, problem);
            ok = false;
        }
        start = end + 1;
    }
    return ok;
}

std::string settingsFilePath()
{
    return hoviConfigDir() + "/hovi.conf";
}

SettingsFileResult readSettingsFile(const std::string& path, HoviSettings* settings, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT)
            return SETTINGS_ABSENT;
        *error = "Cannot read " + path + ": " + std::strerror(errno) + "; check its permissions.";
        return SETTINGS_BAD;
    }
    std::string text;
    char buffer[4096];
    std::size_t length;
    while (text.size() <= MAX_SETTINGS_BYTES && (length = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, length);
    bool readError = std::ferror(file) != 0;
    int readErrno = errno;
    std::fclose(file);
    if (readError) {
        *error = "Cannot read " + path + ": " + std::strerror(readErrno) + "; it should be a text file.";
        return SETTINGS_BAD;
    }
    if (text.size() > MAX_SETTINGS_BYTES) {
        *error = path + " is larger than a settings file can be; it should hold a few key=value lines.";
        return SETTINGS_BAD;
    }
    std::string problem;
    if (!parseSettingsText(text, settings, &problem)) {
        *error = path + " " + problem + "; correct or remove that line.";
        return SETTINGS_BAD;
    }
    return SETTINGS_READ;
}
