// terrain build OUT.scene LISTING, terrain dump SCENE, terrain run SCRIPT:
// the driver shared by the terrain classes. A listing starts with the line
// "terrain KIND"; the kind's row of the table below builds, dumps and runs
// it. Building a dump gives the same scene byte for byte.
#include "zptool_terrain.h"

#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "Headers/zp_igobject.h"
#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Another terrain class adds its row here.
const TerrainKind* const kTerrainKinds[] = {&kPmeshTerrainKind};

const TerrainKind* FindKind(const std::string& name)
{
    for (const TerrainKind* kind : kTerrainKinds)
        if (name == kind->name)
            return kind;
    return nullptr;
}

// Empty when the folder cannot be determined; TerrainPath then leaves paths as they were given.
std::string Here()
{
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string();
}

// Words split at blanks; a quoted word keeps its blanks (no escapes).
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size())
    {
        // The carriage return counts as a blank, so files with CRLF line ends split the same way.
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        if (at >= line.size())
            break;
        size_t end = at;
        if (line[at] == '"')
        {
            // The quotes stay part of the word, and later code relies on them to tell a name from
            // a keyword. A closing quote ends the word even if text follows directly, and an
            // unclosed one runs to the end of the line.
            end = line.find('"', at + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        }
        else
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The lines of a text with their numbers; blank lines and "#" comments are
// left out.
void SplitLines(const std::string& text, std::vector<std::vector<std::string>>& lines, std::vector<int>& numbers)
{
    // lines and numbers grow in step: numbers[i] is the line number, counted from 1, of lines[i].
    // A text of a comment, a blank line and "terrain pmesh" yields one entry with number 3. Each
    // stored entry has at least one word, which lets callers read the first without checking.
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        std::vector<std::string> words = SplitWords(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        lines.push_back(std::move(words));
        numbers.push_back(number);
    }
}

// Opens a session, gives run a fresh scene and returns its result as the exit code; a session that
// cannot be opened gives 1 and run is not called. Without a chosen backend the null one is used,
// so building and dumping need no display.
int WithTerrainScene(const GfxOptions& options, const std::function<int(ZP_SCENE&)>& run)
{
    GfxOptions sessionOptions = options;
    if (sessionOptions.backend.empty())
        sessionOptions.backend = "null";
    ToolEngine session("terrain");
    if (!OpenGfxKernel(session, sessionOptions) || !session.OpenService(sessionOptions.backend))
        return 1;
    int rc = 1;
    {
        // The inner block ends the scene world while the session is still open, and before the
        // collected lines are printed.
        ToolSceneWorld world;
        rc = run(world.scene);
    }
    ToolEngine::PrintLinesToStderr();
    return rc;
}

int RunBuild(const GfxOptions& options)
{
    const std::string here = Here();
    // Both paths are resolved against the starting folder before the session opens.
    const std::string out = TerrainPath(here, options.words[0]), listingPath = TerrainPath(here, options.words[1]);
    std::vector<unsigned char> data;
    if (!ToolReadFile(listingPath, data))
        return 1;
    std::vector<std::vector<std::string>> lines;
    std::vector<int> numbers;
    SplitLines(std::string(data.begin(), data.end()), lines, numbers);
    // The first line must be exactly two words, such as "terrain pmesh"; the second selects the
    // kind.
    if (lines.empty() || lines[0].size() != 2 || lines[0][0] != "terrain")
        return ToolFail("%s: the listing does not start with \"terrain KIND\"", options.words[1].c_str());
    const TerrainKind* kind = FindKind(lines[0][1]);
    if (!kind)
        return ToolFail("%s: no terrain kind \"%s\"", options.words[1].c_str(), lines[0][1].c_str());
    // The header goes from both vectors so that they stay in step. The remaining numbers still
    // count from the top of the file, so the line after the header keeps number 2 when it follows
    // directly.
    lines.erase(lines.begin());
    numbers.erase(numbers.begin());
    return WithTerrainScene(options, [&](ZP_SCENE& scene) {
        // A nonzero result from the kind becomes the exit code and skips the save, so a failed
        // build does not write the output.
        if (int rc = kind->build(scene, options.words[1], lines, numbers))
            return rc;
        return TerrainSaveScene(scene, out) ? 0 : 1;
    });
}

int RunDump(const GfxOptions& options)
{
    const std::string path = TerrainPath(Here(), options.words[0]);
    return WithTerrainScene(options, [&](ZP_SCENE& scene) {
        if (!TerrainLoadScene(scene, path))
            return 1;
        // Asks the kinds in table order. A negative result means the scene holds no terrain of
        // that kind and the next is tried; zero or more ends the search as the exit code.
        for (const TerrainKind* kind : kTerrainKinds)
        {
            const int rc = kind->dump(scene);
            if (rc >= 0)
                return rc;
        }
        return ToolFail("%s: the scene holds no terrain", options.words[0].c_str());
    });
}

int RunScript(const GfxOptions& options)
{
    const std::string here = Here();
    const std::string scriptPath = TerrainPath(here, options.words[0]);
    std::vector<unsigned char> data;
    if (!ToolReadFile(scriptPath, data))
        return 1;
    std::vector<std::vector<std::string>> lines;
    std::vector<int> numbers;
    SplitLines(std::string(data.begin(), data.end()), lines, numbers);
    return WithTerrainScene(options, [&](ZP_SCENE& scene) {
        // One state serves the whole script, so each line works on what earlier lines left behind.
        TerrainRunState state;
        state.scene = &scene;
        state.base = here;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // A kind answers a line with a negative value if it does not know it, 0 if it failed
            // and a positive value if it is done. This is not the exit code convention: 0 is the
            // failure here and becomes exit code 1.
            int rc = -1;
            for (const TerrainKind* kind : kTerrainKinds)
                if ((rc = kind->run(state, lines[i], numbers[i])) >= 0)
                    break;
            // Reached with a negative value only after each kind has declined the line; the
            // message names the script line and its first word.
            if (rc < 0)
                return ToolFail("%s(%d): unknown line \"%s\"", options.words[0].c_str(), numbers[i],
                                lines[i][0].c_str());
            if (rc == 0)
                return 1;
        }
        return 0;
    });
}

// The first word of a file, or empty when it cannot be read.
std::string FirstWord(const std::string& path, std::string* second = nullptr)
{
    std::vector<unsigned char> data;
    // This is only a probe to choose between terrains, so a path that cannot be read is turned
    // away before ToolReadFile and simply gives no word.
    if (access(path.c_str(), R_OK) != 0 || !ToolReadFile(path, data))
        return std::string();
    std::vector<std::vector<std::string>> lines;
    std::vector<int> numbers;
    SplitLines(std::string(data.begin(), data.end()), lines, numbers);
    if (lines.empty())
        return std::string();
    // Set only if the file has a line with words; otherwise the caller's string keeps its value. A
    // first line of one word gives an empty second.
    if (second)
        *second = lines[0].size() > 1 ? lines[0][1] : std::string();
    return lines[0][0];
}

// A run script for the tile terrain: its first line makes one ("new
// terrain") or loads a tile terrain block. Lines that set up the tile run
// alone (program, backend) may come before it.
bool IsTileScript(const std::vector<std::vector<std::string>>& lines)
{
    // Skips the setup lines; a script with nothing after them is not taken as a tile script.
    size_t at = 0;
    while (at < lines.size() && (lines[at][0] == "program" || lines[at][0] == "backend"))
        ++at;
    if (at == lines.size())
        return false;
    const std::vector<std::string>& first = lines[at];
    // "new terrain 8 8" is a tile script and "new pmesh" is not; the second word alone decides.
    if (first.size() >= 2 && first[0] == "new")
        return first[1] == "terrain";
    if (first.size() == 2 && first[0] == "load")
    {
        // SplitWords leaves the quotes on, so they come off before the name can serve as a path.
        std::string name = first[1];
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        // The comparison respects case: a terrain block opens with TERRAIN, while a text listing
        // opens with terrain.
        return FirstWord(TerrainPath(Here(), name)) == "TERRAIN";
    }
    return false;
}

// Hands tile terrain listings, blocks and scripts to the tile terrain's
// tool; -1 when the arguments are not the tile terrain's.
int RunTileTerrain(const ZpToolArgs& args)
{
    const std::string& verb = args[0];
    std::string second;
    // Both terrains' listings start with the word terrain, so the second word decides: a quoted
    // name as in terrain "Hill" belongs here, while a bare kind as in terrain pmesh falls through
    // to the general build.
    if (verb == "build" && args.size() == 3 && FirstWord(args[2], &second) == "terrain" && !second.empty() &&
        second[0] == '"')
        return TerrainTileBuild(args);
    if (verb == "dump" && args.size() == 2 && FirstWord(args[1]) == "TERRAIN")
        return TerrainTileDump(args);
    if (verb != "run")
        return -1;
    // The options (--program, --backend, --set, --documents) serve either
    // terrain's run: the script's first line chooses the terrain, whatever
    // the options. Bad options get the sculpted run's usage. The program
    // folder stays empty unless given.
    GfxOptions options;
    options.program.clear();
    // Returning -1 makes RunTerrain parse the same arguments again, and it then prints the usage.
    if (!ParseGfxOptions(args, 1, options) || !options.named.empty())
        return -1;
    // Without options, the words plus the verb make up all arguments: "run a.txt" gives 1 + 1 = 2.
    // "run a.txt --program d" still has one word but four arguments, so options were given.
    const bool optioned = options.words.size() + 1 != args.size();
    // run COMMAND...: the commands themselves, or stdin lines without any;
    // with options a lone word names a script.
    if (options.words.size() != 1 || access(options.words[0].c_str(), R_OK) != 0)
    {
        // Without options the untouched arguments go on, including the case of no words at all.
        if (!optioned)
            return TerrainTileRun(args);
        // Two or more words are taken as commands. No word, or a single one that is not a readable
        // file, is left to the general run.
        return options.words.size() >= 2 ? TerrainTileRunCommands(options.words, &options) : -1;
    }
    std::vector<unsigned char> data;
    if (!ToolReadFile(options.words[0], data))
        return 1;
    std::vector<std::vector<std::string>> lines;
    std::vector<int> numbers;
    SplitLines(std::string(data.begin(), data.end()), lines, numbers);
    // The script belongs to another terrain; -1 lets RunTerrain go on and read it again through
    // RunScript.
    if (!IsTileScript(lines))
        return -1;
    // The tile run gets the raw lines, with comments and blank lines still in them; the split
    // words served only to recognise the script.
    std::istringstream in(std::string(data.begin(), data.end()));
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);)
        commands.push_back(line);
    // Null tells the tile run that no options were given, instead of passing a set of defaults.
    return TerrainTileRunCommands(commands, optioned ? &options : nullptr);
}

