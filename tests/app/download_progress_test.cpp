// The download's progress texts in the status line.

#include "app/jobs/download_job.h"
#include "app/jobs/dialog_session.h"
#include "app/resources/resource_ids.h"
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Records the item texts and answers everything else with a fixed value, so a test sees just what
// was written to the dialog and in which order.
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
    bool chooseFolder(const std::string&, std::string*) override { return false; }
    bool chooseDevice(const std::u16string&, const std::vector<std::string>&, std::size_t*) override { return false; }
    void showOutputFolder(const std::string&, bool) override {}
    void endDialog(int) override {}

    std::vector<std::pair<int, std::string>> texts;
};

struct ProgressCase {
    DownloadProgress progress;  // kind, points done, points in all, tracks, failed attempts, budget
    const char* text;
};

TEST(DownloadProgressTest, EachCodeHasItsStatusText)
{
    const ProgressCase cases[] = {
        { { ProgressKind::BLOCKS, 0, 0, 0, 0, 1 }, "LOG: 0/0 points 0 tracks" },
        { { ProgressKind::BLOCKS, 4096, 131072, 12, 3, 52 }, "LOG: 4096/131072 points 12 tracks" },
        { { ProgressKind::TIMEOUT, 256, 312, 1, 1, 1 }, "Timeout: 1/1" },
        { { ProgressKind::BAD_CHECKSUM, 0, 312, 0, 2, 11 }, "Checksum: 2/11" },
        { { ProgressKind::FILE_NOT_CREATED, 256, 1200, 1, 0, 1 }, "ERROR: Cannot open file!" },
        { { ProgressKind::FILE_WRITE_FAILED, 512, 1200, 2, 0, 1 }, "ERROR: Cannot write file!" },
        { { static_cast<ProgressKind>(-1), 1, 2, 0, 5, 6 }, "???: 1/2" },
        { { static_cast<ProgressKind>(99), 7, 8, 9, 0, 1 }, "???: 7/8" },
        { { static_cast<ProgressKind>(99), -1, INT_MIN, 0, 0, 1 }, "???: -1/-2147483648" },
        { { ProgressKind::BLOCKS, INT_MIN, INT_MIN, INT_MIN, 0, 1 }, "LOG: -2147483648/-2147483648 points -2147483648 tracks" },
    };
    TextRecorder dialog;
    DialogSession session;
    session.mainDialog = &dialog;
    for (const ProgressCase& c : cases) {
        // Cleared for each case, so the comparison below also proves that one call writes exactly
        // one text, and to the status line only.
        dialog.texts.clear();
        showDownloadProgress(session, c.progress);
        EXPECT_EQ(dialog.texts, (std::vector<std::pair<int, std::string>> { { IDC_STATUS, c.text } })) << c.text;
    }
}

} // namespace
