#!/usr/bin/env python3
"""Lists the longest functions of the C++ sources below the folders given.

A function is counted from its first line at column 0 (its return type or
name) to its closing brace at column 0, the house style of every .cpp here.
Usage: scripts/function-lengths.py [--over N] FOLDER...   (default: over 50 lines)
"""
import os
import re
import sys

SKIP = ('namespace', 'struct', 'class', 'enum', 'using', 'constexpr', 'const ', 'static const', '#', 'template')


def lengths(path):
    lines = open(path, errors='replace').read().split('\n')
    start = None
    name = None
    for i, line in enumerate(lines):
        if start is None:
            match = re.match(r'^[A-Za-z].*?([A-Za-z_~][A-Za-z0-9_:]*)\s*\(', line)
            if match and not line.startswith(SKIP) and not line.rstrip().endswith(';'):
                start, name = i, match.group(1)
        elif line.startswith('}'):
            yield i - start + 1, name
            start = None
        elif re.match(r'^[A-Za-z#]', line) and '{' not in ''.join(lines[start:i]):
            start = None  # a declaration over several lines, no body


def main(argv):
    over = 50
    if len(argv) > 1 and argv[0] == '--over':
        over = int(argv[1])
        argv = argv[2:]
    rows = []
    for root in argv or ['.']:
        for folder, _, files in os.walk(root):
            for file in files:
                if file.endswith('.cpp'):
                    path = os.path.join(folder, file)
                    rows += [(count, name, path) for count, name in lengths(path)]
    for count, name, path in sorted(rows, reverse=True):
        if count > over:
            print(f'{count:4d} {name} {path}')


if __name__ == '__main__':
    main(sys.argv[1:])
