#pragma once
// Waiting, without a wake-up of its own, for the device folder to change: a
// serial device or its /dev/serial/by-id link appearing or going, or its
// permissions changing. Built on inotify; /dev/serial, missing until a first
// such device is plugged in, is watched for through its parent.

#include <string>

enum DeviceWatchWait {
    WATCH_CHANGED,      // something in the watched folders changed
    WATCH_TIMED_OUT,    // the time passed without a change
    WATCH_INTERRUPTED,  // SIGINT, SIGTERM or SIGHUP came (or had come) in
    WATCH_FAILED,       // the watch itself broke; errno tells why
};

class DeviceWatch {
public:
    DeviceWatch() = default;
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Watches devRoot, devRoot/serial and devRoot/serial/by-id (the latter two
    // once they exist). False, with errno, when devRoot cannot be watched.
    bool open(const std::string& devRoot);

    // Waits up to timeoutMs (-1: without end) for a change; every event
    // queued is taken in one go. SIGINT, SIGTERM and SIGHUP end the wait:
    // they are held back while stopAsked is checked and let in only inside
    // the wait itself, so one that came just before is not slept through.
    DeviceWatchWait wait(int timeoutMs, bool (*stopAsked)());

private:
    void watchSubfolders();

    int fd_ = -1;
    std::string root_;
    int serialWatch_ = -1;
    int byIdWatch_ = -1;
};
