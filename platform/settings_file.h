#pragma once
// hovi's settings file, hovi.conf in the configuration folder: one
// "key=value" a line, for choices the dialog has no control for.

#include <functional>
#include <map>
#include <string>

struct HoviSettings {
    bool weekFixGiven = false;  // the file has a week-fix line its check took
    std::string weekFix;        // its value as written; the last such line counts
    bool folderGiven = false;   // the file has a folder line
    std::string folder;         // its value, "~" expanded; empty: the working folder
    bool archive = true;        // archive=off: downloads neither read nor write the log archive
    bool waypoints = false;     // waypoints=on: marked points also as GPX waypoints
    std::string split;          // split=none, track or day: the files of a download; "" not given

    // The keys this reader does not know, for the front end that does
    // (sync-erase, ...): the value of each key's last line, as written.
    std::map<std::string, std::string> otherKeys;
};

// A key's value checked by the front end that reads the file: empty when the
// value is good, else what is wrong with it. The meaning of week-fix lives
// with the date correction (weekFixSettingProblem); the file keeps the text.
// An empty check takes every value.
using SettingsValueCheck = std::function<std::string(const std::string& value)>;

// Sample:
//   # dates of my 2007 logger
//   week-fix = auto
//   folder = ~/Tracks
//   folder = "~/GPS #2"     # quoted: '#' and '"' kept (\" \\ \n inside)
//   archive = off
//   waypoints = on          # on or off
//   split = day             # none (one file), track or day
// Blank lines and text from '#' on are skipped, blanks around key and value
// dropped, unknown keys ignored. A line that is not key=value, a quoted value
// that does not end in its quote, or a week-fix value weekFixCheck refuses, is
// skipped and makes the result false, with "line N: ..." for the first such
// line in *error; the other lines still count.
bool parseSettingsText(const std::string& text, const SettingsValueCheck& weekFixCheck, HoviSettings* settings,
    std::string* error);

// hoviConfigDir() + "/hovi.conf".
std::string settingsFilePath();

enum SettingsFileResult {
    SETTINGS_READ,    // read; settings filled from it
    SETTINGS_ABSENT,  // no file at path; settings untouched
    SETTINGS_BAD,     // unreadable, or a line was refused (the good lines still count)
};

// Reads the file at path into settings as parseSettingsText does; for
// SETTINGS_BAD *error names the file and the problem and says what to do.
SettingsFileResult readSettingsFile(const std::string& path, const SettingsValueCheck& weekFixCheck,
    HoviSettings* settings, std::string* error);

// value as a settings line holds it: bare when it reads back unchanged, else
// in quotes with \" \\ \n ("/a/GPS #2" -> "\"/a/GPS #2\"").
std::string settingsValueText(const std::string& value);

// A folder as the folder line holds it: the home folder as "~", quoted when
// it must be ("/home/ute/GPS" -> "~/GPS").
std::string folderSettingText(const std::string& folder);

// text with key set to valueText (already in settingsValueText form): the
// first line of that key replaced in place, keeping its trailing comment and
// line end, later lines of that key dropped; else a line appended. Every
// other line stays byte for byte.
std::string withSettingsValue(const std::string& text, const std::string& key, const std::string& valueText);

// Sets key in the file at path as withSettingsValue does, all or nothing: the
// new text goes into a temporary file beside it (mode 0600), is synced and
// renamed over the file, and the folder is synced; missing folders of path
// are created private (0700). A file that cannot be read is left alone; a
// symbolic link is followed, so that its target is replaced, not the link.
// False with *error naming the file and what to do when any step failed.
bool saveSettingsValue(const std::string& path, const std::string& key, const std::string& valueText,
    std::string* error);
