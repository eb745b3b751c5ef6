// The simulator's log memory and block exchange.

#include "sim_line.h"
#include "output/log_point.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// One answer to a block request, split into its parts in the order they arrive. Both lines keep
// their line ends, so a test can compare them with the exact text sent, "\r\n" or "\n".
struct Block {
    std::string bytes;
    std::string checksumLine;
    std::string echoLine;
};

// The checksum as the reply lines spell it: the XOR of the bytes as two upper-case hex digits.
// Bytes 0x41 and 0x0F give "4E"; an empty string gives "00", which is what an empty block must
// carry.
std::string xorHex(const std::string& bytes)
{
    unsigned sum = 0;
    // Going through unsigned char keeps the sum within 0 to 255. A negative plain char would set
    // the high bits and print more than two digits.
    for (unsigned char c : bytes)
        sum ^= c;
    char text[8];
    std::snprintf(text, sizeof text, "%02X", sum);
    return text;
}

// Requests the block at address and reads count raw bytes and the two lines.
Block requestBlock(SimLine* line, long long address, std::size_t count)
{
    line->send("@AL,05,03," + std::to_string(address) + "\n");
    Block block;
    // The raw bytes are taken by count because they may contain a line feed themselves. So count
    // must be the exact length due: with too few, the rest of the block lands in checksumLine;
    // with too many, the checksum line is swallowed as data.
    block.bytes = line->readCount(count, 1000);
    block.checksumLine = line->readLine(1000);
    block.echoLine = line->readLine(1000);
    return block;
}

// Sends one command and returns the next line with its line end. It takes whatever line comes
// next, so nothing may be left unread from an earlier exchange; the tests silence NMEA with
// "--nmea-cycles 0" for the same reason.
std::string reply(SimLine* line, const std::string& command)
{
    line->send(command + "\n");
    return line->readLine(1000);
}

// 128 bytes: eight records with no two bytes alike.
std::string distinctRecords()
{
    std::string bytes;
    for (int i = 0; i < 128; ++i)
        bytes += static_cast<char>(i * 7 + 3);
    return bytes;
}

// Reads width bytes at at as a little-endian number, highest byte first: 40 06 becomes 0x06, then
// 0x0640 = 1600. The caller keeps at + width inside bytes and width at 4 or less; signed fields
// need a cast of the result.
unsigned little(const std::string& bytes, std::size_t at, int width)
{
    unsigned value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Seconds from the start of the month to the record's packed time.
long long packedSeconds(unsigned time)
{
    LogTime t = unpackLogTime(time);
    // Year and month are left out, so only the difference between two times of the same month has
    // a meaning.
    return ((t.day * 24LL + t.hour) * 60 + t.minute) * 60 + t.second;
}

TEST(SimBlock, WrappedRingIsServedInRingOrderUpToWritePosThenErased)
{
    TempDir dir;
    const std::string log = distinctRecords();
    writeFile(dir.file("log.bin"), log);
    LoggerSim sim;
    // 64 bytes at 96..159, the other 64 wrapped to 0..63.
    ASSERT_TRUE(sim.start(dir.path(), 6,
        { "--nmea-cycles", "0", "--log-file", dir.file("log.bin"), "--mem-end", "160", "--read-start", "96",
            "--dump-log", dir.file("dump.bin") }));
    // The dump gives the log in ring order, oldest byte first, not in address order. The other
    // tests rely on this when they take the dump as the expected content.
    EXPECT_EQ(readFile(dir.file("dump.bin")), log);
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));
    // writePos is 64: of the 128 bytes, 64 fill 96..159 and the other 64 end just before address
    // 64.
    EXPECT_EQ(reply(&line, "@AL,05,02"), "@AL,05,02,64\r\n");

    struct Case {
        long long address;
        std::string bytes;
    };
    // An address turns into an offset in the log by its distance from 96 around the ring. 128 is
    // 32 bytes in; 32 lies behind the 64 bytes before the wrap, so 64 + 32 = 96 bytes in, with 32
    // left to serve.
    const std::vector<Case> cases {
        { 96, log },                     // the whole log across the wrap
        { 128, log.substr(32) },         // from inside the first part
        { 32, log.substr(96) },          // from inside the wrapped part
        { 64, "" },                      // writePos: nothing logged from there
        { 100000, "" },                  // outside the ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Block block = requestBlock(&line, c.address, c.bytes.size());
        EXPECT_EQ(block.bytes, c.bytes);
        // An empty block is still answered with both lines, the checksum being 00, so a reader can
        // tell "nothing there" from silence.
        EXPECT_EQ(block.checksumLine, "@AL,CS," + xorHex(c.bytes) + "\r\n");
        EXPECT_EQ(block.echoLine, "@AL,05,03," + std::to_string(c.address) + "\r\n");
    }

    // Only the start of the erase reply is compared; the value after the last comma is left open.
    EXPECT_EQ(reply(&line, "@AL,05,06").compare(0, 10, "@AL,05,06,"), 0);
    // After the erase readStart is the ring's end, 160, and writePos its start, 0. That pair means
    // an empty log, so the request at 96 below, which returned the whole log before, now yields no
    // bytes.
    EXPECT_EQ(reply(&line, "@AL,05,01"), "@AL,05,01,160\r\n");
    EXPECT_EQ(reply(&line, "@AL,05,02"), "@AL,05,02,0\r\n");
    Block afterErase = requestBlock(&line, 96, 0);
    EXPECT_EQ(afterErase.checksumLine, "@AL,CS,00\r\n");
    // Shows that the exchanges above left nothing behind, such as block bytes beyond the requested
    // count.
    EXPECT_EQ(line.readFor(100), "");
}

