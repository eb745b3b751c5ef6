// GoogleTest inside a QApplication. The dialog's worker thread never ends,
// so the process leaves with _exit instead of running static destructors
// under its feet.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}
