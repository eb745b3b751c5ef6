#pragma once
// What the handlers and the jobs need of the main dialog: set a control's
// text, show a message box, read the COM box as a number, read a check box,
// ask for a folder, ask which device is the logger, show the output folder,
// end the dialog. Implemented by the Qt dialog and by the scripted dialog of
// tests and automation. Calls may come from the worker thread; each returns
// only after the dialog thread has applied it.

#include <cstddef>
#include <string>
#include <vector>

// Message box buttons and answers.
constexpr int MB_OK = 0;
constexpr int MB_OKCANCEL = 1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// State of a ticked check box.
constexpr int BST_CHECKED = 1;

class DialogServices {
public:
    virtual ~DialogServices() = default;
    // The control shows exactly text until the next call for it.
    virtual void setItemText(int controlId, const std::u16string& text) = 0;
    // A modal box; returns IDOK when OK was chosen.
    virtual int messageBox(const std::u16string& text, const std::u16string& caption, int buttons) = 0;
    // The control's text as an unsigned decimal number; *converted is set to
    // true only when the text converted.
    virtual unsigned itemUnsigned(int controlId, bool* converted) = 0;
    // BST_CHECKED when the check box is ticked, any other value otherwise.
    virtual int checkState(int controlId) = 0;
    // The desktop's folder chooser, opened at start; true with the chosen
    // folder's path in *chosen, false when the user cancelled.
    virtual bool chooseFolder(const std::string& start, std::string* chosen) = 0;
    // The device list of the COM box: choices (UTF-8 labels) under caption;
    // true with the index of the chosen one in *chosen, false when the user
    // cancelled.
    virtual bool chooseDevice(const std::u16string& caption, const std::vector<std::string>& choices,
        std::size_t* chosen) = 0;
    // The folder line shows where files go ("" is the working folder) and
    // whether that folder takes files; filesWritten: a download has just
    // written files there, so the line offers to open it.
    virtual void showOutputFolder(const std::string& folder, bool filesWritten) = 0;
    // Leaves the dialog; the process ends with result as its exit code.
    virtual void endDialog(int result) = 0;
};

// The conversion behind itemUnsigned, shared by both dialogs: leading and
// trailing blanks are skipped, the rest must be decimal digits whose value
// fits 32 bits unsigned ("", "abc", "-1", "6a" and "4294967296" fail).
unsigned parseDialogUnsigned(const std::u16string& text, bool* converted);
