#pragma once
// "Get Log Stat" and "Clear Log", inside the common job frame.

void logStatusJob();
void clearLogJob();
