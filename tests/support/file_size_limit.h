#pragma once
// A full disk on demand: while a FileSizeLimit lives, no file of this process
// may grow past its limit, and a write past it fails with EFBIG (SIGXFSZ is
// ignored meanwhile).

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*oldHandler_)(int);
};
