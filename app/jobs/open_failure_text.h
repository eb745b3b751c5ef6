#pragma once
// What the status line says after "COM Open Failed!": the reason first, in a
// few words, then the way out, short enough to be read on the dialog's line
// without hovering.

#include "serial/port_open.h"

#include <string>

// "COM Open Failed! " followed by why COM<comPort> did not open and what to do.
std::u16string comOpenFailedText(int comPort, const PortOpenFailure& failure);
