#pragma once
// Which device COM<n> leads to, from the dialog: the device list of the COM
// box and the first contact of a job whose COM<n> has no link.

struct DialogSession;

// Before a job opens COM<comPort>: when it has no link, looks for the logger;
// the one candidate found is linked and named in the status line, among
// several the user chooses from the device list. With none, or when the user
// cancels, nothing changes. Then waits (a few seconds at most, less when the
// job is stopped) until no probe of a search holds the device COM<comPort>
// leads to. Worker thread.
void reachComPort(DialogSession& session, int comPort);

// The device list of the COM box: what `hovi ports` finds, the choice linked
// as COM<n> of the number in the box. Dialog thread.
void onChooseDevice(DialogSession& session);