TEST(SimBlock, SyntheticLogHoldsTracksOfSecondSpacedPointsWithWaypoints)
{
    TempDir dir;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(dir.path(), 6,
        { "--nmea-cycles", "0", "--tracks", "3", "--points-per-track", "30", "--waypoint-every", "7",
            "--dump-log", dir.file("dump.bin") }));
    const std::string log = readFile(dir.file("dump.bin"));
    ASSERT_EQ(log.size(), 3u * 30 * 16);
    for (std::size_t record = 0; record < 90; ++record) {
        SCOPED_TRACE(record);
        // The 16-byte record as read here: flags at 0 (2 bytes), time at 2, latitude at 6 and
        // longitude at 10 (4 bytes each).
        std::size_t at = record * 16;
        unsigned flags = little(log, at, 2);
        std::size_t point = record % 30;
        EXPECT_EQ((flags & LOG_FLAG_TRACK_START) != 0, point == 0);
        // The count starts anew with each track: with 7, the points at index 6, 13, 20 and 27 are
        // waypoints.
        EXPECT_EQ((flags & LOG_FLAG_WAYPOINT) != 0, (point + 1) % 7 == 0);
        unsigned time = little(log, at + 2, 4);
        EXPECT_GT(unpackLogTime(time).year, 2000);
        if (point > 0) {
            // at - 14 is the time of the record before: 16 bytes back, then 2 forward. A track's
            // first point is skipped, as its predecessor belongs to another track.
            EXPECT_EQ(packedSeconds(time) - packedSeconds(little(log, at - 14, 4)), 1);
        }
        // little returns an unsigned value; the cast brings the sign back, without which a
        // negative coordinate would look huge.
        int latitude = static_cast<int>(little(log, at + 6, 4));
        int longitude = static_cast<int>(little(log, at + 10, 4));
        EXPECT_LT(std::abs(latitude), 900000000);
        EXPECT_LT(std::abs(longitude), 1800000000);
    }
    // Tracks begin at different times, so their files get different names.
    EXPECT_NE(little(log, 2, 4), little(log, 30 * 16 + 2, 4));

    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));
    EXPECT_EQ(reply(&line, "@AL,05,02"), "@AL,05,02,1440\r\n");
    Block block = requestBlock(&line, 0, log.size());
    EXPECT_EQ(block.bytes, log);
    EXPECT_EQ(block.checksumLine, "@AL,CS," + xorHex(log) + "\r\n");
}

