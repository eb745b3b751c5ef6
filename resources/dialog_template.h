#pragma once
// The template of the main dialog IDD_MAIN: the window and its 25 controls in
// template order, which is also the tab order. Positions and sizes are in
// dialog units; the front end scales them to pixels.

#include <cstddef>

enum ControlKind { CONTROL_PUSH_BUTTON, CONTROL_STATIC_TEXT, CONTROL_EDIT_BOX, CONTROL_AUTO_CHECK_BOX };

// Styles, as bits, so that a template reads like its resource script.
constexpr unsigned STYLE_CHILD = 0x0001;
constexpr unsigned STYLE_VISIBLE = 0x0002;
constexpr unsigned STYLE_TABSTOP = 0x0004;
constexpr unsigned STYLE_GROUP = 0x0008;
constexpr unsigned STYLE_BORDER = 0x0010;
constexpr unsigned STYLE_AUTO_HSCROLL = 0x0020;
constexpr unsigned STYLE_LEFT = 0x0040;

struct ControlTemplate {
    int id;
    const char* name;
    ControlKind kind;
    const char16_t* text;
    int x, y, width, height;
    unsigned style;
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
// The control of the given id in IDD_MAIN, or null.
const ControlTemplate* findControlTemplate(int controlId);
