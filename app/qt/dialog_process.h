#pragma once
// The dialog as the program's whole life: single instance, the main dialog,
// and the end of the process when it closes.

// Runs the dialog; never returns once the dialog was shown (the process ends
// with the dialog's result).
int runDialog(int argc, char* argv[]);
