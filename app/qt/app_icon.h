#pragma once
// The application icon IDI_APP: a 32 x 32 and a 16 x 16 image, 16 colours.

#include <QIcon>

QIcon appIcon();
