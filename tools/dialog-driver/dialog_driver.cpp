// dialog-driver: runs the real handlers, worker and jobs against a scripted
// dialog, for end-to-end tests and for automation without a display.
//
// Commands on standard input, one a line:
//   press ID | set ID TEXT | check ID 0|1 | answer ok|cancel
//   wait ID TEXT MS | sleep MS | close
//   choose PATH   the folder line's "…" with PATH as the chooser's answer
//                 ("choose" alone: the chooser cancelled)
//   folder        prints the folder line as it stands
//   device LABEL  the answer of the next device list: the choice shown as
//                 LABEL ("device" alone, or a LABEL not in the list: cancelled)
//   devices       the device list of the COM box, answered by "device"
// Events on standard output, one a line, flushed at once:
//   text ID TEXT | box CAPTION|TEXT | choose START | exit CODE
//   devices CAPTION|LABEL|LABEL... (a device list opened, with its choices)
//   folder PATH | folder-written PATH (after "folder"; written: the line
//   offers to open it, as after a download that wrote files)
// End of input acts as "close". SIGTERM, SIGHUP and SIGINT act as "Exit"
// with the exit code 128 + the signal's number. Leaving stops a running job
// as the dialog does, and "exit CODE" comes once the job has ended.
//
// Option: --timeout-divisor N divides the jobs' read time-outs (tests only).

#include "app/dialog/scripted_dialog.h"
#include "app/exit_signals.h"
#include "app/job_control.h"
#include "app/jobs/device_choice.h"
#include "app/jobs/dialog_session.h"
#include "platform/wide_text.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// What the driver's threads share: main's, the worker's and the signals'.
// Made by main, which never returns once the worker started.
struct Driver {
    DialogSession session;
    std::mutex outputLock;
    std::atomic<bool> finishing { false };
};

void printEvent(Driver& driver, const std::string& line)
{
    std::lock_guard<std::mutex> guard(driver.outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Splits "WORD REST" at the first blank.
std::string firstWord(const std::string& text, std::string* rest)
{
    std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        rest->clear();
        return text;
    }
    *rest = text.substr(blank + 1);
    return text.substr(0, blank);
}

int toInt(const std::string& text) { return std::atoi(text.c_str()); }

// The process ends once the running job has stopped, or at the stop's deadline.
[[noreturn]] void finish(Driver& driver, int code)
{
    if (driver.finishing.exchange(true))
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the first caller ends the process
    beginExit(driver.session);
    while (!exitMayEnd(driver.session))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    printEvent(driver, "exit " + std::to_string(code));
    endProcess(driver.session, code);
}

} // namespace

int main(int argc, char** argv)
{
    Driver driver;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout-divisor") == 0 && i + 1 < argc) {
            int divisor = std::atoi(argv[++i]);
            driver.session.timeoutDivisor = divisor > 0 ? divisor : 1;
        } else {
            std::fprintf(stderr, "usage: dialog-driver [--timeout-divisor N] < commands\n");
            return 2;
        }
    }

    takeExitSignals([&driver](int number) { finish(driver, 128 + number); });
    ScriptedDialog dialog([&driver](const std::string& line) { printEvent(driver, line); });
    initMainDialog(driver.session, &dialog);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string rest;
        std::string command = firstWord(line, &rest);
        if (command == "press") {
            dialog.markPress();
            dispatchCommand(driver.session, toInt(rest));
        } else if (command == "set") {
            std::string text;
            int id = toInt(firstWord(rest, &text));
            dialog.typeText(id, fromUtf8(text));
        } else if (command == "check") {
            std::string state;
            int id = toInt(firstWord(rest, &state));
            dialog.setChecked(id, state == "1");
        } else if (command == "answer") {
            dialog.queueAnswer(rest == "cancel" ? IDCANCEL : IDOK);
        } else if (command == "wait") {
            // wait ID TEXT MS: TEXT may hold blanks, MS is the last word.
            std::string textAndMs;
            int id = toInt(firstWord(rest, &textAndMs));
            std::size_t lastBlank = textAndMs.rfind(' ');
            std::string text = lastBlank == std::string::npos ? std::string() : textAndMs.substr(0, lastBlank);
            int ms = toInt(lastBlank == std::string::npos ? textAndMs : textAndMs.substr(lastBlank + 1));
            if (!dialog.waitForText(id, fromUtf8(text), ms))
                printEvent(driver, "timeout " + std::to_string(id));
        } else if (command == "choose") {
            if (!rest.empty())
                dialog.queueFolder(rest);
            onChooseFolder(driver.session);
        } else if (command == "device") {
            dialog.queueDevice(rest);
        } else if (command == "devices") {
            onChooseDevice(driver.session);
        } else if (command == "folder") {
            printEvent(driver, (dialog.outputFolderWritten() ? "folder-written " : "folder ") + dialog.outputFolder());
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(toInt(rest)));
        } else if (command == "close") {
            dialog.endDialog(0);
        }
        int result = dialog.waitForEnd(0);
        if (result >= 0)
            finish(driver, result);
    }
    dialog.endDialog(0);
    finish(driver, dialog.waitForEnd(0));
}
