#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

void clearFolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        std::string name = path + "/" + entry->d_name;
        if (unlink(name.c_str()) != 0)
            clearFolder(name);
    }
    closedir(dir);
}

} // namespace

void enterScratchFolder()
{
    static bool entered = false;
    if (entered)
        return;
    char name[] = "/tmp/hovi-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0)
        std::abort();
    entered = true;
}

void clearScratchFolder() { clearFolder("."); }
