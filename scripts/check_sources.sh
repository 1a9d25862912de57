#!/usr/bin/env bash
# Checks that every source file of src/, tools/, tests/ and bench/ compiles on
# its own. The trees build in unity batches (scripts/build_options.sh), where a
# file also sees what the files before it in its batch included: a file that
# uses a name without including its header builds there and nowhere else.
# This configures a tree without batches (build-sources/, clang, every program,
# test and fuzz target on; nothing is built) and runs each file's compile
# command from its compile_commands.json as a syntax-only pass, ZP_JOBS at a
# time (default: all cores). Files the build generates are not checked.
# The standard library's common headers and the test and benchmark frameworks
# are most of what each file reads, so a file whose own includes reach some of
# them (its dependency list says which) reads those from a precompiled header
# made for its compile options: it still sees only what it includes itself.
#   check_sources.sh [FILE...]   (files relative to the repository; all by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$root/build-sources"
jobs="${ZP_JOBS:-$(nproc)}"
mkdir -p "$tree"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=OFF -DZP_FUZZ=ON -DZP_TESTS=ON -DZP_BENCH=ON > "$tree/configure.log" 2>&1 ||
  { cat "$tree/configure.log"; exit 1; }
python3 - "$tree" "$root" "$jobs" "$@" <<'PY'
import hashlib, json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

tree, root, jobs, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), set(sys.argv[4:])
folders = ("src", "tools", "tests", "bench")
entries = [e for e in json.load(open(os.path.join(tree, "compile_commands.json")))
           if e["file"].startswith(root + "/") and e["file"][len(root) + 1:].split("/")[0] in folders
           and (not only or e["file"][len(root) + 1:] in only)]
# Headers that are read from a precompiled header when a file's own includes
# reach them, in the order that header includes them.
shared = ["cstdint", "cstring", "string", "vector", "memory", "map", "functional", "algorithm",
          "gtest/gtest.h", "benchmark/benchmark.h"]

def words_of(entry):
    # The compile command without its source, object and outputs; the debug
    # info and the instrumentation play no part in whether the file compiles.
    words, out, skip = shlex.split(entry["command"]), [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word not in ("-c", "-g", entry["file"]) and not word.startswith("-fsanitize"):
            out.append(word)
    return out

def reached(entry):
    done = subprocess.run(words_of(entry) + ["-M", entry["file"]], cwd=entry["directory"],
                          capture_output=True, text=True)
    listed = set(done.stdout.replace("\\\n", " ").split())
    return [h for h in shared if any(d.endswith("/" + h) for d in listed)]

def key_of(entry, headers):
    text = "\0".join([entry["directory"]] + words_of(entry) + headers)
    return hashlib.sha1(text.encode()).hexdigest()[:16]

with ThreadPoolExecutor(jobs) as pool:
    reach = list(pool.map(reached, entries))
os.makedirs(os.path.join(tree, "pch"), exist_ok=True)
headers_of, made = {}, {}
for entry, headers in zip(entries, reach):
    if headers:
        key = key_of(entry, headers)
        headers_of[entry["file"]] = key
        made.setdefault(key, (entry, headers))

def precompile(item):
    key, (entry, headers) = item
    header = os.path.join(tree, "pch", key + ".h")
    with open(header, "w") as f:
        f.writelines(f"#include <{h}>\n" for h in headers)
    done = subprocess.run(words_of(entry) + ["-x", "c++-header", header, "-o", header + ".pch"],
                          cwd=entry["directory"], capture_output=True, text=True)
    return key, done.returncode == 0

with ThreadPoolExecutor(jobs) as pool:
    usable = {key for key, ok in pool.map(precompile, made.items()) if ok}

def check(entry):
    words = words_of(entry)
    key = headers_of.get(entry["file"])
    pch = ["-include-pch", os.path.join(tree, "pch", key + ".h.pch")] if key in usable else []
    done = subprocess.run(words[:1] + ["-fsyntax-only"] + pch + words[1:] + [entry["file"]],
                          cwd=entry["directory"], capture_output=True, text=True)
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
print(f"sources: all {len(entries)} files compile on their own ({len(usable)} precompiled headers)")
PY
