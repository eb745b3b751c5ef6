#pragma once
// Whether a GPX file standing under a name is an earlier copy of the file a
// download has just written for that name. Both are read as hovi writes
// them, line by line: the header (any creator stamp: it changes with every
// build), waypoints, tracks (any track name: numbers shift when the logger's
// ring moves on) of <trkpt> elements, the footer. What is compared is the
// sequence of track starts and points, each point to the byte; a cut last
// element of the standing file (a crash, a kill, a power cut) is left out.
// Waypoints repeat marked track points: the standing file's must be the
// first of the new file's (none is the first of any), and a new file written
// without waypoints leaves them out of the comparison.

#include <cstdio>
#include <string>

enum GpxFileRelation {
    GPX_SAME_POINTS,    // whole, and every track and point of the new file, nothing more
    GPX_EARLIER_COPY,   // its tracks and points are the first ones of the new file (or it is cut)
    GPX_OTHER_FILE,     // anything else: another log's, one edited since, not hovi's
};

// Reads both streams to their end at most, once each. written is a whole file
// hovi wrote. *standingPoints, when given, gets the track points of the
// standing file that the written one holds too.
GpxFileRelation compareGpxStreams(std::FILE* standing, std::FILE* written, int* standingPoints = nullptr);

// The same over two paths. A standing file much larger than the written one
// (more than the difference stamps and names can make) is GPX_OTHER_FILE
// unread; so is one that cannot be read.
GpxFileRelation compareGpxFiles(const std::string& standingPath, const std::string& writtenPath,
    int* standingPoints = nullptr);
