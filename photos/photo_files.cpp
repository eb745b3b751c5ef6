#include "photos/photo_files.h"

#include "platform/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace {

std::string lowerExtension(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Raw formats of the common camera makers; exiv2 reads the time from most.
// Their maker notes point into the file by offset, so a rewrite in place is
// a risk we do not take with the user's originals.
const std::set<std::string> RAW_EXTENSIONS { "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "iiq", "k25",
    "kdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f" };

struct Lister {
    bool recursive;
    PhotoListing listing;
    std::set<std::string> folders;

    void addPhoto(const std::string& path)
    {
        listing.photos.push_back(path);
        std::string folder = folderOfPath(path);
        if (folders.insert(folder).second)
            listing.folders.push_back(folder);
    }

    void listFolder(const std::string& folder)
    {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            listing.problems.push_back({ folder, std::strerror(errno) });
            return;
        }
        std::vector<std::string> files, subfolders;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            std::string path = (folder.ends_with("/") ? folder : folder + "/") + name;
            // A linked folder is not followed: it may lead back up.
            struct stat status;
            if (lstat(path.c_str(), &status) != 0)
                continue;
            if (S_ISLNK(status.st_mode) && (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)))
                continue;
            if (S_ISDIR(status.st_mode))
                subfolders.push_back(path);
            else if (S_ISREG(status.st_mode) && photoFormatOf(path) != PHOTO_OTHER)
                files.push_back(path);
        }
        closedir(dir);
        std::sort(files.begin(), files.end());
        std::sort(subfolders.begin(), subfolders.end());
        for (const std::string& file : files)
            addPhoto(file);
        if (recursive)
            for (const std::string& subfolder : subfolders)
                listFolder(subfolder);
    }
};

} // namespace

PhotoFormat photoFormatOf(const std::string& path)
{
    std::string extension = lowerExtension(path);
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe")
        return PHOTO_JPEG;
    return RAW_EXTENSIONS.contains(extension) ? PHOTO_RAW : PHOTO_OTHER;
}

PhotoListing listPhotos(const std::vector<std::string>& paths, bool recursive)
{
    Lister lister { recursive, {}, {} };
    for (const std::string& path : paths) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            lister.listing.problems.push_back({ path, std::strerror(errno) });
        else if (S_ISDIR(status.st_mode))
            lister.listFolder(path);
        else
            lister.addPhoto(path);
    }
    return lister.listing;
}
