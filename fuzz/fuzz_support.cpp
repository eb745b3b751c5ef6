#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string g_folder;  // the scratch folder's own path

std::string readAll(const std::string& path)
{
    std::string contents;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return contents;
    char buffer[16384];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        contents.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return contents;
}

// Takes the files under path into *files (when given) and removes them and
// the folders below; path itself stays.
void takeFolder(const std::string& path, std::vector<ScratchFile>* files)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        std::string name = path == "." ? entry->d_name : path + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            takeFolder(name, files);
            rmdir(name.c_str());
            continue;
        }
        if (files)
            files->push_back({ name, readAll(name) });
        unlink(name.c_str());
    }
    closedir(dir);
}

void removeScratchFolder()
{
    if (g_folder.empty() || chdir("/") != 0)
        return;
    takeFolder(g_folder, nullptr);
    rmdir(g_folder.c_str());
}

} // namespace

// A quarantine of freed memory far smaller than the default 256 MB: it still
// holds everything an input frees, and the allocator then reuses warm pages
// instead of faulting in fresh ones on every input. Allocation and free
// stacks of eight frames (not thirty) name the culprit as well and cost far
// less on every allocation; a report's own stack stays whole.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:malloc_context_size=8";
}

void enterScratchFolder()
{
    if (!g_folder.empty())
        return;
    // In memory where there is room: the download syncs every file it
    // writes, which a disk makes cost milliseconds an input.
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm/hovi-fuzz-XXXXXX" : "/tmp/hovi-fuzz-XXXXXX";
    if (mkdtemp(name.data()) == nullptr || chdir(name.c_str()) != 0)
        std::abort();
    g_folder = name;
    std::atexit(removeScratchFolder);
}

std::vector<ScratchFile> takeScratchFiles()
{
    std::vector<ScratchFile> files;
    takeFolder(".", &files);
    return files;
}
