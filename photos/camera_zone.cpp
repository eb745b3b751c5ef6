/*
 * Turns the text of a zone choice into a CameraZone, and a CameraZone into UTC offsets for wall
 * times. A fixed offset needs no lookup; for the other kinds the C library works out each offset,
 * steered by the TZ variable, which is set for the length of one call and then restored. Names are
 * checked against the zone database when parsed, and zoneOffsetsAt does not check them again.
 */
#include "photos/camera_zone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// A name counts only when its file starts with the four bytes TZif, so a folder such as Europe, or
// a text file in the database, is turned down.
bool namedZoneExists(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos || name.size() > 200)
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_'
                || c == '-' || c == '+'))
            return false;
    const char* dir = std::getenv("TZDIR");
    std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char magic[4] = {};
    bool isZone = std::fread(magic, 1, 4, file) == 4 && magic[0] == 'T' && magic[1] == 'Z' && magic[2] == 'i'
        && magic[3] == 'f';
    std::fclose(file);
    return isZone;
}

// TZ set for as long as it lives, then put back as it was.
class ZoneEnvironment {
public:
    // Without tz the variable stays as it is and only tzset runs. TZ belongs to the whole process,
    // so no other thread may use the environment or local time while this lives.
    explicit ZoneEnvironment(const std::optional<std::string>& tz)
    {
        const char* old = std::getenv("TZ");
        // Kept as a copy, since the setenv below may invalidate the pointer getenv gave.
        if (old)
            old_ = old;
        if (tz) {
            changed_ = true;
            setenv("TZ", tz->c_str(), 1);
        }
        tzset();
    }
    ~ZoneEnvironment()
    {
        if (!changed_)
            return;
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneEnvironment(const ZoneEnvironment&) = delete;
    ZoneEnvironment& operator=(const ZoneEnvironment&) = delete;

private:
    std::optional<std::string> old_;
    bool changed_ = false;
};

} // namespace

bool parseCameraZone(const std::string& text, CameraZone* zone)
{
    int offset = 0;
    // Signed text that is no valid offset is still tried as a name; zone is written only on
    // success.
    if ((text.starts_with("+") || text.starts_with("-")) && parseUtcOffset(text, &offset)) {
        *zone = CameraZone { ZONE_OFFSET, offset, {} };
        return true;
    }
    if (!namedZoneExists(text))
        return false;
    *zone = CameraZone { ZONE_NAMED, 0, text };
    return true;
}

std::vector<int> zoneOffsetsAt(const CameraZone& zone, std::span<const WallTime> times)
{
    std::vector<int> offsets(times.size(), zone.offsetMinutes);
    if (zone.kind == ZONE_OFFSET)
        return offsets;
    // A name goes through TZ as ":NAME", the form that names a file only.
    ZoneEnvironment environment(zone.kind == ZONE_NAMED ? std::optional<std::string>(":" + zone.name) : std::nullopt);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const WallTime& wall = times[i];
        std::tm fields {};
        fields.tm_year = wall.year - 1900;
        fields.tm_mon = wall.month - 1;
        fields.tm_mday = wall.day;
        fields.tm_hour = wall.hour;
        fields.tm_min = wall.minute;
        fields.tm_sec = wall.second;
        // A negative value makes mktime decide from the zone's rules whether summer time held.
        fields.tm_isdst = -1;
        // Noon on a July day in Europe/Berlin comes back as 10:00 UTC, and the 7200 s between them
        // give 120 minutes.
        std::time_t utc = std::mktime(&fields);
        // Wall time minus the moment mktime chose: for a skipped wall time
        // too, the offset that gives that moment back.
        if (utc != static_cast<std::time_t>(-1))
            offsets[i] = static_cast<int>((wall.asUtcMillis() / 1000 - static_cast<std::int64_t>(utc)) / 60);
        else
            offsets[i] = 0;
    }
    return offsets;
}

std::string zoneText(const CameraZone& zone)
{
    switch (zone.kind) {
    case ZONE_OFFSET: return "UTC" + offsetText(zone.offsetMinutes);
    case ZONE_NAMED: return zone.name;
    default: return "the computer's zone";
    }
}
