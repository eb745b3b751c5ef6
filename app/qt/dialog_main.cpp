#include "app/qt/dialog_main.h"

#include "app/job_control.h"
#include "app/qt/app_icon.h"
#include "app/qt/main_dialog.h"
#include "app/qt/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>


int runDialog(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hovi"));
    // The desktop finds the menu entry, and with it the window's icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("hovi"));
    QApplication::setWindowIcon(appIcon());

    SingleInstance instance(SingleInstance::defaultName());
    {
        // Two starts at the same moment must not both take the name.
        QLockFile startLock(QDir(QDir::tempPath()).filePath(SingleInstance::defaultName() + QStringLiteral(".lock")));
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
