#pragma once
// "GPS Start": the live GPS view, running while the session's jobState is
// JOB_LIVE_GPS.

#include "nmea/fix_record.h"
#include "nmea/sentence_parsers.h"

struct DialogSession;

// Shows one line the loop read: into the session's text log, the status
// line, and the display fields its sentence delivered.
void showLiveSentence(DialogSession& session, const char* line, SentenceResult kind, const FixRecord& record);

// The job, inside the common job frame.
void liveGpsJob(DialogSession& session);
