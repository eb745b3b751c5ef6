#include "logger/download_outcome.h"

LineOutcome lineOutcomeOf(LogResult result)
{
    switch (result) {
    case LOG_OK: return LineOutcome::OK;
    case LOG_TIMEOUT: return LineOutcome::TIMEOUT;
    case LOG_BAD_CHECKSUM: return LineOutcome::BAD_CHECKSUM;
    case LOG_LINE_LOST: return LineOutcome::LOST;
    default: return LineOutcome::FAILED;
    }
}

FilesOutcome filesOutcomeOf(GpxWriteResult result)
{
    switch (result) {
    case GPX_WRITTEN: return FilesOutcome::WRITTEN;
    case GPX_NO_RECORDS: return FilesOutcome::NO_RECORDS;
    case GPX_NOT_CREATED: return FilesOutcome::NOT_CREATED;
    case GPX_WRITE_FAILED: return FilesOutcome::WRITE_FAILED;
    case GPX_NAME_TAKEN: return FilesOutcome::NAME_TAKEN;
    }
    return FilesOutcome::NOT_CREATED;
}
