#pragma once
// "Get Log": the download inside the common job frame, its progress in the
// status line and its result in the dialog.

#include "logger/log_download.h"

#include <optional>

struct DialogSession;

// The box and the label of a download's result (the label once the box is
// closed); no box for a download that came whole.
struct DownloadResultTexts {
    DownloadEnd end;
    const char16_t* box;
    const char16_t* label;
};

// The texts for report; none: the logger was never asked (the NMEA check
// failed, or a stop came first).
const DownloadResultTexts& downloadResultTexts(const std::optional<DownloadReport>& report);

// Shows a progress report in IDC_STATUS.
void showDownloadProgress(DialogSession& session, const DownloadProgress& progress);

// The job, inside the common job frame.
void logDownloadJob(DialogSession& session);
