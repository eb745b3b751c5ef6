#pragma once
// The dialog services over the widgets of the main dialog. Calls from the
// worker thread are carried to the dialog thread and return once applied;
// calls on the dialog thread act at once.

#include "platform/dialog_services.h"

#include <functional>

class MainDialog;

class QtDialogServices : public DialogServices {
public:
    explicit QtDialogServices(MainDialog* dialog);

    void setItemText(int controlId, const std::u16string& text) override;
    int messageBox(const std::u16string& text, const std::u16string& caption, int buttons) override;
    unsigned itemUnsigned(int controlId, bool* converted) override;
    int checkState(int controlId) override;
    void endDialog(int result) override;

private:
    bool onDialogThread() const;
    // Runs action on the dialog thread and returns after it ran there.
    void applyOnDialogThread(const std::function<void()>& action);
    int workerMessageBox(const std::u16string& text, const std::u16string& caption, int buttons);

    MainDialog* dialog_;
};
