#pragma once
// "Get Log": the download inside the common job frame, its progress in the
// status line and its result in the dialog.

#include "logger/log_download.h"

struct DialogSession;

// Shows a progress report in IDC_STATUS.
void showDownloadProgress(DialogSession& session, const DownloadProgress& progress);

// The job, inside the common job frame.
void logDownloadJob(DialogSession& session);
