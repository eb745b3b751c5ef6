#pragma once
// "Get Log Stat" and "Clear Log", inside the common job frame.

#include "logger/log_erase.h"

#include <string>

struct DialogSession;

void logStatusJob(DialogSession& session);
void clearLogJob(DialogSession& session);

// The status line's one line for an erase that failed; empty when it was
// confirmed, or stopped on the way out.
std::u16string clearLogFailureText(const EraseReport& report);
