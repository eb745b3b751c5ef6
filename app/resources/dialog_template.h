#pragma once
// The template of the main dialog IDD_MAIN: the window and its 25 controls in
// template order, which is also the tab order. Positions and sizes are in
// dialog units; the front end scales them to pixels.

#include <cstddef>

enum ControlKind { CONTROL_PUSH_BUTTON, CONTROL_STATIC_TEXT, CONTROL_EDIT_BOX, CONTROL_AUTO_CHECK_BOX };

struct ControlTemplate {
    int id;
    const char* name;
    ControlKind kind;
    const char16_t* text;
    int x, y, width, height;
};

struct DialogTemplate {
    int id;
    const char16_t* caption;
    const char* windowClass;
    const char* fontName;
    int fontPoints;
    int x, y, width, height;
    const ControlTemplate* controls;
    std::size_t controlCount;
};

// IDD_MAIN.
const DialogTemplate& mainDialogTemplate();
