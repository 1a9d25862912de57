#!/usr/bin/env python3
"""Lists every switch with more than LIMIT case labels of its own (nested
switches count apart) in the C++ sources under the given folders; exits 1 when
there is one. Keywords, message ids and control ids are dispatched through
tables, so a long switch over them is a sign of a table missing.

usage: check_switches.py [--limit N] FOLDER...
"""
import os
import re
import sys

SWITCH = re.compile(r'\bswitch\s*\(')


def strip(text):
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def block_end(text, start):
    """The index of the brace closing the block that opens at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def own_cases(body):
    count, at = 0, 0
    while True:
        nested = SWITCH.search(body, at)
        end = nested.start() if nested else len(body)
        count += len(re.findall(r'\bcase\b', body[at:end]))
        if not nested:
            return count
        at = block_end(body, body.find('{', nested.end())) + 1


def main(argv):
    limit = 20
    if len(argv) >= 2 and argv[0] == '--limit':
        limit, argv = int(argv[1]), argv[2:]
    found = 0
    for root in argv:
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if not name.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(folder, name)
                with open(path, errors='replace') as source:
                    text = strip(source.read())
                for match in SWITCH.finditer(text):
                    open_at = text.find('{', match.end())
                    cases = own_cases(text[open_at + 1:block_end(text, open_at)])
                    if cases > limit:
                        line = text.count('\n', 0, match.start()) + 1
                        print(f"{path}:{line}: a switch over {cases} cases")
                        found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
