#!/usr/bin/env bash
# Checks the layering of src/ and fails on any of:
#  - an include cycle between src folders (platform layers count one by one:
#    platform/win32, platform/crash ...); the include graph is printed with the
#    number of includes per edge;
#  - an operating-system call outside the platform layers (src/platform):
#    a POSIX or Linux header (<sys/...>, <unistd.h>, <fcntl.h>, <dirent.h>,
#    <pthread.h>, <dlfcn.h>, <signal.h> and the like), <filesystem> or
#    std::filesystem, or a "/proc/..." path. <strings.h> is not counted: it
#    holds string functions (strcasecmp), no call into the system.
#    src/main, the program's entry, is no platform layer: the process start,
#    signals and the restart reach the system through platform functions like
#    every other subsystem. tests/ and tools/ are outside this rule;
#  - a folder carved by file lists: a CMakeLists.txt under src/ or tools/
#    that takes files out of a glob (REMOVE_ITEM, list(FILTER)), globs by a
#    file-name pattern, makes two libraries or programs (src/), or names some
#    of its folder's sources but not all. The folder decides the library and the program: a
#    subfolder with a CMakeLists.txt of its own is a library of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"
failed=0

# One line per include between two folders: "from to".
edges="$(
  grep -rEo --include='*.h' --include='*.cpp' '^#include "[A-Za-z0-9_]+/[^"]+"' . |
  awk -F'"' '
    function folder(path,   parts) {
      split(path, parts, "/")
      return parts[1] == "platform" ? parts[1] "/" parts[2] : parts[1]
    }
    {
      file = $1; sub(/^\.\//, "", file); sub(/:#include $/, "", file)
      from = folder(file); to = folder($2)
      if (from != to) count[from " " to]++
    }
    END { for (edge in count) print edge, count[edge] }' | sort
)"

echo "src include graph (folder -> folder: includes):"
echo "$edges" | awk 'NF == 3 { printf "  %s -> %s: %s\n", $1, $2, $3 }'

if ! cycle="$(echo "$edges" | awk 'NF == 3 { print $1, $2 }' | tsort 2>&1 > /dev/null)"; then
  echo "include cycle between src folders:"
  echo "$cycle" | sed -n 's/^tsort: //p' | sed 's/^/  /'
  failed=1
elif [ -n "$cycle" ]; then
  echo "include cycle between src folders:"
  echo "$cycle" | sed 's/^tsort: /  /'
  failed=1
else
  echo "no include cycle"
fi

# Operating-system calls outside src/platform.
posix_headers='sys/[^>]+|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|dlfcn\.h|signal\.h|csignal|poll\.h|termios\.h|spawn\.h|sched\.h|semaphore\.h|netinet/[^>]+|arpa/[^>]+|netdb\.h|pwd\.h|grp\.h|execinfo\.h|ucontext\.h|syslog\.h|glob\.h|fnmatch\.h|wordexp\.h|link\.h|elf\.h|linux/[^>]+|filesystem'
os_calls="$(
  grep -rnE --include='*.h' --include='*.cpp' \
    -e "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($posix_headers)>" \
    -e 'std::filesystem' -e '"/proc(/|")' . |
  sed 's#^\./##' | grep -v '^platform/' || true
)"
if [ -n "$os_calls" ]; then
  echo "operating-system calls outside src/platform (move them behind a platform function):"
  echo "$os_calls" | sed 's/^/  /'
  failed=1
else
  echo "no operating-system call outside src/platform"
fi

# Folders carved by file lists.
carved=""
while IFS= read -r build; do
  folder="$(dirname "$build")"
  reasons=""
  grep -qE 'REMOVE_ITEM|list\(FILTER' "$build" && reasons+=" takes files out of a glob;"
  grep -qE '/[A-Za-z0-9_.-]+\*' "$build" && reasons+=" globs by a file-name pattern;"
  # Under src/ a folder makes one library or one program.
  if [[ "$folder" == "$root/src/"* ]] &&
    [ "$(grep -cE '^[[:space:]]*(zp_subsystem|add_library|add_executable)\(' "$build")" -gt 1 ]; then
    reasons+=" makes two libraries or programs;"
  fi
  # Sources named one by one (outside set_source_files_properties) must be
  # all the sources of the folder.
  named="$(grep -vE '^[[:space:]]*#|set_source_files_properties' "$build" |
    grep -oE '[A-Za-z0-9_]+\.(cpp|c)\b' | sort -u || true)"
  if [ -n "$named" ] && ! grep -qE 'GLOB' "$build"; then
    for src in "$folder"/*.cpp "$folder"/*.c; do
      [ -e "$src" ] || continue
      if ! grep -qx "$(basename "$src")" <<< "$named"; then
        reasons+=" names some sources but not $(basename "$src");"
      fi
    done
  fi
  [ -n "$reasons" ] && carved+="  ${folder#"$root"/}:${reasons%;}"$'\n'
done < <(find -L "$root/src" "$root/tools" -name CMakeLists.txt | sort)
if [ -n "$carved" ]; then
  echo "folders carved by file lists (give each library its own folder):"
  printf '%s' "$carved"
  failed=1
else
  echo "no folder carved by file lists"
fi

exit "$failed"
