// hovi: one dialog that shows the live GPS data of a WBT201 logger and
// reads, saves and erases its track log; with a command, the same from a terminal.

#include "cli/command_line.h"

#ifdef HOVI_WITH_DIALOG
#include "app/qt/dialog_process.h"
#else
#include <cstdio>
#endif

int main(int argc, char* argv[])
{
    // A command never starts Qt, so it needs no display.
    if (commandLineRequested(argc, argv))
        return runCommandLine(argc, argv);
#ifdef HOVI_WITH_DIALOG
    return runDialog(argc, argv);
#else
    std::fprintf(stderr, "hovi: this build has no dialog; 'hovi --help' lists the commands\n");
    return 2;
#endif
}