int RunTerrain(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("terrain");
    // The tile terrain is asked first because it shares the verbs build, dump and run. Zero or
    // more is its exit code; only -1 goes on to the table of kinds.
    const int tile = RunTileTerrain(args);
    if (tile >= 0)
        return tile;
    const std::string& verb = args[0];
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.named.empty())
        return ToolUsage("terrain");
    // The word count is part of the match, so a known verb with too few or too many words ends in
    // the usage below.
    if (verb == "build" && options.words.size() == 2)
        return RunBuild(options);
    if (verb == "dump" && options.words.size() == 1)
        return RunDump(options);
    if (verb == "run" && options.words.size() == 1)
        return RunScript(options);
    return ToolUsage("terrain");
}

// RunTerrain compares the verbs itself and does not read this table, so a new verb needs both a
// row here and a branch there.
const ZpToolVerb kTerrainVerbs[] = {
    {"build", "OUT.scene LISTING [--program DIR]", "a scene of one terrain from its text listing", nullptr,
     "the listing starts with \"terrain KIND\" (pmesh: the sculpted terrain); a dump builds back\n"
     "  byte for byte\n"
     "tile terrain: a listing starting terrain \"NAME\" gives the terrain block alone; its lines:\n"
     "  size W H CELLSIZE (first), dwflags N, fuzzy_edge, node_clipping, walls,\n"
     "  brush_set|cliff_set|stamp_set|geobrush_set \"NAME\", attr \"NAME\" \"VALUE\", height X Z H,\n"
     "  mark X Z V, cell X Z B0..B4, group G B0..B8, nattr CELL \"NAME\" \"VALUE\",\n"
     "  stamp_data B X Y Z"},
    {"dump", "SCENE [--program DIR]", "the listing of a scene's terrain: what differs from a fresh grid",
     nullptr, "a file holding a tile terrain block alone (TERRAIN \"NAME\") prints its tile listing"},
    {"run", "SCRIPT|COMMAND... [--program DIR] [--backend null|gl] [--set NAME=VALUE]...",
     "a terrain in a headless scene driven by SCRIPT lines", nullptr,
     "scene: new pmesh [BX BZ CX CZ SIZE] | load FILE | save FILE\n"
     "grid: grid | block B | tri B K | vertex B LEVEL I | effective B LEVEL I\n"
     "edit: raise B LEVEL I DY | paint B LEVEL I V | stamplayer B LEVEL ID I V | addlevel |\n"
     "  removelevel | setlevel L [normals] [refresh] | propagate B LEVEL\n"
     "pick: ray EX,EY,EZ PX,PY,PZ | pickcell\n"
     "textures: textures | addtexture FILE\n"
     "macros: macro new NAME | macro image FILE | macro paint CX CZ R T |\n"
     "  macro sculpt CX CZ DX DY DZ R S MODE | macros save|load FILE [append] |\n"
     "  texsets save|load FILE [append] (save: beside the folder zptool started in; load and\n"
     "  stamp load: engine names in the program folder)\n"
     "stamps: stamp load FILE | stamps | stamptool X Z (key 18 on: erase) | stampcells S |\n"
     "  nodelayer STEP (each prints its map row by row)\n"
     "lightmaps: lightmap size N|alloc|fill 0xAARRGGBB|upload|bake|write FILE|read FILE|\n"
     "  save NAME|multi FILE (\"lightmap ok|fail\"; save prints \"saved FILE\" a texture) |\n"
     "  texel B X Y\n"
     "imports: raw16 FILE W H | stampsize W H | importraw FILE SCALE | importimage FILE SCALE |\n"
     "  colourmap FILE | regrid BX BZ CX CZ SIZE | water | gridsize | cellinfo C\n"
     "editor panel: panel fill (\"control ID text|check|list ...\") | panel readout (cell at the ray) |\n"
     "  panel event EVENT ID VALUE [\"TEXT\"] (prints controls set, windows and shelf items)\n"
     "tools: sculpt CX CZ DX DY DZ R S MODE | painttex T CX CZ R | paintmask 0xAARRGGBB CX CZ R |\n"
     "  brush FILE | record on|off | play M CX CZ | deletemacro M | stitch | steep T |\n"
     "  trace on|off (each tool call prints \"op sculpt|paint|mask|image ...\")\n"
     "draw data: rebuild | batches B | quad B CELL\n"
     "tool input: tool sculpt|paint|stamp|mask on|off | radius R | strength S | cursor X Y |\n"
     "  gui over|clear | press|hold|release sculpt|grow|shrink | key 16|17|18|68 on|off |\n"
     "  frame (one tool frame at the ray's pick: \"radius R\" after a size key, then\n"
     "  \"frame step|idle pick B\") | outline\n"
     "picture (--backend gl): shot FILE.png WxH EX,EY,EZ TX,TY,TZ (the screen's size:\n"
     "  --set gScreenSizeX=W --set gScreenSizeY=H)\n"
     "tile terrain (a script starting new terrain, or load of a tile terrain block, after any\n"
     "  program and backend lines; or the commands themselves as arguments, else stdin lines;\n"
     "  the options serve it too: --program DIR as a first program line, --backend sized by a\n"
     "  backend line, else by the gScreenSizeX/Y settings): load SCENE, save SCENE,\n"
     "  new terrain W H [CELLSIZE], grid CELLSIZE W H, size, radius, nodeheight N H, apply,\n"
     "  height X Z, cellat X Z, block C, path X0 Z0 X1 Z1, wire K, zone K, patch P,\n"
     "  walls on|off, wallvertex I, sample, collision, attr C NAME VALUE,\n"
     "  program DIR (set files and images found there), brushset|stampset|cliffset load|save FILE,\n"
     "  brushes, stampbrushes, cliffs, mark NODE B, markall B, fuzzy on|off, paint P lo|hi,\n"
     "  texel X Y (of the buffer just painted), types C, placestamp B X Y Z, stamps, removestamp I,\n"
     "  camera EX,EY,EZ TX,TY,TZ, frame [N DT] (drawn on the null back end), slots,\n"
     "  backend gl|null WxH (the back end the drawing verbs use), shot FILE.png (one frame\n"
     "  with the tool input on the gl back end, read back: \"shot WxH markers M\"),\n"
     "  cliffnode K N, cliffmode erase|paint|single|multi, group G, cell C, catalog FILE.g,\n"
     "  pieces K, watermap, lose, restore (lost or restored when done), ambience,\n"
     "  tools (the input each frame reads): ray EX,EY,EZ PX,PY,PZ, gui over|clear,\n"
     "  press|hold|release ]|[|lbutton, key 1|17 on|off, process (prints \"toolradius R\"),\n"
     "  toolradius R, strength S, setheight H, toolmode M, cellpick on, heightmode|paintmode|\n"
     "  cliffpaint|stampmode|geomode|geoerase on|off, pickcell (\"pickcell C hover H\"), hover,\n"
     "  heighttool NODE, nodeheights N..., panel fill | panel event EVENT ID VALUE [\"TEXT\"],\n"
     "  geometry brushes: geolib add NAME MODEL [yaw] [scale X,Y,Z] [jitter X,Y,Z],\n"
     "  geolib current I, geoplace I X Y Z, georadius R, geoerase-at I X Y Z, geonodes I, geobatches I"},
};

} // namespace

