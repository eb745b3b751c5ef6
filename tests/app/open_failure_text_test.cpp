// The status line after "COM Open Failed!": the reason comes first, so that it
// is read on the dialog's line at its opening size, where about 44 characters
// show (measured: "COM Open Failed! COM6 leads to /dev/ttyUSB0" was all
// that showed of a longer line).
#include "app/jobs/open_failure_text.h"
#include "platform/wide_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands invented open failures to comOpenFailedText and checks the line it makes, without opening
// a port. The error number and Bluetooth status come from each row, while the device's name comes
// from links made in a temporary port folder. Every row must begin with its reason within the
// visible width; rows with a full text are compared whole as well.
constexpr std::size_t VISIBLE_CHARACTERS = 44;

TEST(ComOpenFailedText, TheReasonComesFirstAndShows)
{
    TempDir ports, dev;
    // Has to be set before the first call, so that the links are looked up in this folder.
    ASSERT_EQ(setenv("HOVI_PORT_DIR", ports.path().c_str(), 1), 0);
    writeFile(dev.file("ttyUSB0"), "");
    // An explicit chmod gives the file this mode whatever the umask is.
    ASSERT_EQ(chmod(dev.file("ttyUSB0").c_str(), 0660), 0);
    // A symlink needs no existing target. COM5 has a link and COM6 has none, which gives the same
    // ENOENT two different texts.
    ASSERT_EQ(symlink("/dev/ttyUSB7", ports.file("COM5").c_str()), 0);
    ASSERT_EQ(symlink(dev.file("ttyUSB0").c_str(), ports.file("COM4").c_str()), 0);
    // The target is not a path here: the link's text itself carries the Bluetooth address.
    ASSERT_EQ(symlink("bt:00:0D:B5:12:34:56", ports.file("COM3").c_str()), 0);
    const std::string bt = "bt:00:0D:B5:12:34:56";
    const std::string usb0 = dev.file("ttyUSB0");

    struct Case {
        const char* what;
        int com;
        // The error number alone does not decide the text: ENOENT also appears with NotPaired and
        // NotRunning, where the Bluetooth status chooses the words.
        PortOpenFailure failure;
        // When empty, only the beginning of the line is checked.
        std::string text;    // the whole line, or
        std::string reason;  // the words that must show (the line begins with them after "COM Open Failed! ")
    } cases[] = {
        { "no link at all", 6, { ENOENT, BluezStatus::Ok, "" }, "COM Open Failed! COM6 is not linked: plug the logger in (or pair it) "
            "and switch it on, or choose its device with the arrow.", "COM6 is not linked" },
        { "a link to a device not there", 5, { ENOENT, BluezStatus::Ok, "" }, "COM Open Failed! Device not there: /dev/ttyUSB7. Plug the "
            "logger in, or choose its device with the arrow.", "Device not there" },
        { "held, nobody seen", 4, { EBUSY, BluezStatus::Ok, "" }, "COM Open Failed! In use by another program: close it and try again.",
            "In use by another program" },
        { "no permission", 4, { EACCES, BluezStatus::Ok, "" }, "", "No permission for" },
        { "not a terminal", 4, { ENOTTY, BluezStatus::Ok, "" }, "COM Open Failed! Not a serial device: " + usb0
            + "; choose its device with the arrow.", "Not a serial device" },
        { "nothing behind it", 4, { ENXIO, BluezStatus::Ok, "" }, "", "No device behind" },
        { "settings refused", 4, { EINVAL, BluezStatus::Ok, "" }, "", "Settings refused by" },
        { "anything else", 4, { EIO, BluezStatus::Ok, "" }, "COM Open Failed! Input/output error: " + usb0 + ".", "Input/output error" },
        { "not paired", 3, { ENOENT, BluezStatus::NotPaired, bt }, "COM Open Failed! Not paired: " + bt
            + ". Pair it once in the Bluetooth settings (old loggers take the PIN 0000).", "Not paired" },
        { "out of range", 3, { EHOSTDOWN, BluezStatus::OutOfRange, bt }, "COM Open Failed! No answer from " + bt
            + ": switch the logger on and bring it near.", "No answer from" },
        { "Bluetooth off", 3, { ENODEV, BluezStatus::AdapterOff, bt }, "", "Bluetooth is off" },
        { "BlueZ not running", 3, { ENOENT, BluezStatus::NotRunning, bt }, "", "No Bluetooth service" },
        { "refused", 3, { ECONNREFUSED, BluezStatus::Refused, bt }, "", "Refused by" },
        { "stopped while connecting", 3, { EINTR, BluezStatus::Stopped, bt }, "", "Stopped while connecting" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = toUtf8(comOpenFailedText(c.com, c.failure));
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        const std::string start = "COM Open Failed! " + c.reason;
        // Compares just the first start.size() characters; a shorter text counts as different.
        EXPECT_EQ(text.compare(0, start.size(), start), 0) << text;
        // Only the prefix and reason must fit, the advice after them may run on. The prefix takes
        // 17 characters, so "In use by another program" (25) ends at 42 of 44.
        EXPECT_LE(start.size(), VISIBLE_CHARACTERS) << text;
    }
    // The environment belongs to the whole process, so later tests would otherwise still look in
    // this test's folder.
    unsetenv("HOVI_PORT_DIR");
}

} // namespace
