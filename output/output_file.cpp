#include "output/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Card folders first, in the order the devices name them; the folder itself last.
const char* const CARD_FOLDERS[] = { "SD-MMC Card", "SD-MMCard", "Speicherkarte" };

enum CreateResult { CREATED, ALREADY_THERE, REFUSED };

// Creates path only if nothing of that name is there, so an existing file is
// never truncated, not even one that appears between a test and the create.
CreateResult createExclusive(const std::string& path, std::FILE** file)
{
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? ALREADY_THERE : REFUSED;
    *file = fdopen(fd, "w");
    if (*file)
        return CREATED;
    // The empty file is ours; leaving it would block every later try of this name.
    close(fd);
    unlink(path.c_str());
    return REFUSED;
}

} // namespace

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> outputLocations(const std::string& folder)
{
    std::vector<std::string> locations;
    for (const char* card : CARD_FOLDERS)
        locations.push_back(pathInFolder(folder, card));
    locations.push_back(folder);
    return locations;
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::FILE* openOutputFile(const std::string& folder, const std::string& bareName, std::string* createdPath)
{
    if (createdPath)
        createdPath->clear();
    if (bareName.empty() || bareName.find('/') != std::string::npos)
        return nullptr;
    for (const std::string& location : outputLocations(folder)) {
        std::string path = pathInFolder(location, bareName);
        std::FILE* file = nullptr;
        switch (createExclusive(path, &file)) {
        case CREATED:
            if (createdPath)
                *createdPath = path;
            return file;
        case ALREADY_THERE:
            return nullptr;
        case REFUSED:
            break;
        }
    }
    return nullptr;
}
