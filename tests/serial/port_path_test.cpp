// Which device a COM number names.
#include "serial/serial_port.h"
#include "tests/serial/pty_fixture.h"

#include <climits>
#include <gtest/gtest.h>

// A number in range is not required here: the sign is kept and no value is refused. INT_MIN is in
// the table because its digits have no positive counterpart in an int, so formatting by negating
// first would overflow.
TEST(PortPath, FormatsAnyNumberInThePortFolder)
{
    ScopedEnv dir("HOVI_PORT_DIR", "/srv/ports");
    struct Case {
        int number;
        const char* path;
    } cases[] = {
        {6, "/srv/ports/COM6"},
        {0, "/srv/ports/COM0"},
        {-3, "/srv/ports/COM-3"},
        {INT_MIN, "/srv/ports/COM-2147483648"},
        {INT_MAX, "/srv/ports/COM2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portDevicePath(c.number), c.path) << c.number;
}

TEST(PortPath, ChoosesTheFolderFromTheEnvironment)
{
    // The folder is taken from HOVI_PORT_DIR, then XDG_CONFIG_HOME, then HOME. An empty value
    // counts as unset, and the slash that ends "/srv/ports/" is not doubled.
    struct Case {
        const char* portDir;
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/srv/ports/", "/cfg", "/home/u", "/srv/ports/COM6"},
        {nullptr, "/cfg", "/home/u", "/cfg/hovi/ports/COM6"},
        {"", "/cfg", "/home/u", "/cfg/hovi/ports/COM6"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/hovi/ports/COM6"},
        {nullptr, "", "/home/u", "/home/u/.config/hovi/ports/COM6"},
        // A relative config home is not valid and is passed over.
        {nullptr, "cfg", "/home/u", "/home/u/.config/hovi/ports/COM6"},
    };
    for (const Case& c : cases) {
        // A nullptr unsets the variable. Being inside the loop, the three objects restore the old
        // values before the next case starts.
        ScopedEnv portDir("HOVI_PORT_DIR", c.portDir);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(portDevicePath(6), c.path)
            << (c.portDir ? c.portDir : "(unset)") << " " << (c.xdg ? c.xdg : "(unset)");
    }
}
