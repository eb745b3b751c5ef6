#include "app/qt/dialog_process.h"

#include "app/exit_signals.h"
#include "app/job_control.h"
#include "app/qt/app_icon.h"
#include "app/qt/main_dialog_window.h"
#include "app/qt/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The dialog once it is shown; the signals' thread shares it, and keeps it
// past an early return of runDialog.
using ShownDialog = std::shared_ptr<std::atomic<MainDialog*>>;

// On the signals' own thread: the dialog, once there, ends as after "Exit".
void exitOnSignal(const ShownDialog& shown, int number)
{
    MainDialog* dialog = shown->load();
    if (!dialog)
        _exit(128 + number);  // no dialog yet, so no job either
    QMetaObject::invokeMethod(dialog, [dialog, number] { dialog->endForExit(128 + number); }, Qt::QueuedConnection);
}

// The job's texts still reach the hidden dialog, so events go on being handled.
void waitUntilExitMayEnd(const DialogSession& session)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &session] {
        if (exitMayEnd(session))
            loop.quit();
    });
    poll.start(5);
    if (!exitMayEnd(session))
        loop.exec();
}

} // namespace

int runDialog(int argc, char* argv[])
{
    // Before Qt starts threads of its own, so that all of them leave the signals to one.
    auto shown = std::make_shared<std::atomic<MainDialog*>>(nullptr);
    takeExitSignals([shown](int number) { exitOnSignal(shown, number); });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hovi"));
    // The desktop finds the menu entry, and with it the window's icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("hovi"));
    QApplication::setWindowIcon(appIcon());

    const QString name = SingleInstance::defaultName();
    SingleInstance instance(name);
    if (name.isEmpty()) {
        // A folder of that name that is not ours may be another user's trap.
        std::fprintf(stderr,
            "hovi: %s is not a private folder of yours; starting without the check for a running hovi."
            " Remove it, or set XDG_RUNTIME_DIR to a folder of yours with mode 0700\n",
            qPrintable(SingleInstance::ownFolder(QDir::tempPath())));
    } else {
        // Two starts at the same moment must not both take the name.
        QLockFile startLock(name + QStringLiteral(".lock"));
        startLock.tryLock(5000);
        if (instance.askRunningInstance())
            return 0;
        instance.listen();
    }

    // The worker runs on it to the end of the process: this function never
    // returns once the worker started.
    DialogSession session;
    MainDialog dialog;
    QObject::connect(&instance, &SingleInstance::frontRequested, &dialog, &MainDialog::bringToFront);
    dialog.initialise(&session);
    shown->store(&dialog);
    int result = dialog.exec();
    // A running job stops cleanly first: a download asks for no further block,
    // removes its unfinished file and logs out.
    beginExit(session);
    dialog.closeMessageBoxes();
    dialog.hide();
    waitUntilExitMayEnd(session);
    endProcess(session, result);
}
