// hovi: one dialog that shows the live GPS data of a WBT201 logger and
// reads, saves and erases its track log.

#include "app/job_control.h"
#include "app/qt/app_icon.h"
#include "app/qt/main_dialog.h"
#include "app/qt/single_instance.h"

#include "hovi_version.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>

#include <cstdio>
#include <cstring>

namespace {

// "hovi --version" answers before Qt starts, so it needs no display.
// The exit code, or -1 when the version was not asked for.
int printVersionIfAsked(int argc, char* argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--version") != 0)
        return -1;
    bool written = std::printf("hovi %s\n", HOVI_VERSION) > 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    int versionExit = printVersionIfAsked(argc, argv);
    if (versionExit >= 0)
        return versionExit;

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
