#pragma once
// The main dialog IDD_MAIN: one widget per control of the template, placed
// by its dialog units; the buttons go to dispatchCommand.

#include <QDialog>
#include <QFont>

#include <map>
#include <memory>

class QtDialogServices;

class MainDialog : public QDialog {
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // The dialog's initialisation: default COM port, the services as the
    // main dialog, the worker. Once per process.
    void initialise();

    QWidget* control(int controlId) const;
    QtDialogServices* services() const { return services_.get(); }

    // Brings the window to the front, also from the minimised state.
    void bringToFront();

    // Ends the dialog with code as an "Exit" does (a signal asks for it):
    // the running job is asked to stop, open boxes are closed.
    void endForExit(int code);
    // Closes every message box still open; a question counts as cancelled.
    void closeMessageBoxes();

private:
    void buildControls();

    QFont dialogFont_;
    std::map<int, QWidget*> controls_;
    std::unique_ptr<QtDialogServices> services_;
};
