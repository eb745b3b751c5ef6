#pragma once
// Which device COM<n> leads to, from the dialog: the device list of the COM
// box, the first contact of a job whose COM<n> has no link, and what the
// status line says when the port does not open.

#include "serial/port_open.h"

#include <string>

struct DialogSession;

// Before a job opens COM<comPort>: when it has no link, looks for the logger;
// the one candidate found is linked and named in the status line, among
// several the user chooses from the device list. With none, or when the user
// cancels, nothing changes. Worker thread.
void reachComPort(DialogSession& session, int comPort);

// The status line of a port that did not open with error (errno): "COM Open
// Failed! " followed by why and what to do.
std::u16string comOpenFailedText(int comPort, const PortOpenFailure& failure);

// The device list of the COM box: what `hovi ports` finds, the choice linked
// as COM<n> of the number in the box. Dialog thread.
void onChooseDevice(DialogSession& session);
