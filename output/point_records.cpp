/*
 * Sorts the records of a log by logRecordKind in one pass, copying the points unchanged and only
 * counting the others.
 */
#include "output/point_records.h"

#include "output/log_point.h"

PointRecords pointRecordsOf(const unsigned char* records, int count)
{
    PointRecords kept;
    // A zero or negative count gives an empty result, and records is not read.
    if (count <= 0)
        return kept;
    // Room for every record being a point, so the inserts never reallocate.
    kept.bytes.reserve(static_cast<std::size_t>(count) * LOG_RECORD_SIZE);
    for (int i = 0; i < count; ++i) {
        const unsigned char* record = records + static_cast<std::size_t>(i) * LOG_RECORD_SIZE;
        switch (logRecordKind(record)) {
        case LOG_POINT:
            kept.bytes.insert(kept.bytes.end(), record, record + LOG_RECORD_SIZE);
            ++kept.points;
            break;
        case LOG_BLANK: ++kept.blank; break;
        case LOG_IMPOSSIBLE_TIME: ++kept.impossibleTime; break;
        case LOG_IMPOSSIBLE_PLACE: ++kept.impossiblePlace; break;
        }
    }
    return kept;
}
