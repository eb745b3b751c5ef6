// The download's progress texts in the status line.

#include "app/job_state.h"
#include "logger/log_download.h"
#include "platform/wide_text.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Replays one table of progress codes through showDownloadProgress and checks the exact status
// text of each. The function finds its dialog through the global g_mainDialog, so a recording
// dialog is installed there first; it keeps control id and UTF-8 text of every call. Clearing it
// before each case makes the comparison also catch a second text or a wrong control.
class TextRecorder : public DialogServices {
public:
    void setItemText(int controlId, const std::u16string& text) override { texts.push_back({ controlId, toUtf8(text) }); }
    int messageBox(const std::u16string&, const std::u16string&, int) override { return IDOK; }
    unsigned itemUnsigned(int, bool* converted) override
    {
        *converted = false;
        return 0;
    }
    int checkState(int) override { return 0; }
    void endDialog(int) override {}

    std::vector<std::pair<int, std::string>> texts;
};

struct ProgressCase {
    int code, a, b, c;
    const char* text;
};

TEST(DownloadProgressTest, EachCodeHasItsStatusText)
{
    const ProgressCase cases[] = {
        { 1, 0, 0, 0, "LOG: 0/0 points 0 tracks" },
        { 1, 4096, 131072, 12, "LOG: 4096/131072 points 12 tracks" },
        { 2, 1, 1, 0, "Timeout: 1/1" },
        { 3, 2, 11, 0, "Checksum: 2/11" },
        { 4, 1, 2, 0, "???: 1/2" },
        { 5, 256, 1200, 1, "ERROR: Cannot open file!" },
        { 6, 512, 1200, 2, "ERROR: Cannot write file!" },
        { 0, 7, 8, 9, "???: 7/8" },
        { 7, -1, INT_MIN, 0, "???: -1/-2147483648" },
        { 1, INT_MIN, INT_MIN, INT_MIN, "LOG: -2147483648/-2147483648 points -2147483648 tracks" },
    };
    TextRecorder dialog;
    g_mainDialog.store(&dialog);
    for (const ProgressCase& c : cases) {
        dialog.texts.clear();
        showDownloadProgress(c.code, c.a, c.b, c.c);
        EXPECT_EQ(dialog.texts, (std::vector<std::pair<int, std::string>> { { IDC_STATUS, c.text } })) << c.code;
    }
    // The recorder lives on this stack frame, so the global must let go of it before the test
    // returns.
    g_mainDialog.store(nullptr);
}

} // namespace
