#pragma once
// The window of the main dialog IDD_MAIN: one widget per control of the
// template, placed by its dialog units; the buttons go to dispatchCommand.
// Below them, a line of its own shows the output folder with a "…" button to
// choose another; inside the COM box, at its right end, an arrow opens the device list.

#include <QDialog>
#include <QFont>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QAbstractButton;
class QLabel;
class QtDialogServices;
struct DialogSession;

class MainDialog : public QDialog {
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // The dialog's initialisation: default COM port, the services as the
    // session's main dialog, the worker. Once per session; the session must
    // outlive the process's last job. The buttons act on it from now on.
    void initialise(DialogSession* session);
    DialogSession* session() const { return session_; }

    QWidget* control(int controlId) const;
    QtDialogServices* services() const { return services_.get(); }

    // Brings the window to the front, also from the minimised state.
    void bringToFront();

    // Ends the dialog with code as an "Exit" does (a signal asks for it):
    // the running job is asked to stop, open boxes are closed.
    void endForExit(int code);
    // Closes every message box and device list still open; a question counts as cancelled.
    void closeMessageBoxes();

    // The folder line: folder's path ("" the working folder) with a note when
    // it takes no files; with filesWritten a link that opens it.
    void showOutputFolder(const std::string& folder, bool filesWritten);
    QLabel* folderLabel() const { return folderLabel_; }
    QAbstractButton* folderButton() const { return folderButton_; }
    QAbstractButton* deviceButton() const { return deviceButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildFolderLine();
    void buildDeviceButton();
    void renderFolderLine();

    DialogSession* session_ = nullptr;  // none before initialise: the buttons do nothing
    QFont dialogFont_;
    std::map<int, QWidget*> controls_;
    std::unique_ptr<QtDialogServices> services_;
    QLabel* folderLabel_ = nullptr;
    QAbstractButton* folderButton_ = nullptr;
    QAbstractButton* deviceButton_ = nullptr;
    std::string folder_;
    QString folderPath_;  // folder_ as an absolute path
    bool folderWritten_ = false;
};
