#pragma once
// Telling the desktop through the freedesktop notification service on the
// session bus: a bubble with a summary and a body, for a folder an action
// that opens it in the file manager, and for a log one that shows it on a map.

#include <memory>
#include <string>
#include <vector>

struct DesktopNotice {
    std::string summary;  // "3 new tracks, 4,512 points from the logger"
    std::string body;     // a line more: where the files went, or why it failed
    std::string folder;   // when set, clicking the bubble opens it
    std::vector<std::string> mapArguments;  // when set, "Show on map" runs hovi map with these
    bool failure = false;
};

class DesktopNotifier {
public:
    DesktopNotifier();
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows notice. Without a session bus or a notification service on it,
    // one line on stderr says so (the first time only) and false comes back.
    bool show(const DesktopNotice& notice);

private:
    struct Bus;
    std::unique_ptr<Bus> bus_;
    bool toldMissing_ = false;
};

// 4512 -> "4,512", whatever the locale.
std::string groupedNumber(long long value);
