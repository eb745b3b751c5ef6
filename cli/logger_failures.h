#pragma once
// What the command line says when the logger's side of a command fails: the
// login's three ways to fail and the ends of an erase, each in its own words.

#include "logger/command_channel.h"
#include "logger/log_erase.h"

#include <string>

// The sentence for a login that gave login (not LOG_OK), with consequence
// ("nothing was erased") after its first clause when not empty.
std::string loginFailureSentence(LogResult login, const std::string& consequence = "");

// The sentence for a query of the memory pointers that gave pointers (not
// LOG_OK), with consequence after its first clause when not empty.
std::string pointerFailureSentence(LogResult pointers, const std::string& consequence = "");

// The sentence for an erase that did not end CONFIRMED.
std::string eraseFailureSentence(const EraseReport& report);

// The erase's checks on the command line: asked again for $HOVI_ERASE_CHECK_MS
// milliseconds when that is a number, else 30 s; Ctrl-C, SIGTERM and SIGHUP
// (once caught) end the wait.
EraseChecks commandLineEraseChecks();
