#pragma once
// The pseudo-terminal that stands in for the logger's serial line, and the
// link DIR/COM<N> through which the program under test opens it.

#include <string>

struct PtyLink {
    int master = -1;
    // Our own descriptor of the terminal side. It lets us flush stale input and
    // lift a closed port's exclusive mode; we never write or read through it.
    int hold = -1;
    int events = -1;  // inotify: opens and closes of the terminal side
    int openers = 0;  // descriptors that other programs hold open
    std::string terminalPath;
    std::string linkPath;
};

enum { LINK_OPENED = 1, LINK_CLOSED = 2 };

// Creates the pseudo-terminal in raw mode and links it; 0 on success, else 1 with a message.
int openPtyLink(PtyLink* link, const std::string& dir, int com, std::string* error);
// Reads the pending open and close events; LINK_OPENED when the port went from
// closed to open, LINK_CLOSED when it went from open to closed (both when both happened).
int readLinkEvents(PtyLink* link);
bool portIsOpen(const PtyLink& link);
// Discards bytes we sent that nobody has read, and ends an exclusive mode left
// behind by the last holder, as closing a real port does.
void resetClosedPort(PtyLink* link);
// Bytes we sent that the holder of the port has not read yet.
int unreadBytes(const PtyLink& link);
// Drops those bytes.
void dropUnread(PtyLink* link);
// Closes our side (the holder sees a hang-up) and removes the link if it is still ours.
void closePtyLink(PtyLink* link);
