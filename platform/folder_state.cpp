/*
 * Asks stat() what stands at the path, then access() whether it can be used.
 */
#include "platform/folder_state.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FolderState folderState(const std::string& folder)
{
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    // A refused lookup, such as EACCES on a parent folder, counts as not writable.
    if (stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FOLDER_MISSING : FOLDER_NOT_WRITABLE;
    if (!S_ISDIR(info.st_mode))
        return FOLDER_NOT_A_FOLDER;
    // access() also answers for a read-only mount (EROFS).
    return access(path, W_OK | X_OK) == 0 ? FOLDER_WRITABLE : FOLDER_NOT_WRITABLE;
}
