#include "platform/config_dir.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string homeDir()
{
    if (const char* home = nonEmptyEnv("HOME"))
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

} // namespace

std::string hoviConfigDir()
{
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules ask.
    const char* config = nonEmptyEnv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/' ? std::string(config) : homeDir() + "/.config";
    return base + "/hovi";
}

std::string hoviDataDir()
{
    const char* data = nonEmptyEnv("XDG_DATA_HOME");
    std::string base = data && data[0] == '/' ? std::string(data) : homeDir() + "/.local/share";
    return base + "/hovi";
}