// Joins a relative path to base: "/work" and "a.scene" give "/work/a.scene". Absolute paths stay
// as they are, and an empty path stays empty instead of turning into the folder itself.
std::string TerrainPath(const std::string& base, const std::string& path)
{
    if (path.empty() || path[0] == '/' || base.empty())
        return path;
    return base + "/" + path;
}

bool TerrainSaveScene(ZP_SCENE& scene, const std::string& path)
{
    // Saved as text, the form that TerrainLoadScene reads back.
    scene.SetSaveBinary(false);
    // The settings block's load counter counts what this session happened
    // to load, which is no part of the terrain: a saved scene counts none,
    // so the same listing always gives the same bytes.
    if (g_ioService)
    {
        g_ioService->EnableLoadCounter(true);
        g_ioService->SetLoadCounter(0);
    }
    if (!scene.SaveScene(path.c_str(), nullptr))
    {
        ToolFail("%s: the scene could not be saved", path.c_str());
        return false;
    }
    return true;
}

bool TerrainLoadScene(ZP_SCENE& scene, const std::string& path)
{
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return false;
    // Adds a terminator behind the text, which the length passed below leaves out: a file of 10
    // bytes makes 11 in the vector and a length of 10. It also gives an empty file a valid
    // pointer.
    data.push_back(0);
    if (!scene.LoadSceneText(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1), path.c_str()))
    {
        ToolFail("%s: the scene could not be read", path.c_str());
        return false;
    }
    return true;
}