TEST(SimBlock, BlockFaultsHitTheirRequestOnly)
{
    TempDir dir;
    LoggerSim sim;
    // The number after each fault's colon picks the block request it strikes, counted from 1. The
    // requests below must therefore stay in this order, and an added one would shift all the
    // faults after it.
    ASSERT_TRUE(sim.start(dir.path(), 6,
        { "--nmea-cycles", "0", "--reply-line-end", "lf", "--dump-log", dir.file("dump.bin"), "--block-fault",
            "bad-checksum:1", "--block-fault", "corrupt:2", "--block-fault", "wrong-address:3", "--block-fault",
            "no-cs-prefix:4", "--block-fault", "short:5" }));
    const std::string block = readFile(dir.file("dump.bin")).substr(0, 4096);
    ASSERT_EQ(block.size(), 2400u);
    const std::string good = "@AL,CS," + xorHex(block) + "\n";
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));

    Block badChecksum = requestBlock(&line, 0, block.size());
    EXPECT_EQ(badChecksum.bytes, block);
    EXPECT_NE(badChecksum.checksumLine, good);
    EXPECT_EQ(badChecksum.checksumLine.compare(0, 7, "@AL,CS,"), 0);

    Block corrupt = requestBlock(&line, 0, block.size());
    // Must stop the test on a short block, since the loop below indexes both strings up to
    // block.size().
    ASSERT_EQ(corrupt.bytes.size(), block.size());
    int differing = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        differing += corrupt.bytes[i] != block[i];
    EXPECT_EQ(differing, 1);
    // The checksum is still that of the undamaged block, so a reader can notice the changed byte
    // by comparing.
    EXPECT_EQ(corrupt.checksumLine, good);

    Block wrongAddress = requestBlock(&line, 0, block.size());
    EXPECT_EQ(wrongAddress.checksumLine, good);
    EXPECT_NE(wrongAddress.echoLine, "@AL,05,03,0\n");
    EXPECT_EQ(wrongAddress.echoLine.compare(0, 10, "@AL,05,03,"), 0);

    Block noPrefix = requestBlock(&line, 0, block.size());
    EXPECT_EQ(noPrefix.checksumLine, "@" + xorHex(block) + "\n");
    EXPECT_EQ(noPrefix.echoLine, "@AL,05,03,0\n");

    // The short answer is half the block, 1200 of 2400 bytes, and then silence with no lines. It
    // is read by time, as requestBlock would wait for lines that do not come.
    line.send("@AL,05,03,0\n");
    EXPECT_EQ(line.readFor(300), block.substr(0, 1200));

    // The sixth request has no fault set, so it shows that the earlier ones left the simulator in
    // order.
    Block healthy = requestBlock(&line, 0, block.size());
    EXPECT_EQ(healthy.bytes, block);
    EXPECT_EQ(healthy.checksumLine, good);
    EXPECT_EQ(healthy.echoLine, "@AL,05,03,0\n");
}

