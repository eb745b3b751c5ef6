/*
 * Builds one listing row per archive by walking its stored bytes record by record and setting them
 * against the log size the JSON record implies. listLogArchives opens each name it finds and hands
 * the archive, with the status of the open, to summarizeLogArchive, so a damaged archive still
 * gets a row that carries its status. The rows are sorted once all are built.
 */
#include "logger/archive_list.h"

#include "logger/download_block.h"
#include "logger/log_archive.h"
#include "output/gpx_file_policy.h"
#include "output/log_point.h"

#include <algorithm>

namespace {

// When a download was made, in nanoseconds; an older archive kept whole seconds only.
std::int64_t downloadMoment(std::int64_t utc, std::int64_t ns)
{
    // Zero means the nanoseconds were not kept: 1251622805 s then becomes 1251622805000000000,
    // comparable with newer archives' values.
    return ns != 0 ? ns : utc * 1000000000;
}

} // namespace

ArchivedLogSummary summarizeLogArchive(const LogArchive& archive, const ArchiveStatus& opened)
{
    ArchivedLogSummary summary;
    summary.name = archive.name;
    summary.opened = opened;
    const ArchiveRecord& record = archive.record;
    summary.firstRecordTime = record.firstRecordTime;
    summary.lastRecordTime = record.lastRecordTime;
    summary.hardware = record.state.hardware;
    summary.software = record.state.software;
    summary.log = record.state.log;
    // The state is written as a download starts, so a broken one counts too.
    summary.lastDownloadUtc = record.state.hostUtc;
    summary.lastDownloadNs = downloadMoment(record.state.hostUtc, record.state.hostTimeNs);
    // The later moment wins, so neither a download that broke off nor a finished one is hidden by
    // the other.
    if (!record.downloads.empty()) {
        const ArchiveDownload& last = record.downloads.back();
        summary.lastDownloadUtc = std::max(summary.lastDownloadUtc, last.hostUtc);
        summary.lastDownloadNs = std::max(summary.lastDownloadNs, downloadMoment(last.hostUtc, last.hostTimeNs));
    }

    std::span<const unsigned char> log = archivedLogBytes(archive);
    // Only the records that are points count; they alone make tracks.
    for (std::size_t offset = 0; offset + LOG_RECORD_SIZE <= log.size(); offset += LOG_RECORD_SIZE) {
        if (logRecordKind(log.data() + offset) != LOG_POINT)
            continue;
        ++summary.points;
        // points already includes this record, so the first point is passed as number 1.
        if (beginsTrack(decodeLogPoint(log.data() + offset), summary.points))
            ++summary.tracks;
    }
    // With readStartBlock 2 and byteCount 8208 the log is 2 * 4096 + 8208 = 16400 bytes, which
    // rounds up to 5 blocks. Negative values count as 0.
    summary.logBytes = static_cast<std::int64_t>(std::max(record.readStartBlock, 0)) * LOG_BLOCK_SIZE
        + std::max(record.state.info.byteCount, 0);
    summary.storedBytes = static_cast<std::int64_t>(log.size());
    summary.blocksStored = static_cast<int>((log.size() + LOG_BLOCK_SIZE - 1) / LOG_BLOCK_SIZE);
    std::int64_t blocksInLog = (summary.logBytes + LOG_BLOCK_SIZE - 1) / LOG_BLOCK_SIZE;
    // A short last block stored counts as stored; it is fetched again anyway.
    summary.blocksMissing = static_cast<int>(std::max<std::int64_t>(0, blocksInLog - summary.blocksStored));
    // Rounding up can hide a short end: 16390 of 16400 bytes also make 5 blocks, yet the last must
    // be fetched again, so one is reported missing.
    if (summary.storedBytes < summary.logBytes && summary.blocksMissing == 0)
        summary.blocksMissing = 1;
    return summary;
}

std::vector<ArchivedLogSummary> listLogArchives(const std::string& folder)
{
    std::vector<ArchivedLogSummary> list;
    for (const std::string& name : logArchiveNames(folder)) {
        LogArchive archive;
        ArchiveStatus opened = openLogArchive(folder, name, &archive);
        if (opened.result == ARCHIVE_NOT_FOUND)
            continue;  // gone since the folder was read
        archive.name = name;
        list.push_back(summarizeLogArchive(archive, opened));
    }
    std::sort(list.begin(), list.end(), [](const ArchivedLogSummary& a, const ArchivedLogSummary& b) {
        if (a.lastDownloadNs != b.lastDownloadNs)
            return a.lastDownloadNs > b.lastDownloadNs;
        return a.name > b.name;
    });
    return list;
}
