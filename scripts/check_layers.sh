#!/usr/bin/env bash
# Checks the layering of src/ and fails on any of:
#  - an include cycle between src folders (platform layers and the parts of
#    the game count one by one: platform/win32, platform/crash, game/core,
#    game/units ..., and so do the GUI toolkit, gui, and the game's widgets,
#    gui/game); the include graph is printed with the number of includes per
#    edge;
#  - an include across the line between the GUI toolkit and the game,
#    whatever the libraries declare: gui includes nothing of game/ or
#    gui/game (it reaches the game through the hook the game sets), and
#    gui/game, above the toolkit and the units, includes no part of the game
#    but game/units;
#  - a bare include of a shared header ("zp_igobject.h" for
#    "Headers/zp_igobject.h") from outside src/Headers: it hides the edge;
#  - an include of another library's header that the including library does
#    not declare: each library (a folder whose CMakeLists.txt calls
#    zp_subsystem) may include the headers of the libraries its DEPS name and
#    of theirs, and of no other. A shared header of src/Headers whose code a
#    library defines (geometry/zp_igobject.cpp for Headers/zp_igobject.h)
#    counts as that library's header. OBJECT libraries link anyway, so only
#    this check sees such an arrow;
#  - an operating-system call outside the platform layers (src/platform):
#    a POSIX or Linux header (<sys/...>, <unistd.h>, <fcntl.h>, <dirent.h>,
#    <pthread.h>, <dlfcn.h>, <signal.h> and the like), <filesystem> or
#    std::filesystem, or a "/proc/..." path. <strings.h> is not counted: it
#    holds string functions (strcasecmp), no call into the system.
#    src/main, the program's entry, is no platform layer: the process start,
#    signals and the restart reach the system through platform functions like
#    every other subsystem. tests/ and tools/ are outside this rule;
#  - a process-wide pointer or state declared in a header of src/ other than
#    kernel/zp_globals.h (the platform layers, below the kernel, aside): an
#    inline variable, an extern pointer or an extern g_ variable. Settings
#    bound to a variable of the code that uses them (extern int32_t, float,
#    CString) stay beside that code;
#  - drawing in the game core outside its view: in src/game/core only the
#    view's folder (game/core/view) includes a header of the device or of
#    what draws (graphics/, shaders/, geometry/, mesh/, platform/d3d9/,
#    platform/d3dx9/). graphics/zp_global_settings.h, the plain record of the
#    render parameters that scene and save headers carry, is no drawing;
#  - a part of the game core that leans on its owner or on another part both
#    ways: the core's parts (the folders under game/core: battle/, net/,
#    saves/, view/ ...) know the core by a forward declaration, so no header
#    of a part includes the core's header (game/core/gmMRVCore.h), and the
#    includes between parts form no cycle;
#  - the units or the scene above the game core: game/units and game/scene
#    include nothing of game/core (the core reaches them, they reach it only
#    through the interfaces it implements);
#  - a public data member on those interfaces (game/units/zp_unit_game.h,
#    zp_unit_requests.h, zp_unit_sides.h, zp_unit_map.h and
#    game/scene/zp_scene_game.h): in the public section of a class or struct
#    at its own level, a declaration that starts a statement and ends in ';'
#    with no '(' and is no using, typedef, friend, enum or static constexpr;
#  - a folder carved by file lists: a CMakeLists.txt under src/ or tools/
#    that takes files out of a glob (REMOVE_ITEM, list(FILTER)), globs by a
#    file-name pattern, makes two libraries or programs (src/), or names some
#    of its folder's sources but not all. The folder decides the library and the program: a
#    subfolder with a CMakeLists.txt of its own is a library of its own.
# The tree checked is the repository's, or the one given as the first argument
# (a folder holding src/, and tools/ when there is one).
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root/src"
failed=0

