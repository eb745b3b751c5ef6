#pragma once
// hovi's command line: status, download, erase, live, ports and link from a
// terminal or a script, without a display.

// True when argv asks for the command line rather than the dialog: any
// argument at all.
bool commandLineRequested(int argc, char** argv);

// Parses and runs one command; returns the process's exit code.
int runCommandLine(int argc, char** argv);
