/*
 * Lowers only the soft file-size limit and keeps the hard one, so the destructor can raise it
 * again without privileges.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t limit)
    : oldHandler_(std::signal(SIGXFSZ, SIG_IGN))
{
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
}
