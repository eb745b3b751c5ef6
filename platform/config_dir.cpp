/*
 * Builds hovi's folder paths from the XDG variables or defaults under the home folder; it only
 * joins text and creates no folder.
 */
#include "platform/config_dir.h"

#include "platform/home_path.h"

#include <cstdlib>

namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as not set, so a pointer returned here has at least one
    // character to look at.
    return value && *value ? value : nullptr;
}

} // namespace

std::string hoviConfigDir()
{
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules ask.
    const char* config = nonEmptyEnv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/hovi";
}

std::string hoviDataDir()
{
    const char* data = nonEmptyEnv("XDG_DATA_HOME");
    std::string base = data && data[0] == '/' ? std::string(data) : homeFolder() + "/.local/share";
    return base + "/hovi";
}

std::string hoviCacheDir()
{
    const char* cache = nonEmptyEnv("XDG_CACHE_HOME");
    std::string base = cache && cache[0] == '/' ? std::string(cache) : homeFolder() + "/.cache";
    return base + "/hovi";
}
