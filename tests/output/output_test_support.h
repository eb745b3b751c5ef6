#pragma once
// Helpers of the output tests: a temporary working folder standing in for the
// device's root, capturing what a writer puts into a stream.

#include "tests/support/test_support.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Makes a fresh temporary folder the working directory; the old one comes
// back when the object goes.
class WorkingDirScope {
public:
    WorkingDirScope();
    ~WorkingDirScope();
    WorkingDirScope(const WorkingDirScope&) = delete;
    WorkingDirScope& operator=(const WorkingDirScope&) = delete;
    const std::string& path() const { return dir_.path(); }
    bool ok() const { return ok_; }

private:
    TempDir dir_;
    std::string previous_;
    bool ok_ = false;
};

// What write puts into a stream, as text.
std::string captureStream(const std::function<void(std::FILE*)>& write);

// Every file below root (relative paths, sorted), folders themselves left out.
std::vector<std::string> filesBelow(const std::string& root);

// The header as written, with build date and time replaced by "@DATE@" and "@TIME@".
std::string withBuildStampsReplaced(std::string text);
