#pragma once
// What a sentence gives the live view, by the live view's rules, and the
// latest of those values: each one known or empty, never a stand-in number.

#include "nmea/sentences.h"

#include <optional>

struct FixValues {
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    std::optional<double> altitude;   // metres
    std::optional<double> geoidSeparation;  // metres
    std::optional<FixDate> date;
    std::optional<FixTime> time;
    std::optional<double> course;  // degrees
    std::optional<double> speed;   // metres per second
    std::optional<float> hdop, vdop, pdop;
    std::optional<int> satellites;
    std::optional<bool> fixValid;  // the receiver stands by its fix
    std::optional<bool> fix3d;     // three-dimensional

    bool operator==(const FixValues&) const = default;
};

// Time and date whatever the status; position, speed and course only when
// this very sentence says 'A' (receivers fill them with stale values while
// the status is 'V'); no validity when the status is empty.
FixValues rmcValues(const RmcSentence& rmc);

// The position only with a quality that stands by it ('1', '2' or '6'); the
// altitude only in metres ('M') and while the fix is valid: by this
// sentence's quality, or when it has none by validBefore (false only when the
// last validity reported was no fix); the separation only in metres.
FixValues ggaValues(const GgaSentence& gga, bool validBefore);

// Validity and kind from the fix kind ('2' 2D, '3' 3D, anything else none);
// the satellite count only when the list names at least one.
FixValues gsaValues(const GsaSentence& gsa);

// Each value known in delivered replaces the one in *latest; the others stay.
void takeFixValues(FixValues* latest, const FixValues& delivered);
