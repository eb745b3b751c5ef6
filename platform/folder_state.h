#pragma once
// Whether files can be created in a folder, told before a job tries it.

#include <string>

enum FolderState {
    FOLDER_WRITABLE,      // a folder we may create files in
    FOLDER_MISSING,       // nothing of that name (or a path through a missing folder)
    FOLDER_NOT_A_FOLDER,  // a file or another non-folder stands there
    FOLDER_NOT_WRITABLE,  // a folder, but closed to us (permissions, read-only mount)
};

// The state of folder; "" is the working folder.
FolderState folderState(const std::string& folder);