namespace {

// Searches depth first and tests an object before its children, so an ancestor wins over its
// descendants and an earlier child over a later one. The class name must match exactly. The depth
// limit ends the recursion below level 64, even if objects refer to each other in a circle.
ZPIGObject* FindInTree(ZPIGObject* object, const char* className, int depth)
{
    if (!object || depth > 64)
        return nullptr;
    if (std::strcmp(object->GetClassName(), className) == 0)
        return object;
    // A child id that resolves to no object comes back as null and is passed over by the check at
    // the top.
    for (const ZPUID& child : object->children)
        if (ZPIGObject* found = FindInTree(ZPIGObject::FromUid(child), className, depth + 1))
            return found;
    return nullptr;
}

} // namespace

// Returns the first match from the root down, or null if the scene has no object of that class.
ZPIGObject* TerrainFindObject(ZP_SCENE& scene, const char* className)
{
    ZPUID root;
    scene.GetRoot(root);
    return FindInTree(ZPIGObject::FromUid(root), className, 0);
}

std::string TerrainReal(float value)
{
    char text[32];
    // Nine significant digits are enough to read any finite float back to the same value, which a
    // dump needs to build back byte for byte. 0.1f prints as 0.100000001, and the longest forms,
    // such as -1.17549435e-38, fit easily into 32 characters.
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Ties the group name, its help table and RunTerrain together; the functions above are reached
// through this entry.
ZPTOOL_GROUP("terrain", "terrain scenes: built from listings, dumped and driven by scripts", kTerrainVerbs,
             RunTerrain);
