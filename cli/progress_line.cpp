/*
 * Turns download reports into one status line and redraws it in place on stderr, with the speed
 * averaged since the ProgressLine was constructed.
 */
#include "cli/progress_line.h"

#include "output/log_point.h"
#include "platform/c_format.h"
#include "platform/monotonic_clock.h"

#include <cstdio>
#include <unistd.h>

std::string progressLineText(const DownloadProgress& p, double elapsedSeconds)
{
    // Negative counts become 0 for the arithmetic only; the text prints them as reported.
    const double done = p.pointsDone > 0 ? p.pointsDone : 0;
    const double total = p.pointsTotal > 0 ? p.pointsTotal : 0;
    const double percent = total > 0 ? 100.0 * done / total : 0.0;
    const double bytesPerSecond = elapsedSeconds > 0 ? done * LOG_RECORD_SIZE / elapsedSeconds : 0.0;
    std::string text = formatC("%d/%d points  %3.0f%%  %6.0f B/s", p.pointsDone, p.pointsTotal, percent, bytesPerSecond);
    if (done > 0 && total > done && elapsedSeconds > 0) {
        // With 300 of 1200 points done in 60 s, 900 * 60 / 300 gives 180 s, shown as "3:00 left";
        // adding 0.5 rounds to the nearest second.
        long left = static_cast<long>((total - done) * elapsedSeconds / done + 0.5);
        text += formatC("  %ld:%02ld left", left / 60, left % 60);
    }
    if (p.errorCount > 0)
        text += formatC("  retries %d/%d", p.errorCount, p.errorBudget);
    return text;
}

ProgressLine::ProgressLine()
    : terminal_(isatty(STDERR_FILENO) == 1)
    , startNs_(monotonicNowNs())
{
}

void ProgressLine::show(const DownloadProgress& progress)
{
    if (!terminal_)
        return;
    double elapsed = static_cast<double>(monotonicNowNs() - startNs_) / 1e9;
    // Erasing to the line's end first keeps the tail of a longer earlier text from showing.
    std::fprintf(stderr, "\r\033[K%s", progressLineText(progress, elapsed).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::clear()
{
    if (!terminal_ || !drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
