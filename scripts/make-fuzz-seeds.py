#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
realistic logger traffic: NMEA output, command replies, log blocks."""
import os
import struct
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def nmea(body):
    checksum = 0
    for c in body.encode():
        checksum ^= c
    return "$%s*%02X" % (body, checksum)


SENTENCES = [
    "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57",
    "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50",
    "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F",
    nmea("GPGSV,3,1,12,27,71,245,43,28,54,063,41,10,40,299,38,29,33,183,36"),
    nmea("GPRMC,235959.999,V,,,,,,,311299,,,N"),
    nmea("GPGGA,000000.000,3345.1234,S,15112.5678,W,0,00,,,M,,M,,"),
    nmea("GPGSA,M,1,,,,,,,,,,,,,,,"),
    "$GPRMC,112911.000,A,4856.3328,S,01146.8259,W,35.75,108.51,050807,,,A",
]


def record(flags, year, month, day, hour, minute, second, lat, lon, alt):
    t = ((year - 2000) << 26) | (month << 22) | (day << 17) | (hour << 12) | (minute << 6) | second
    return struct.pack("<HIiih", flags, t, lat, lon, alt)


def block(first_track_start, count, base_second=0):
    data = b""
    for i in range(count):
        flags = (1 if (i == 0 and first_track_start) else 0) | (2 if i % 7 == 3 else 0)
        s = base_second + i
        data += record(flags, 2026, 12, 16, 13, (s // 60) % 60, s % 60, 489388800 + 150 * i, 117804317 - 90 * i, 353 + i % 5)
    return data


def xor(data):
    v = 0
    for b in data:
        v ^= b
    return v


def replies(lines, end="\r\n"):
    return "".join(line + end for line in lines).encode()


def write(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def login():
    return ["@AL,WBT201", "@AL,LoginOK"]


# What separates the logger's answers to successive commands (fuzz/fuzz_line.h).
TURN_MARK = b"\x1e" * 4


def turns(parts):
    return TURN_MARK.join(p if isinstance(p, bytes) else p.encode() for p in parts)


def login_reply(end="\r\n"):
    return replies(login(), end)


# One answer per command: a text is a reply line, bytes stand as they are.
def answers(*lines, end="\r\n"):
    return [line if isinstance(line, bytes) else replies([line], end) for line in lines]


def pointers(read_start, write_pos, mem_start=0, mem_end=2097152):
    return ["@AL,05,01,%d" % read_start, "@AL,05,02,%d" % write_pos, "@AL,05,09,%d" % mem_start, "@AL,05,10,%d" % mem_end]


def main():
    for i, s in enumerate(SENTENCES):
        write("fuzz_sentence", "sentence-%d" % i, s)
    write("fuzz_sentence", "all", "\n".join(SENTENCES))

    traffic = "".join(s + "\r\n" for s in SENTENCES[:4])
    write("fuzz_live_view", "nmea-crlf", traffic)
    write("fuzz_live_view", "nmea-lf-only", "".join(s + "\n" for s in SENTENCES[:4]))
    write("fuzz_live_view", "long-line", "$GPGSV," + "1" * 200 + "\r\n" + SENTENCES[0] + "\r\n")

    write("fuzz_reply", "login", SENTENCES[0] + "\r\n" + replies(login()).decode())
    write("fuzz_reply", "pointers", replies(pointers(16, 80)))
    write("fuzz_reply", "versions-lf", replies(["@AL,8,1,1.0", "@AL,8,2,V1.26", "@AL,8,3,1.1"], "\n"))
    write("fuzz_reply", "checksum", replies(["@AL,CS,3f", "@AL,05,03,4096", "@AL,CS,0x7A"]))
    write("fuzz_reply", "long", "@AL," + "9" * 130 + "\r\n")

    # The status query and the download speak turn by turn: the first part
    # waits on the line before any command, each command brings the next.
    status = [""] + answers(login_reply(), *pointers(16, 80), "@AL,8,1,1.0", "@AL,8,2,V1.26", "@AL,8,3,1.1", "@AL,02,01")
    write("fuzz_log_status", "status", turns(status))
    wrapped = answers(login_reply(), *pointers(96, 32, 0, 128), "@AL,8,1,", "@AL,8,2,x", "@AL,8,3,y", "@AL")
    write("fuzz_log_status", "wrapped", turns([""] + wrapped))
    write("fuzz_log_status", "refused", turns(["", replies(["@AL,WBT201", "@AL,LoginFailed"])]))

    # The download: login, the four pointers, then per block the raw bytes
    # and two lines, and the logout's reply. The first byte is the file mode.
    for mode in (0, 1):
        data = block(True, 20)
        chatter = (SENTENCES[0] + "\r\n").encode() if mode == 0 else b""
        parts = [chatter] + answers(login_reply(), *pointers(0, len(data)))
        parts += [data + replies(["@AL,CS,%X" % xor(data), "@AL,05,03,0"]), replies(["@AL,02,01"])]
        write("fuzz_download", "one-block-mode%d" % mode, bytes([mode]) + turns(parts))
    first = block(True, 256)
    second = block(True, 10, 400)
    parts = [b""] + answers(login_reply("\n"), *pointers(4096 * 511, 160, 0, 4096 * 512), end="\n")
    parts += [first + replies(["@AL,CS,%X" % xor(first), "@AL,05,03,%d" % (4096 * 511)], "\n")]
    parts += [second + replies(["@AL,CS,%X" % xor(second), "@AL,05,03,0"], "\n"), replies(["@AL,02,01"], "\n")]
    write("fuzz_download", "wrapped-two-blocks", bytes([1]) + turns(parts))
    data = block(True, 20)
    parts = [b""] + answers(login_reply(), *pointers(0, 320)) + [data + replies(["@AL,CS,0", "@AL,05,03,0"])]
    write("fuzz_download", "bad-checksum", bytes([0]) + turns(parts))

    points = block(True, 8) + record(0xFFFF, 2063, 15, 31, 31, 63, 63, -1, -2147483648, -32768)
    write("fuzz_log_point", "points", points)
    return 0


if __name__ == "__main__":
    sys.exit(main())
