#!/usr/bin/env bash
# Checks that every source file of src/, tools/, tests/ and bench/ compiles on
# its own. The trees build in unity batches (scripts/build_options.sh), where a
# file also sees what the files before it in its batch included: a file that
# uses a name without including its header builds there and nowhere else.
# This configures a tree without batches (build-sources/, clang, every program,
# test and fuzz target on; nothing is built) and runs each file's compile
# command from its compile_commands.json as a syntax-only pass, ZP_JOBS at a
# time (default: all cores). Files the build generates are not checked.
#   check_sources.sh [FILE...]   (files relative to the repository; all by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$root/build-sources"
jobs="${ZP_JOBS:-$(nproc)}"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=OFF -DZP_FUZZ=ON -DZP_TESTS=ON -DZP_BENCH=ON > "$tree.log" 2>&1 ||
  { cat "$tree.log"; exit 1; }
python3 - "$tree/compile_commands.json" "$root" "$jobs" "$@" <<'PY'
import json, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

commands, root, jobs, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), set(sys.argv[4:])
folders = ("src", "tools", "tests", "bench")
entries = [e for e in json.load(open(commands))
           if e["file"].startswith(root + "/") and e["file"][len(root) + 1:].split("/")[0] in folders
           and (not only or e["file"][len(root) + 1:] in only)]

def syntax_only(entry):
    # The object, the debug info and the instrumentation play no part in
    # whether the file compiles.
    words, out, skip = shlex.split(entry["command"]), [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c" and word != "-g" and not word.startswith("-fsanitize"):
            out.append(word)
    return out[:1] + ["-fsyntax-only"] + out[1:]

def check(entry):
    done = subprocess.run(syntax_only(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"][len(root) + 1:], done.returncode, done.stderr

failed = []
with ThreadPoolExecutor(jobs) as pool:
    for name, status, errors in pool.map(check, entries):
        if status != 0:
            failed.append(name)
            print(f"{name} does not compile on its own:\n{errors}", end="")
if failed:
    print(f"sources: {len(failed)} of {len(entries)} files do not compile on their own: " + " ".join(failed))
    sys.exit(1)
print(f"sources: all {len(entries)} files compile on their own")
PY
