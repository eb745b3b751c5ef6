#pragma once
// The dialog services over the widgets of the main dialog. Calls from the
// worker thread are carried to the dialog thread and return once applied;
// calls on the dialog thread act at once.

#include "app/dialog/dialog_services.h"

#include <QString>
#include <QStringList>

#include <functional>

class MainDialog;
class QWidget;

class QtDialogServices : public DialogServices {
public:
    explicit QtDialogServices(MainDialog* dialog);

    void setItemText(int controlId, const std::u16string& text) override;
    int messageBox(const std::u16string& text, const std::u16string& caption, int buttons) override;
    unsigned itemUnsigned(int controlId, bool* converted) override;
    int checkState(int controlId) override;
    bool chooseFolder(const std::string& start, std::string* chosen) override;
    bool chooseDevice(const std::u16string& caption, const std::vector<std::string>& choices,
        std::size_t* chosen) override;
    void showOutputFolder(const std::string& folder, bool filesWritten) override;
    void endDialog(int result) override;

    // What chooseFolder opens: the desktop's folder chooser
    // (QFileDialog::getExistingDirectory) unless a test puts its own answer
    // here. It returns the chosen folder, or an empty text for Cancel.
    using FolderChooser = std::function<QString(QWidget* owner, const QString& caption, const QString& start)>;
    void setFolderChooser(FolderChooser chooser);

    // What chooseDevice opens: a list of the choices under the caption
    // (QInputDialog) unless a test puts its own answer here, which returns the
    // index of the choice, or -1 for Cancel.
    using DeviceChooser = std::function<int(QWidget* owner, const QString& caption, const QStringList& choices)>;
    void setDeviceChooser(DeviceChooser chooser);

private:
    bool onDialogThread() const;
    // Runs action on the dialog thread and returns after it ran there.
    void applyOnDialogThread(const std::function<void()>& action);
    int workerMessageBox(const std::u16string& text, const std::u16string& caption, int buttons);
    int showDeviceList(const QString& caption, const QStringList& choices);

    MainDialog* dialog_;
    FolderChooser folderChooser_;
    DeviceChooser deviceChooser_;
};