TEST(SimBlock, HangupsCloseTheLineOnceWhatWasSentIsReadThenTheSimulatorExits)
{
    struct Case {
        const char* fault;
        bool halfBlock;  // the second block's first half comes before the hang-up
    };
    const Case cases[] = {
        { "hangup:2", true },
        { "hangup-before:2", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir dir;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(dir.path(), 6,
            { "--nmea-cycles", "0", "--dump-log", dir.file("dump.bin"), "--block-fault", c.fault,
                "--transcript", dir.file("transcript") }));
        const std::string log = readFile(dir.file("dump.bin"));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        Block first = requestBlock(&line, 0, log.size());
        EXPECT_EQ(first.bytes, log);
        EXPECT_EQ(first.echoLine, "@AL,05,03,0\r\n");
        line.send("@AL,05,03,0\n");
        HangUpSeen seen = line.readUntilHangUp(5000);
        EXPECT_EQ(seen.arrived, c.halfBlock ? log.substr(0, log.size() / 2) : "");
        EXPECT_TRUE(seen.pollHup);
        EXPECT_TRUE(seen.writeFails);
        EXPECT_FALSE(line.alive());
        EXPECT_EQ(sim.process().wait(5000), 0);
        // The request that met the hang-up is in the transcript too, so the simulator had read it
        // before it closed the line.
        EXPECT_EQ(readFile(dir.file("transcript")), "@AL,05,03,0\n@AL,05,03,0\n");
        // The COM6 link is gone once the simulator has exited; only the two files asked for
        // remain.
        EXPECT_EQ(listDir(dir.path()), (std::vector<std::string> { "dump.bin", "transcript" }));
    }
}

TEST(SimBlock, PiecesCarryTheBytesDueInTheirTimeOnTheLine)
{
    struct Case {
        const char* baud;
        const char* pieceMs;
        // At ten bits on the line for each byte, 57600 baud is 5760 bytes a second, or 5.76 in 1
        // ms. Pieces of 5 and 6 bytes must mix to keep that rate, hence the range of two sizes.
        std::size_t piece;  // bytes due in one piece's time, rounded down; a piece has this or one more
    };
    const Case cases[] = {
        { "57600", "1", 5 },   // 5.76 bytes a millisecond: a USB serial chip's delivery
        { "57600", "4", 23 },  // 23.04
        { "96000", "2", 19 },  // 19.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.baud) + " baud, " + c.pieceMs + " ms");
        TempDir dir;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(dir.path(), 6,
            { "--nmea-cycles", "0", "--dump-log", dir.file("dump.bin"), "--baud", c.baud, "--piece-ms", c.pieceMs }));
        const std::string log = readFile(dir.file("dump.bin"));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        line.send("@AL,05,03,0\n");
        // Not requestBlock: it joins the reads together, and here the size of each single read is
        // what counts.
        std::vector<std::string> pieces = line.readPieces(log.size(), 1000);
        std::string arrived;
        std::size_t single = 0;  // reads that found exactly one piece waiting
        std::string sizes;
        for (const std::string& piece : pieces) {
            arrived += piece;
            single += piece.size() >= c.piece && piece.size() <= c.piece + 1;
            sizes += std::to_string(piece.size()) + " ";
        }
        // The last read may also hold the start of the checksum line, so only the block's length
        // is compared.
        EXPECT_EQ(arrived.substr(0, log.size()), log);
        // A busy machine may let a few pieces pile up before the reader wakes, but most come one by one.
        EXPECT_GT(single * 2, pieces.size()) << single << " of " << pieces.size() << " reads held one piece: " << sizes;
    }
}

TEST(SimBlock, PacedBlockTakesAtLeastItsTimeOnTheLine)
{
    TempDir dir;
    LoggerSim sim;
    // 96000 baud: 9600 bytes a second, so 2400 bytes need at least 250 ms.
    ASSERT_TRUE(sim.start(dir.path(), 6, { "--nmea-cycles", "0", "--baud", "96000" }));
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));
    // The clock starts before the request goes out and only a lower bound is checked, so a slow
    // machine cannot fail the test.
    auto start = std::chrono::steady_clock::now();
    Block block = requestBlock(&line, 0, 2400);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(block.bytes.size(), 2400u);
    EXPECT_EQ(block.echoLine, "@AL,05,03,0\r\n");
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 250);
}

} // namespace

