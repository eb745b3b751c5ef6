#pragma once
// A dialog without widgets, for tests and automation: it keeps every
// control's text and check state, reports every text and message box to a
// sink as it happens, and answers boxes from a script.

#include "app/dialog/dialog_services.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ScriptedDialog : public DialogServices {
public:
    // Receives "text ID TEXT", "box CAPTION|TEXT", "choose START",
    // "devices CAPTION|LABEL|LABEL..." and "exit CODE" lines (UTF-8). The folder line is kept, not reported: ask
    // outputFolder().
    using EventSink = std::function<void(const std::string& line)>;

    // Starts with the initial texts of IDD_MAIN.
    explicit ScriptedDialog(EventSink sink = nullptr);

    void setItemText(int controlId, const std::u16string& text) override;
    int messageBox(const std::u16string& text, const std::u16string& caption, int buttons) override;
    unsigned itemUnsigned(int controlId, bool* converted) override;
    int checkState(int controlId) override;
    bool chooseFolder(const std::string& start, std::string* chosen) override;
    bool chooseDevice(const std::u16string& caption, const std::vector<std::string>& choices,
        std::size_t* chosen) override;
    void showOutputFolder(const std::string& folder, bool filesWritten) override;
    void endDialog(int result) override;

    // The user's side.
    void typeText(int controlId, const std::u16string& text);  // no event
    void setChecked(int controlId, bool checked);
    // The answer to the next OK/Cancel box (IDOK or IDCANCEL); without one, OK.
    void queueAnswer(int answer);
    // The folder the next chooser returns; without one the chooser is cancelled.
    void queueFolder(const std::string& folder);
    // The label the next device list chooses; without one, or with one the
    // list does not hold, the list is cancelled.
    void queueDevice(const std::string& label);
    // Forgets the texts set so far, for waitForText.
    void markPress();
    // Waits until, since the last markPress, controlId was set to exactly text.
    bool waitForText(int controlId, const std::u16string& text, int timeoutMs);
    // Waits until endDialog was called; returns its result, or -1 on time-out.
    int waitForEnd(int timeoutMs);

    std::u16string text(int controlId);
    // Every (control, text) set since construction, in order.
    std::vector<std::pair<int, std::u16string>> history();
    // Every message box as "CAPTION|TEXT", in order.
    std::vector<std::u16string> boxes();
    // The folder line as last shown, and whether it offered to open it.
    std::string outputFolder();
    bool outputFolderWritten();

private:
    void emit(const std::string& line);

    std::mutex lock_;
    std::condition_variable changed_;
    EventSink sink_;
    std::map<int, std::u16string> texts_;
    std::map<int, bool> checked_;
    std::vector<int> answers_;
    std::vector<std::pair<int, std::u16string>> history_;
    std::size_t markIndex_ = 0;
    std::vector<std::u16string> boxes_;
    std::vector<std::string> folders_;
    std::vector<std::string> devices_;
    std::string outputFolder_;
    bool outputFolderWritten_ = false;
    bool ended_ = false;
    int result_ = 0;
};
