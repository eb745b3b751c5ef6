/*
 * Finds the home folder and converts paths to and from their "~" form. Both conversions ask
 * homeFolder() anew on each call, and both hand the path back unchanged when it answers with an
 * empty string.
 */
#include "platform/home_path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // No HOME (started from a service): the account's own home folder.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> text(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

std::string expandHome(const std::string& path)
{
    if (path != "~" && path.rfind("~/", 0) != 0)
        return path;
    std::string home = homeFolder();
    if (home.empty())
        return path;
    // "/" as home must not turn "~/GPS" into "//GPS".
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (path == "~")
        return home;
    // With home "/home/ute", "~/GPS" gives "/home/ute" plus "/GPS"; with "/" the path's own slash
    // serves alone.
    return (home == "/" ? "" : home) + path.substr(1);
}

std::string homeShortened(const std::string& path)
{
    std::string home = homeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.empty() || home == "/")
        return path;
    if (path == home || path == home + "/")
        return "~";
    // The slash in the comparison keeps "/home/uta" from matching a home of "/home/ut".
    if (path.compare(0, home.size() + 1, home + "/") == 0)
        return "~" + path.substr(home.size());
    return path;
}
