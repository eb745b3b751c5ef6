#include "output/output_file.h"

#include "platform/c_format.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int PATH_SIZE = 256;

// Card folders first, in the order the devices name them; the bare name last.
const char* const LOCATION_PATTERNS[] = {
    "SD-MMC Card/%s",
    "SD-MMCard/%s",
    "Speicherkarte/%s",
    "%s",
};

enum CreateResult { CREATED, ALREADY_THERE, REFUSED };

// Creates path only if nothing of that name is there, so an existing file is
// never truncated, not even one that appears between a test and the create.
CreateResult createExclusive(const char* path, std::FILE** file)
{
    int fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? ALREADY_THERE : REFUSED;
    *file = fdopen(fd, "w");
    if (*file)
        return CREATED;
    // The empty file is ours; leaving it would block every later try of this name.
    close(fd);
    unlink(path);
    return REFUSED;
}

} // namespace

bool fileExists(const char* path)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

std::FILE* openOutputFile(const char* bareName)
{
    if (!bareName || !bareName[0])
        return nullptr;
    for (const char* pattern : LOCATION_PATTERNS) {
        char path[PATH_SIZE];
        int length = snprintfC(path, sizeof path, pattern, bareName);
        // A cut path would name another file; such a name is refused outright.
        if (length < 0 || length >= PATH_SIZE)
            return nullptr;
        std::FILE* file = nullptr;
        switch (createExclusive(path, &file)) {
        case CREATED:
            return file;
        case ALREADY_THERE:
            return nullptr;
        case REFUSED:
            break;
        }
    }
    return nullptr;
}