# One line per include between two folders: "from to".
edges="$(
  grep -rEo --include='*.h' --include='*.cpp' '^#include "[A-Za-z0-9_]+/[^"]+"' . |
  awk -F'"' '
    function folder(path,   parts) {
      split(path, parts, "/")
      if (parts[1] == "platform" || parts[1] == "game") return parts[1] "/" parts[2]
      if (parts[1] == "gui" && parts[2] == "game") return "gui/game"
      return parts[1]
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

# The line between the GUI toolkit and the game.
crossing="$(echo "$edges" | awk 'NF == 3 {
    if ($1 == "gui" && ($2 ~ /^game\// || $2 == "gui/game")) print
    else if ($1 == "gui/game" && $2 ~ /^game\// && $2 != "game/units") print
  }')"
if [ -n "$crossing" ]; then
  echo "includes across the line between the GUI toolkit and the game (gui uses no game/ or gui/game; gui/game no game/ part but game/units):"
  echo "$crossing" | awk '{ printf "  %s includes %s: %s\n", $1, $2, $3 }'
  failed=1
else
  echo "the GUI toolkit stays below the game"
fi

# Bare includes of the shared headers of src/Headers.
bare=""
if [ -d Headers ]; then
  while IFS=: read -r file line name; do
    [ -e "Headers/$name" ] || continue
    [ -e "$(dirname "$file")/$name" ] && continue
    bare+="  $file:$line: \"$name\" (write \"Headers/$name\")"$'\n'
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^#include "[A-Za-z0-9_.]+"' . |
    sed -E 's#^\./##; s#:\#include "#:#; s#"$##' | grep -v '^Headers/' || true)
fi
if [ -n "$bare" ]; then
  echo "bare includes of shared headers from outside src/Headers:"
  printf '%s' "$bare"
  failed=1
else
  echo "no bare include of a shared header"
fi

# Libraries: "folder name dep..." for every folder whose CMakeLists.txt calls
# zp_subsystem, with the names its DEPS list gives.
libraries="$(
  find . -name CMakeLists.txt | sort | while IFS= read -r build; do
    folder="$(dirname "$build")"; folder="${folder#./}"
    sed 's/#.*//' "$build" | tr '\n' ' ' |
      grep -oE 'zp_subsystem\([^)]*\)' | head -n 1 |
      awk -v folder="$folder" '{
        gsub(/zp_subsystem\(|\)/, ""); out = folder " " $1; deps = 0
        for (i = 2; i <= NF; ++i) {
          if ($i ~ /^(DEPS)$/) { deps = 1; continue }
          if ($i ~ /^(GLOB|SOURCES|SYSTEM_LIBS)$/) { deps = 0; continue }
          if (deps) out = out " " $i
        }
        print out
      }'
  done
)"
# The shared headers whose code a library defines: "Headers/x.h folder/x.cpp".
owners="$(
  for header in Headers/*.h; do
    [ -e "$header" ] || continue
    name="$(basename "$header" .h)"
    find . -path ./Headers -prune -o -name "$name.cpp" -print | sed 's#^\./##' | head -n 1 |
      sed "s#^#$header #"
  done
)"
# Every include of a header of another library that the including library
# neither declares nor reaches through what it declares.
undeclared="$(
  grep -rEo --include='*.h' --include='*.cpp' '^#include "[A-Za-z0-9_./]+"' . |
  sed -E 's#^\./##; s#:\#include "# #; s#"$##' |
  awk -v libraries="$libraries" -v owners="$owners" '
    BEGIN {
      n = split(owners, rows, "\n")
      for (r = 1; r <= n; ++r)
        if (split(rows[r], f, " ") == 2) owner[f[1]] = f[2]
      n = split(libraries, rows, "\n")
      for (r = 1; r <= n; ++r) {
        c = split(rows[r], f, " ")
        if (c < 2) continue
        lib[f[1]] = f[2]; folders[++nf] = f[1]
        for (i = 3; i <= c; ++i) deps[f[2]] = deps[f[2]] " " f[i]
      }
    }
    # The library of a path: the one of its longest folder prefix.
    function library(path,   i, best, bestLength) {
      best = ""; bestLength = 0
      for (i = 1; i <= nf; ++i)
        if (index(path, folders[i] "/") == 1 && length(folders[i]) > bestLength) {
          best = lib[folders[i]]; bestLength = length(folders[i])
        }
      return best
    }
    # Whether "to" is "from" or in the closure of its declared dependencies.
    function reaches(from, to,   todo, seen, head, tail, item, list, k, m) {
      if (from == to) return 1
      if (from SUBSEP to in known) return known[from, to]
      head = 1; tail = 1; todo[1] = from; seen[from] = 1
      while (head <= tail) {
        item = todo[head++]
        m = split(deps[item], list, " ")
        for (k = 1; k <= m; ++k) {
          if (list[k] == to) return known[from, to] = 1
          if (!(list[k] in seen)) { seen[list[k]] = 1; todo[++tail] = list[k] }
        }
      }
      return known[from, to] = 0
    }
    {
      target = $2
      if (target !~ /\// && ("Headers/" target) in owner) target = "Headers/" target
      if (target in owner) target = owner[target]
      from = library($1); to = library(target)
      if (from != "" && to != "" && !reaches(from, to)) count[from " -> " to]++
    }
    END { for (edge in count) print edge ": " count[edge] " includes" }' | sort
)"
if [ -n "$undeclared" ]; then
  echo "includes of libraries not declared as dependencies (DEPS of zp_subsystem; move the code or declare them):"
  echo "$undeclared" | sed 's/^/  /'
  failed=1
else
  echo "every library declares what it includes"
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

# Process-wide pointers and state outside kernel/zp_globals.h.
strays="$(
  grep -rnE --include='*.h' \
    -e '^inline [^(=;]*[ *&][A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])*[[:space:]]*(=[^=]|;|\{)' \
    -e '^extern [^(;]*\*[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*;' \
    -e '^extern [^(;]*\bg_[A-Za-z0-9_]+' . |
  grep -vE '^[^:]+:[0-9]+:(inline|extern) (const|constexpr|template|"C")\b' |
  sed 's#^\./##' | grep -vE '^(kernel/zp_globals\.h|platform/)' || true
)"
if [ -n "$strays" ]; then
  echo "process-wide pointers or state declared outside kernel/zp_globals.h (declare them there):"
  echo "$strays" | sed 's/^/  /'
  failed=1
else
  echo "process-wide state only in kernel/zp_globals.h"
fi

# Drawing in the game core: only its view includes the device's and the
# drawing headers.
drawing=""
if [ -d game/core ]; then
  drawing="$(
    grep -rnE --include='*.h' --include='*.cpp' \
      '^#include "(graphics|shaders|geometry|mesh|platform/d3d9|platform/d3dx9)/[^"]+"' game/core |
    grep -vE '^game/core/view/' | grep -v '#include "graphics/zp_global_settings.h"' || true
  )"
fi
if [ -n "$drawing" ]; then
  echo "graphics or device headers in the game core outside game/core/view (move the drawing into the view):"
  echo "$drawing" | sed 's/^/  /'
  failed=1
else
  echo "the game core draws only in its view"
fi

# The game core's parts: no part header includes the owner's header, and the
# includes between parts form no cycle.
part_faults=""
part_cycle=""
if [ -d game/core ]; then
  part_faults="$(
    grep -nHE '^#include "game/core/gmMRVCore\.h"' game/core/*/*.h 2>/dev/null || true
  )"
  part_edges="$(
    grep -oHE '^#include "game/core/[A-Za-z0-9_]+/' game/core/*/*.h game/core/*/*.cpp 2>/dev/null |
    awk -F'[:"/]' '{ from = $3; to = $8; if (from != to) print from, to }' | sort -u
  )"
  if [ -n "$part_edges" ] && ! part_cycle="$(echo "$part_edges" | tsort 2>&1 > /dev/null)"; then
    :
  fi
