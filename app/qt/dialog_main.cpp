#include "app/qt/dialog_main.h"

#include "app/job_control.h"
#include "app/qt/app_icon.h"
#include "app/qt/main_dialog.h"
#include "app/qt/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>

#include <cstdio>


int runDialog(int argc, char* argv[])
{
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

    MainDialog dialog;
    QObject::connect(&instance, &SingleInstance::frontRequested, &dialog, &MainDialog::bringToFront);
    dialog.initialise();
    int result = dialog.exec();
    // The worker may be in the middle of a job: the process ends without it.
    endProcess(result);
}
