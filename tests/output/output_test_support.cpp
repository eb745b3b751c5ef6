/*
 * Gives the output tests a temporary working folder that lasts as long as its object, and turns
 * streams, folder trees and build stamps into text and lists that can be compared exactly.
 */
#include "tests/output/output_test_support.h"

#include "platform/build_info.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

WorkingDirScope::WorkingDirScope()
{
    char buffer[4096];
    // On failure ok_ stays false and the destructor changes nothing.
    if (getcwd(buffer, sizeof buffer) && !dir_.path().empty()) {
        previous_ = buffer;
        ok_ = chdir(dir_.path().c_str()) == 0;
    }
}

WorkingDirScope::~WorkingDirScope()
{
    // Back out before TempDir removes the folder.
    if (ok_ && chdir(previous_.c_str()) != 0)
        std::abort();
}

std::string captureStream(const std::function<void(std::FILE*)>& write)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    if (!stream)
        return "<open_memstream failed>";
    write(stream);
    // Closing completes data and size, so neither may be read earlier.
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

std::vector<std::string> filesBelow(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // An error ends the walk and leaves the files found so far.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_directory())
            files.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string withBuildStampsReplaced(std::string text)
{
    std::string stamp = std::string(buildDate()) + " " + buildTime();
    // Only the first stamp is replaced; text without one comes back unchanged.
    std::size_t at = text.find(stamp);
    if (at != std::string::npos)
        text.replace(at, stamp.size(), "@DATE@ @TIME@");
    return text;
}
