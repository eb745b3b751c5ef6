#include "output/output_file.h"

#include "platform/c_format.h"

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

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

std::FILE* openOutputFile(const char* bareName, char* createdPath)
{
    if (createdPath)
        createdPath[0] = '\0';
    if (!bareName || !bareName[0])
        return nullptr;
    for (const char* pattern : LOCATION_PATTERNS) {
        char path[OUTPUT_PATH_SIZE];
        int length = snprintfC(path, sizeof path, pattern, bareName);
        // A cut path would name another file; such a name is refused outright.
        if (length < 0 || length >= OUTPUT_PATH_SIZE)
            return nullptr;
        std::FILE* file = nullptr;
        switch (createExclusive(path, &file)) {
        case CREATED:
            if (createdPath)
                snprintfC(createdPath, OUTPUT_PATH_SIZE, "%s", path);
            return file;
        case ALREADY_THERE:
            return nullptr;
        case REFUSED:
            break;
        }
    }
    return nullptr;
}

bool finishOutputFile(std::FILE* file)
{
    if (!file)
        return false;
    // The error indicator is sticky: it also tells of a buffered write that
    // failed long before this call.
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    // A full or failing card may accept the write and refuse the data only
    // when it has to store it; fsync makes it tell now.
    bool stored = written && fsync(fileno(file)) == 0;
    bool closed = std::fclose(file) == 0;
    return written && stored && closed;
}

namespace {

// A new file is on the device only once its folder's entry is too. Folders
// of file systems that cannot sync them (EINVAL) are taken as they are.
bool syncFolderOf(const char* path)
{
    std::string folder = path;
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash == 0 ? 1 : slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

} // namespace

bool finishOrRemoveOutputFile(std::FILE* file, const char* path)
{
    bool finished = finishOutputFile(file);
    if (finished && path && path[0])
        finished = syncFolderOf(path);
    if (!finished && path && path[0])
        unlink(path);
    return finished;
}
