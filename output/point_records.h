#pragma once
// The point records of a log image: the records that are fixes, with the
// blank and impossible ones left out and counted. Everything that decides
// about points (tracks, files, names, the date correction) sees only these,
// so a record that is no point weighs nothing in any of it.

#include <vector>

struct PointRecords {
    std::vector<unsigned char> bytes;  // the point records, in log order
    int points = 0;
    int blank = 0;              // erased flash (sixteen 0xFF bytes)
    int impossibleTime = 0;     // a date or time that cannot exist
    int impossiblePlace = 0;    // a position off the globe

    int leftOut() const { return blank + impossibleTime + impossiblePlace; }
};

// The point records of the first count whole records at records.
PointRecords pointRecordsOf(const unsigned char* records, int count);