namespace {

// The pointers as the simulator answers them: readStart, writePos.
std::pair<std::string, std::string> pointers(SimLine* line)
{
    return { reply(line, "@AL,05,01"), reply(line, "@AL,05,02") };
}

// The sim records a track of points on its standard input; back once it says so.
std::string record(LoggerSim* sim, const std::string& request)
{
    // EXPECT rather than ASSERT, which needs a function returning void. Waiting for the answer
    // also orders the two channels: what is then read over the serial line already includes the
    // new points.
    EXPECT_TRUE(sim->process().writeText(request + "\n"));
    std::string answer;
    EXPECT_TRUE(sim->process().readLine(&answer, 5000));
    return answer;
}

} // namespace

TEST(SimRecording, NewTracksGoToWritePosAfterEitherEraseAndAnOverrunRingDropsItsOldestSector)
{
    struct Case {
        const char* name;
        std::vector<std::string> erase;
        std::string readStartAfterErase;  // also after the first recording: readStart stays
    };
    const Case cases[] = {
        { "erase to the ring's ends", {}, "@AL,05,01,16384\r\n" },
        { "erase to equal pointers", { "--erase-to-equal" }, "@AL,05,01,0\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LoggerSim sim;
        std::vector<std::string> options { "--nmea-cycles", "0", "--tracks", "2", "--points-per-track", "10",
            "--mem-end", "16384", "--record-on-stdin" };
        options.insert(options.end(), c.erase.begin(), c.erase.end());
        ASSERT_TRUE(sim.start(dir.path(), 6, options));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        reply(&line, "@AL,05,06");
        EXPECT_EQ(pointers(&line).first, c.readStartAfterErase);

        // 300 points from memStart, an hour after the second synthetic track (07:00, 08:00).
        EXPECT_EQ(record(&sim, "record 300"), "recorded 300");
        // 300 records of 16 bytes end at 4800. readStart has not moved, so in the first case it
        // still names the ring's end while the data begins at 0.
        EXPECT_EQ(pointers(&line), std::make_pair(c.readStartAfterErase, std::string("@AL,05,02,4800\r\n")));
        Block first = requestBlock(&line, 0, 4096);
        LogTime start = unpackLogTime(little(first.bytes, 2, 4));
        EXPECT_EQ(start.hour, 9);
        EXPECT_EQ(little(first.bytes, 0, 2) & 1u, 1u) << "a new track begins";
        EXPECT_EQ(first.checksumLine, "@AL,CS," + xorHex(first.bytes) + "\r\n");

        // 800 more: 1100 records in a ring of 1024. writePos wraps to 1216,
        // readStart moves to the next sector boundary, the bytes between erased.
        EXPECT_EQ(record(&sim, "record 800"), "recorded 800");
        // 1100 * 16 = 17600, which is 1216 past the ring's 16384 bytes. Writing there breaks into
        // the sector 0..4095, so the log's oldest byte is now at 4096.
        EXPECT_EQ(pointers(&line), std::make_pair(std::string("@AL,05,01,4096\r\n"), std::string("@AL,05,02,1216\r\n")));
        // From there: the tail of the first recorded track, then the second one's start.
        Block oldest = requestBlock(&line, 4096, 4096);
        // 4096 is record 256 of the first track's 300, still in its hour. The second track starts
        // at 4800, which is 704 bytes into this block.
        EXPECT_EQ(unpackLogTime(little(oldest.bytes, 2, 4)).hour, 9);
        EXPECT_EQ(unpackLogTime(little(oldest.bytes, 4800 - 4096 + 2, 4)).hour, 10);
        EXPECT_EQ(little(oldest.bytes, 4800 - 4096, 2) & 1u, 1u);
        // The wrapped part, from memStart up to writePos.
        Block wrapped = requestBlock(&line, 0, 1216);
        EXPECT_EQ(wrapped.bytes.size(), 1216u);

        // A count that is no number gets an answer starting with "error: ", so the waiting test is
        // not left without a line.
        EXPECT_EQ(record(&sim, "record none").rfind("error: ", 0), 0u);
    }
}
