#pragma once
// "Get Log Stat" and "Clear Log", inside the common job frame.

struct DialogSession;

void logStatusJob(DialogSession& session);
void clearLogJob(DialogSession& session);