fi
if [ -n "$part_faults" ] || [ -n "$part_cycle" ]; then
  echo "the game core's parts lean on their owner or on each other both ways:"
  [ -n "$part_faults" ] && echo "$part_faults" | sed 's/^/  part header including the core: /'
  [ -n "$part_cycle" ] && echo "$part_cycle" | sed 's/^tsort: //' | sed 's/^/  cycle between parts: /'
  failed=1
else
  echo "the game core's parts know their owner by declaration and form no cycle"
fi

# The units and the scene below the game core.
upward="$(
  for part in game/units game/scene; do
    [ -d "$part" ] && grep -rnE --include='*.h' --include='*.cpp' '^#include "game/core/[^"]+"' "$part"
  done | sed 's#^\./##' || true
)"
if [ -n "$upward" ]; then
  echo "the units or the scene include the game core (reach it through the interfaces it implements):"
  echo "$upward" | sed 's/^/  /'
  failed=1
else
  echo "the units and the scene stay below the game core"
fi

# Public data members on the interfaces the core implements for the units
# and the scene.
interfaces=""
for header in game/units/zp_unit_game.h game/units/zp_unit_requests.h game/units/zp_unit_sides.h \
  game/units/zp_unit_map.h game/scene/zp_scene_game.h; do
  [ -e "$header" ] && interfaces+=" $header"
done
fields=""
if [ -n "$interfaces" ]; then
  # A class frame per open class body: the depth of its body and whether its
  # section is public. A line that does not start a statement (the one
  # before it ended in neither ';', '{', '}' nor ':') is a continuation.
  fields="$(awk '
    FNR == 1 { depth = 0; frames = 0; pending = ""; continued = 0 }
    {
      code = $0; sub(/\/\/.*/, "", code); gsub(/^[ \t]+|[ \t]+$/, "", code)
      if (code == "" || code ~ /^#/) next
      start = depth; starts = !continued
      if (code ~ /^(class|struct)[ \t]+[A-Za-z_]/ && code !~ /;$/) pending = (code ~ /^struct/) ? "public" : "private"
      if (frames > 0 && start == body[frames]) {
        if (code ~ /^public:/) access[frames] = "public"
        else if (code ~ /^(protected|private):/) access[frames] = "hidden"
        else if (starts && access[frames] == "public" && code ~ /;$/ && code !~ /[()]/ && code !~ /^}/ &&
                 code !~ /^(using|typedef|friend|enum|static constexpr)[ \t]/)
          printf "%s:%d: %s\n", FILENAME, FNR, code
      }
      n = length(code)
      for (i = 1; i <= n; ++i) {
        c = substr(code, i, 1)
        if (c == "{") {
          ++depth
          if (pending != "") { body[++frames] = depth; access[frames] = pending; pending = "" }
        } else if (c == "}") {
          if (frames > 0 && depth == body[frames]) --frames
          --depth
        }
      }
      continued = code !~ /[;{}:]$/
    }' $interfaces)"
fi
if [ -n "$fields" ]; then
  echo "public data members on the interfaces of the units and the scene (make them protected; give getters):"
  echo "$fields" | sed 's/^/  /'
  failed=1
else
  echo "the interfaces of the units and the scene declare no public data member"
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
done < <(find -L "$root/src" $([ -d "$root/tools" ] && echo "$root/tools") -name CMakeLists.txt | sort)
if [ -n "$carved" ]; then
  echo "folders carved by file lists (give each library its own folder):"
  printf '%s' "$carved"
  failed=1
else
  echo "no folder carved by file lists"
fi

exit "$failed"
