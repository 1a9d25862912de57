// hex build / dump / info / content: scenes holding a hex map, and the map
// listing they are built from: "size W H", "paint ROW DIGITS" (one digit a
// cell), "object CELL "TYPE" ANGLE", "tiles CELL A D B C", "grass CELL "SET"",
// "angle CELL A", then "line TEXT" for every further line of the map's block
// in order (a raw-data block inside as @"..." with C escapes), and
// "attr "NAME" "VALUE"" for each scene attribute the map itself does not
// write (a network map's "hotseatmap" and "network_playside", in order; a
// name may come more than once). Building a dump gives the same file byte
// for byte.
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "zptool_hex_map.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "platform/dsound/dsound_control.h"
#include "sound/zp_sound_service.h"
#include "Headers/zp_igobject.h"
#include "geometry/zp_geometry.h"
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "main/engine/zp_engine_start.h"
#include "scene/zp_scene.h"
#include "zptool.h"
#include "zptool_engine.h"
#include "units/zptool_units_data.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An absolute or empty path comes back unchanged. A relative one is joined to the working
// directory as it is at the moment of the call, and it also stays as given when getcwd fails, for
// instance because the directory name does not fit the buffer.
std::string HereFile(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Depth-first search that returns the first map met, so with two maps in a scene the one under the
// earlier child wins. A uid that resolves to no object arrives as null and ends that branch, and
// the depth limit of 64 stops the recursion in a very deep or circular hierarchy.
ZPHexmap* FindMap(ZPIGObject* object, int depth = 0)
{
    if (!object || depth > 64)
        return nullptr;
    if (auto* map = dynamic_cast<ZPHexmap*>(object))
        return map;
    for (const ZPUID& child : object->children)
        if (ZPHexmap* map = FindMap(ZPIGObject::FromUid(child), depth + 1))
            return map;
    return nullptr;
}

} // namespace

// Searches from the scene's root object. The pointer returned belongs to the scene, so it must not
// be kept past the scene's shutdown; null means that no map was found.
ZPHexmap* FindSceneHexmap(ZP_SCENE& scene)
{
    ZPUID root;
    scene.GetRoot(root);
    return FindMap(ZPIGObject::FromUid(root));
}

// Runs one callback against a freshly started engine and hands back the callback's result, or 1 if
// the session does not open, in which case the callback is not run. Whatever the callback takes
// from the scene has to be copied out before it returns, as the scene is shut down right after.
int WithHexScene(const UnitsOptions& options, const std::function<int(ZP_SCENE&)>& run)
{
    UnitsData session;
    if (!session.Open(options))
        return 1;
    int rc = 1;
    {
        // The registry is declared before the engine start, so it is destroyed after it, and the
        // global pointer to it is put back in between. The explicit scene shutdown comes first of
        // all, while registry and engine are both still there.
        ObjectRegistry registry;
        ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
        EngineStart start(ToolOwnServices(ToolScene::Process));
        ToolStartGeometry(start);
        ZP_SCENE& scene = ToolStartScene(start);
        rc = run(scene);
        scene.Shutdown();
    }
    // The session's lines go to stderr, since a dump, info or content command writes its result to
    // stdout and the two must not mix.
    for (const std::string& l : session.Lines())
        std::fprintf(stderr, "%s\n", l.c_str());
    return rc;
}

// On success map points into the scene just loaded. It is cleared first, so a caller sees null
// after an unreadable file, a scene that does not parse or one without a map.
bool LoadHexScene(ZP_SCENE& scene, const std::string& path, ZPHexmap*& map)
{
    map = nullptr;
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return false;
    // The zero byte terminates the text in memory, while the length handed over is one less than
    // the buffer and so leaves it out. A 10-byte file gives an 11-byte buffer and the length 10.
    data.push_back(0);
    if (!scene.LoadSceneText(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1), path.c_str()))
    {
        ToolFail("%s: the scene could not be read", path.c_str());
        return false;
    }
    map = FindSceneHexmap(scene);
    if (!map)
    {
        ToolFail("%s: the scene holds no hex map", path.c_str());
        return false;
    }
    return true;
}

// Switches the scene to text saving before it writes, because the listing and its build work on
// the text form. The failure message shows the path as the caller gave it, not the joined one.
bool SaveHexScene(ZP_SCENE& scene, const std::string& out)
{
    scene.SetSaveBinary(false);
    if (!scene.SaveScene(HereFile(out).c_str(), nullptr))
    {
        ToolFail("%s: the scene could not be saved", out.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The listing

namespace {

// Writes bytes as @"..." so that they fit on one listing line. JoinBlockLine is the reverse, so an
// escape added here needs its counterpart there.
void AppendRaw(std::string& out, const unsigned char* bytes, uint32_t count)
{
    out += "@\"";
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char c = bytes[i];
        if (c == '\\' || c == '"')
            (out += '\\') += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 32 || c >= 127)
        {
            // Three octal digits are written even for small values, as the reader takes up to
            // three. Byte 7 followed by the character 1 becomes \0071, read back as \007 and then
            // 1; a shorter \71 would come back as one different byte.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
        else
            out += char(c);
    }
    out += '"';
}

// The block text split into its lines at CR LF outside quotes and raw
// blocks, raw blocks written as @"...". False for a truncated raw block.
bool SplitBlockLines(const std::string& text, std::vector<std::string>& lines)
{
    // A quoted state runs along the whole text, so an @ or a line break inside quotes is taken as
    // plain text. Raw blocks are stepped over in one go, since their bytes may hold quotes and
    // line breaks that mean nothing here.
    std::string line;
    bool quoted = false;
    for (size_t i = 0; i < text.size();)
    {
        char c = text[i];
        if (!quoted && c == '@' && i + 1 < text.size() && text[i + 1] == ' ')
        {
            if (i + 6 > text.size())
                return false;
            // A raw block is "@ ", a 32-bit length with the low byte first, then that many bytes.
            // The length bytes 2C 01 00 00 stand for 300, so the block takes 6 + 300 bytes. The
            // casts through uint8_t keep bytes above 127 from being sign-extended.
            uint32_t n = uint32_t(uint8_t(text[i + 2])) | uint32_t(uint8_t(text[i + 3])) << 8 |
                         uint32_t(uint8_t(text[i + 4])) << 16 | uint32_t(uint8_t(text[i + 5])) << 24;
            if (i + 6 + n > text.size())
                return false;
            AppendRaw(line, reinterpret_cast<const unsigned char*>(text.data() + i + 6), n);
            i += 6 + size_t(n);
            continue;
        }
        if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            lines.push_back(line);
            line.clear();
            i += 2;
            continue;
        }
        // A child object's head ends with a bare line feed before its "{":
        // a line of its own in the listing, which builds back to the same
        // object.
        if (!quoted && c == '\n')
        {
            lines.push_back(line);
            line.clear();
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        line += c;
        ++i;
    }
    // Text after the last line break still counts as a line, while a text that ends in a line
    // break adds no empty line at its end.
    if (!line.empty())
        lines.push_back(line);
    return true;
}

// Turns a listing line text back into block bytes: @"..." outside quotes
// becomes a raw-data block. False with a message on a broken escape.
bool JoinBlockLine(const std::string& text, std::string& out)
{
    // The quoted state starts afresh with each call, as one call handles one listing line. Bytes
    // are appended to out as they are decoded, so after a false return out holds part of the line
    // and should be thrown away.
    bool quoted = false;
    for (size_t i = 0; i < text.size();)
    {
        char c = text[i];
        if (!quoted && c == '@' && i + 1 < text.size() && text[i + 1] == '"')
        {
            std::string bytes;
            size_t j = i + 2;
            for (; j < text.size() && text[j] != '"'; ++j)
            {
                if (text[j] != '\\')
                {
                    bytes += text[j];
                    continue;
                }
                // A backslash as the last character of the text has nothing to escape, so the
                // block counts as unclosed.
                if (++j >= text.size())
                    return false;
                char e = text[j];
                if (e == 'n')
                    bytes += '\n';
                else if (e == 'r')
                    bytes += '\r';
                else if (e == 't')
                    bytes += '\t';
                else if (e >= '0' && e <= '7')
                {
                    int value = 0;
                    for (int k = 0; k < 3 && j < text.size() && text[j] >= '0' && text[j] <= '7'; ++k, ++j)
                        value = value * 8 + (text[j] - '0');
                    // The digit loop stops one past the last digit, and the outer loop steps on
                    // once more by itself. Without this step back the character after an octal
                    // escape would be lost.
                    --j;
                    bytes += char(value & 0xFF);
                }
                else
                    bytes += e;
            }
            if (j >= text.size())
                return false;
            // The length is that of the decoded bytes, not of the escaped text: \n counts as one.
            // It is written with the low byte first, the layout SplitBlockLines reads.
            uint32_t n = uint32_t(bytes.size());
            out += '@';
            out += ' ';
            for (int k = 0; k < 4; ++k)
                out += char((n >> (8 * k)) & 0xFF);
            out += bytes;
            i = j + 1;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        out += c;
        ++i;
    }
    return true;
}

// Splits at blanks and tabs, with a quoted part as one word without its quotes. An empty pair of
// quotes gives an empty word, and a missing closing quote takes the rest of the line. There are no
// escapes, so a word cannot contain a quote.
std::vector<std::string> ListingWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"')
        {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                end = line.size();
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// The whole text must be a decimal number: "12x" fails because strtol stops before its end. The
// empty test is needed since strtol would otherwise leave an empty text looking like a valid 0.
// The result is stored even when the call fails.
bool ToInt(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0;
}

// One cell as the listing describes it, gathered before any block text is made, since the block
// stores objects, paints, tiles and grass as separate arrays over all cells. The defaults are what
// a cell has when no line mentions it.
struct ListingCell
{
    int paint = 0;
    std::string object;
    int angle = 0;
    // Set by both an object and an angle line. Without it a cell keeps the angle that goes with
    // its tile rotation and gets no obj_angle entry.
    bool hasAngle = false;
    // These are the values PrintHexListing leaves out of a dump, so the two places have to change
    // together. An omitted tiles line would otherwise build to other bytes than the dumped map
    // had.
    int tiles[4] = {255, 0, 0, 8};  // A, D, B, C as written
    std::string grass;
};

// Returns ToolFail's result, so a parse step can report path and line number and leave with the
// error code in one statement.
int ListingError(const std::string& path, int line, const char* what)
{
    return ToolFail("%s:%d: %s", path.c_str(), line, what);
}

// The scene text of a listing: a root group with a light and the map.
int ListingToScene(const std::string& path, const std::string& listing, std::string& scene,
                   std::vector<std::pair<std::string, std::string>>& attributes)
{
    // The -1 marks a missing size line. It also makes a paint line before the size fail, since no
    // row number is below a height of -1.
    long w = -1, h = -1;
    std::vector<ListingCell> cells;
    std::vector<std::string> lines;
    std::string mapName = "Hexmap";
    size_t at = 0;
    int number = 0;
    while (at < listing.size())
    {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        std::string one = listing.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!one.empty() && one.back() == '\r')
            one.pop_back();
        // These lines are taken before the split into words, so their quotes, blanks and #
        // characters reach the block untouched. A bare "line" stands for an empty line in the
        // block.
        if (one.compare(0, 5, "line ") == 0 || one == "line")
        {
            lines.push_back(one.size() > 5 ? one.substr(5) : std::string());
            continue;
        }
        std::vector<std::string> words = ListingWords(one);
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& op = words[0];
        long a = 0, b = 0;
        // Gives null for a text that is no number and for an index outside the grid. As the grid
        // is empty until the size line is read, cell lines placed before it are refused as
        // malformed.
        auto cell = [&](const std::string& text) -> ListingCell* {
            long c = 0;
            if (!ToInt(text, c) || c < 0 || size_t(c) >= cells.size())
                return nullptr;
            return &cells[size_t(c)];
        };
        // The product limit allows 2097152 cells, so 1448 x 1448 passes and 1449 x 1449 does not.
        // Once there are cells, a second size line is refused, as it would shift the row and
        // column meaning of the cells already filled.
        if (op == "size" && words.size() == 3 && ToInt(words[1], a) && ToInt(words[2], b) && a >= 0 && b >= 0 &&
            a * b <= 0x200000 && cells.empty())
        {
            w = a;
            h = b;
            cells.resize(size_t(a * b));
        }
        else if (op == "name" && words.size() == 2)
            mapName = words[1];
        else if (op == "attr" && words.size() == 3 && !words[1].empty())
            attributes.emplace_back(words[1], words[2]);
        else if (op == "paint" && words.size() == 3 && ToInt(words[1], a) && a >= 0 && a < h &&
                 long(words[2].size()) == w)
        {
            for (long c = 0; c < w; ++c)
            {
                char d = words[2][size_t(c)];
                if (d < '0' || d > '9')
                    return ListingError(path, number, "paint digits must be 0-9");
                // Cells lie row after row: in a map 10 wide, column 3 of row 2 is cell 23.
                // PrintHexListing reads them back with the same formula.
                cells[size_t(a * w + c)].paint = d - '0';
            }
        }
        else if (op == "object" && words.size() == 4 && cell(words[1]) && ToInt(words[3], b))
        {
            ListingCell* c = cell(words[1]);
            c->object = words[2];
            c->angle = int(b);
            c->hasAngle = true;
        }
        else if (op == "tiles" && words.size() == 6 && cell(words[1]))
        {
            ListingCell* c = cell(words[1]);
            for (int k = 0; k < 4; ++k)
            {
                if (!ToInt(words[size_t(2 + k)], a) || a < -1 || a > 255)
                    return ListingError(path, number, "tile values must be -1 to 255");
                // Keeps the low byte, so -1 and 255 both store 255. A dump writes that value as
                // -1.
                c->tiles[k] = int(a & 0xFF);
            }
        }
        else if (op == "grass" && words.size() == 3 && cell(words[1]))
            cell(words[1])->grass = words[2];
        else if (op == "angle" && words.size() == 3 && cell(words[1]) && ToInt(words[2], b))
        {
            cell(words[1])->angle = int(b);
            cell(words[1])->hasAngle = true;
        }
        else
            return ListingError(path, number, "unknown or malformed line");
    }
    if (w < 0)
        return ToolFail("%s: the listing has no size line", path.c_str());
    std::vector<std::string> types, grassSets;
    // Gives a name its place in the list, adding it at first use. Objects A, B, A in cell order
    // get 0, 1, 0, so the tables follow the order of first appearance and not the order of the
    // listing's lines.
    auto indexOf = [](std::vector<std::string>& list, const std::string& name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == name)
                return int(i);
        list.push_back(name);
        return int(list.size() - 1);
    };
    std::string objects, paints, tiles, grass, angles;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const ListingCell& c = cells[i];
        // 0xFF marks a cell without an object, and the same goes for grass below. An index has to
        // stay under that value, which the table size check after the loop ensures before any text
        // is built.
        objects += char(c.object.empty() ? 0xFF : indexOf(types, c.object));
        paints += char(c.paint);
        tiles += char(c.tiles[0]);
        tiles += char(c.tiles[1]);
        tiles += char(c.tiles[2]);
        tiles += char(c.tiles[3]);
        grass += char(c.grass.empty() ? 0xFF : indexOf(grassSets, c.grass));
        // An angle equal to the rotation modulo 6 is left out. With a rotation of 7 an angle of 1
        // writes nothing, while an angle of 2 in cell 5 writes "obj_angle 5,2". The tiles must
        // therefore be final, which is why this waits until the listing is read.
        if (c.hasAngle && c.angle != c.tiles[1] % 6)
            angles += "obj_angle " + std::to_string(i) + "," + std::to_string(c.angle) + " \r\n";
    }
    if (types.size() >= 255 || grassSets.size() >= 255)
        return ToolFail("%s: too many object types or grass sets", path.c_str());
    // Prefixes the bytes with the marker and length that SplitBlockLines expects. The length makes
    // any byte value possible in the data, zero included.
    auto raw = [](const std::string& bytes) {
        std::string out = "@ ";
        uint32_t n = uint32_t(bytes.size());
        for (int k = 0; k < 4; ++k)
            out += char((n >> (8 * k)) & 0xFF);
        return out + bytes;
    };
    // Blanks and line ends are part of the format here: the object and paint data are followed
    // directly by the next keyword, the tile data by a line break. Tidying them would break the
    // promise that a built dump matches byte for byte.
    std::string block = "goclass \"ZPHexmap\" \"" + mapName + "\" \n{\r\n";
    block += "mapdata " + std::to_string(w) + "," + std::to_string(h) + " \r\n";
    block += "object_decode_table " + std::to_string(types.size()) + " \r\n";
    for (const std::string& t : types)
        block += "\"" + t + "\" ";
    block += "\r\nhex_objects \r\n" + raw(objects) + "hex_paintset \r\n" + raw(paints) + "hex_tiles \r\n" +
             raw(tiles) + "\r\nhex_grass_sets ";
    for (const std::string& g : grassSets)
        block += "\"" + g + "\" ";
    block += ";\r\nhex_grass \r\n" + raw(grass) + "\r\n" + angles;
    // The further lines come after the map's own entries and in listing order, each closed with CR
    // LF, which is where SplitBlockLines cut them.
    for (const std::string& line : lines)
    {
        if (!JoinBlockLine(line, block))
            return ToolFail("%s: a raw block of a line is not closed", path.c_str());
        block += "\r\n";
    }
    block += "}\r\n";
    scene = "group \"Scene Root\" \r\n{\r\n\tdwflags 1\r\n\tchild light \"map light\" \r\n{\r\n\ttype 2\r\n"
            "\tcoords 0.000000,100.000000,0.000000,0.000000,0.000000,0.000000\r\n\tdwflags 1\r\n"
            "\tambient 0.000000,0.000000,0.000000\r\n}\r\n\r\n\tchild " +
            block + "}\r\n";
    return 0;
}

// Takes the output path first and the listing second. The listing is read and converted before the
// session opens, so a malformed one fails without an engine start, and a relative listing path
// still counts from the caller's folder.
int RunHexBuild(const UnitsOptions& options)
{
    std::vector<unsigned char> data;
    if (!ToolReadFile(options.words[1], data))
        return 1;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    if (int rc = ListingToScene(options.words[1], std::string(data.begin(), data.end()), text, attributes))
        return rc;
    return WithHexScene(options, [&](ZP_SCENE& scene) {
        if (!scene.LoadSceneText(text.c_str(), int32_t(text.size()), options.words[1].c_str()))
            return ToolFail("%s: the built scene could not be read", options.words[1].c_str());
        // The listing's own scene attributes follow the ones the map wrote.
        if (!attributes.empty())
        {
            if (!g_graphics)
                return ToolFail("%s: no render settings to hold the attributes", options.words[1].c_str());
            // The current settings are fetched, extended and set again as a whole. Starting from
            // an empty block would drop the attributes the map wrote while the scene was loading.
            GLOBALSETTINGS params;
            g_graphics->GetRenderParams(params);
            for (const auto& [name, value] : attributes)
                params.attributes.AddString(name.c_str(), value.c_str());
            g_graphics->SetRenderParams(params, false);
        }
        // The settings block's load counter is what this session happened to
        // load before, not part of the map: a built file counts none, so the
        // same listing always builds the same bytes.
        if (g_ioService)
        {
            g_ioService->EnableLoadCounter(true);
            g_ioService->SetLoadCounter(0);
        }
        return SaveHexScene(scene, options.words[0]) ? 0 : 1;
    });
}

} // namespace

// Prints the lines ListingToScene accepts, in an order it can take: size first, as cell lines need
// the grid, then the cell data, then the remaining block lines. Values equal to the builder's
// defaults are skipped to keep the listing short.
void PrintHexListing(ZPHexmap& map)
{
    std::printf("size %u %u\n", map.width, map.height);
    // The name is printed when it differs from the one ListingToScene starts with, so both places
    // must use the same default.
    if (std::strcmp(map.name.GetText(), "Hexmap") != 0)
        std::printf("name \"%s\"\n", map.name.GetText());
    for (uint32_t row = 0; row < map.height; ++row)
    {
        std::string digits;
        for (uint32_t col = 0; col < map.width; ++col)
        {
            int32_t p = map.cells[col + row * map.width].paintSet;
            // A paint set outside 0 to 9 has no digit and shows as a question mark. The builder
            // refuses that character, so such a map can be looked at but not built from its dump.
            digits += p >= 0 && p <= 9 ? char('0' + p) : '?';
        }
        std::printf("paint %u %s\n", row, digits.c_str());
    }
    const uint32_t count = map.GetCellCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = map.cells[i];
        // An index beyond the type table counts as no object. The angle of such a cell is then
        // covered by the angle lines further down.
        if (c.objectType >= 0 && uint32_t(c.objectType) < map.config.objectTypes.GetCount())
            std::printf("object %u \"%s\" %d\n", i, map.config.objectTypes[uint32_t(c.objectType)].name.GetText(),
                        c.objectAngle);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = map.cells[i];
        // The fields are cut to bytes, as the block stores them, and printed in the order A, D, B,
        // C, with the rotation second. That matches the order of ListingCell's tiles.
        int a = c.tileA & 0xFF, d = c.tileRotation & 0xFF, b = c.tileColumn & 0xFF, cc = c.tileRow & 0xFF;
        if (a != 255 || d != 0 || b != 0 || cc != 8)
            std::printf("tiles %u %d %d %d %d\n", i, a == 255 ? -1 : a, d, b, cc);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = map.cells[i];
        if (c.grassSet >= 0 && uint32_t(c.grassSet) < map.config.grassSets.GetCount())
            std::printf("grass %u \"%s\"\n", i, map.config.grassSets[uint32_t(c.grassSet)].name.GetText());
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = map.cells[i];
        bool shown = c.objectType >= 0 && uint32_t(c.objectType) < map.config.objectTypes.GetCount();
        // Cells with a printed object already carry their angle on the object line, so this is for
        // the rest, and there only where the angle departs from the rotation.
        if (!shown && c.objectAngle != c.tileRotation)
            std::printf("angle %u %d\n", i, c.objectAngle);
    }
    char* buffer = nullptr;
    uint32_t length = 0;
    map.WriteBlockText(buffer, length, g_scene, false);
    // The length is passed along because raw blocks may contain zero bytes, at which a plain C
    // string copy would stop. The text is copied before the buffer is given back with MemFree.
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    // The head ends at the first "{" line; the block's own end is "}" and
    // a blank line.
    size_t begin = text.find("{\r\n");
    // Begins after the three characters of the opening brace line and drops the five of the
    // closing one. For a block with the one line "foo 1" that is offset 3 to 10 of 15 characters.
    // With no brace found the range is empty and no lines are printed.
    begin = begin == std::string::npos ? text.size() : begin + 3;
    size_t end = text.size() >= 5 && text.compare(text.size() - 5, 5, "}\r\n\r\n") == 0 ? text.size() - 5 : text.size();
    std::vector<std::string> lines;
    SplitBlockLines(text.substr(begin, end > begin ? end - begin : 0), lines);
    for (const std::string& line : lines)
        std::printf("line %s\n", line.c_str());
}

// Prints the scene attributes a build has to add by hand. Names in the table are left out, since
// the map's block creates them again on loading and a build would then hold them twice. Repeated
// names are printed as often as they occur.
void PrintListingAttributes()
{
    if (!g_graphics)
        return;
    // The attributes the map's own block writes when it is read.
    static const char* const kMapWritten[] = {"playerside",   "save_icon",          "briefing",
                                              "nextmission",  "openvideo",          "mission_name",
                                              "building_level_cap", "units_level_cap"};
    GLOBALSETTINGS params;
    g_graphics->GetRenderParams(params);
    for (int32_t i = 0; i < params.attributes.GetCount(); ++i)
    {
        const ZP_ATTRIBUTE* item = params.attributes.GetAt(i);
        if (!item)
            continue;
        bool written = false;
        for (const char* name : kMapWritten)
            written = written || std::strcmp(item->name.GetText(), name) == 0;
        if (!written)
            std::printf("attr \"%s\" \"%s\"\n", item->name.GetText(), item->text.GetText());
    }
}

// One line of map-wide settings. The value after "own" is 1 when the water level is the map's own
// and 0 when it comes from the settings.
void PrintHexInfo(const ZPHexmap& map)
{
    std::printf("map %u %u border %d width %.6f units %d fogoff %d water %.6f own %d mission \"%s\" caps %d %d "
                "arenagrass %d\n",
                map.width, map.height, map.showBorder ? 1 : 0, double(map.borderWidth), map.showUnits ? 1 : 0,
                map.fogOff ? 1 : 0, double(map.waterLevel), map.waterFromSetting ? 0 : 1, map.missionNameId.GetText(),
                map.buildingsLevelCap, map.unitsLevelCap, map.arenaGrassSet);
}

// Lists units, containers, triggers and quests, one record a line. Member and item lines repeat
// the index of their unit, and container lines the cell, so a line can be understood without the
// ones above it.
void PrintHexContent(const ZPHexmap& map)
{
    for (uint32_t u = 0; u < map.unitEntries.GetCount(); ++u)
    {
        const HexmapUnitEntry& unit = map.unitEntries[u];
        std::printf("unit %u cell %d dir %d level %d uid \"%s\" profile \"%s\" side \"%s\"\n", u, unit.cell,
                    unit.direction, unit.level, unit.uniqueId.GetText(), unit.profile.GetText(), unit.side.GetText());
        for (uint32_t m = 0; m < unit.party.GetCount(); ++m)
        {
            const HexmapPartyMember& member = unit.party[m];
            // The three presence values are printed without a gap, so 1, 0, 1 reads as 101.
            std::printf("member %u %u \"%s\" \"%s\" %d %d%d%d\n", u, m, member.profile.GetText(),
                        member.uniqueId.GetText(), member.level, member.presence[0], member.presence[1],
                        member.presence[2]);
        }
        for (const HexmapUnitItem& item : unit.items)
            std::printf("item %u \"%s\" %d\n", u, item.name.GetText(), item.count);
    }
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        for (const ZPHexContainerItem& item : map.cells[i].container)
            std::printf("container %u \"%s\" %d\n", i, item.name.GetText(), item.amount);
    for (uint32_t t = 0; t < map.triggers.GetCount(); ++t)
    {
        const HexmapTrigger& trigger = map.triggers[t];
        // The numbers are joined with commas, as in 3,7, and an empty list is printed as "none",
        // so the words of the line keep their places.
        std::string cells, sides;
        for (int32_t c : trigger.cells)
            cells += (cells.empty() ? "" : ",") + std::to_string(c);
        for (int32_t s : trigger.sides)
            sides += (sides.empty() ? "" : ",") + std::to_string(s);
        std::printf("trigger %u \"%s\" kind %d param %d cells %s sides %s names \"%s\"\n", t, trigger.name.GetText(),
                    trigger.kind, trigger.parameter, cells.empty() ? "none" : cells.c_str(),
                    sides.empty() ? "none" : sides.c_str(), trigger.sideNames.GetText());
    }
    for (uint32_t q = 0; q < map.quests.GetCount(); ++q)
    {
        const HexmapQuest& quest = map.quests[q];
        std::printf("quest %u \"%s\" \"%s\" block %d status %d links %u\n", q, quest.name.GetText(),
                    quest.triggerEvent.GetText(), quest.blocking, quest.status, quest.links.GetCount());
    }
}

// Handles build with two paths and the other subcommands with one. Anything that is not build,
// dump or info ends up as content, so the caller has to check the subcommand beforehand.
int RunHexMapCommand(const ZpToolArgs& args)
{
    const std::string& sub = args[0];
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 1, options))
        return ToolUsage("hex");
    if (sub == "build")
    {
        if (options.words.size() != 2)
            return ToolUsage("hex");
        return RunHexBuild(options);
    }
    if (options.words.size() != 1)
        return ToolUsage("hex");
    // The session works inside the program folder.
    const std::string here = HexRunHere();
    const std::string& given = options.words[0];
    const std::string file = given.empty() || given[0] == '/' || here.empty() ? given : here + "/" + given;
    return WithHexScene(options, [&](ZP_SCENE& scene) {
        ZPHexmap* map = nullptr;
        if (!LoadHexScene(scene, file, map))
            return 1;
        if (sub == "dump")
        {
            PrintHexListing(*map);
            PrintListingAttributes();
        }
        else if (sub == "info")
            PrintHexInfo(*map);
        else
            PrintHexContent(*map);
        return 0;
    });
}

// Copies the navigation graph of a scene's map into the caller's graph, because the map itself is
// gone once WithHexScene returns. An empty program name leaves the default of the options in
// place.
bool ReadSceneGraph(const std::string& path, const std::string& program, HexGraph& graph)
{
    // The session works inside the program folder.
    const std::string here = HexRunHere();
    const std::string file = path.empty() || path[0] == '/' || here.empty() ? path : here + "/" + path;
    UnitsOptions options;
    options.words = {file};
    if (!program.empty())
        options.program = program;
    return WithHexScene(options, [&](ZP_SCENE& scene) {
               ZPHexmap* map = nullptr;
               if (!LoadHexScene(scene, file, map))
                   return 1;
               const HexGraph& from = map->graph;
               // The grid is set up and the graph sized to it before any cell is written. The loop
               // then stops at the smaller of the two counts, so a source graph with fewer nodes
               // than cells is not read past its end.
               graph.grid.Init({from.grid.width, from.grid.height, from.grid.size});
               graph.SizeToGrid();
               for (uint32_t i = 0; i < graph.grid.cellCount && i < from.GetNodes().GetCount(); ++i)
               {
                   const HexGraphNode& node = from.GetNode(i);
                   graph.AddCellFlags(i, node.flags);
                   graph.SetCellCost(i, node.extraCost);
                   graph.SetCellPosition(i, Vector3(node.position[0], node.position[1], node.position[2]));
               }
               return 0;
           }) == 0;
}

// ---------------------------------------------------------------------------
// Map lines of hex run

namespace {

// Refuses numbers beyond 32 bits, such as 2147483648, instead of cutting them down. Unlike ToInt
// it leaves out untouched on failure.
bool RunInt(const std::string& text, int32_t& out)
{
    long v = 0;
    if (!ToInt(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

// Relative paths in a run count from the run's base folder; absolute ones, and all paths when no
// base is set, stay as written.
std::string InBase(const HexRunState& state, const std::string& path)
{
    if (path.empty() || path[0] == '/' || state.base.empty())
        return path;
    return state.base + "/" + path;
}

// The run's own map is no object of the scene: it joins the scene's root
// under an id of its own while the scene is written, so it saves as a map
// read with load does, and leaves again.
bool SaveRunMap(ZP_SCENE& scene, ZPHexmap& map, const std::string& out)
{
    ZPUID root;
    scene.GetRoot(root);
    // The map's former uid is kept and put back at the end on both paths, with the temporary
    // registration removed, so a failed attach leaves the map as it was.
    const ZPUID previous = map.uid;
    map.uid = g_objectRegistry->Add(static_cast<ZPRenderable*>(&map), previous.kind);
    bool saved = false;
    if (!scene.AttachToObject(root, map.uid))
        ToolFail("%s: the map could not join the scene", out.c_str());
    else
    {
        saved = SaveHexScene(scene, out);
        scene.DetachObject(map.uid, false);
    }
    g_objectRegistry->Remove(map.uid);
    map.uid = previous;
    return saved;
}

// A game at a chosen time of day and a sound service on the loopback device,
// for the ambient lines; the previous ones come back when it goes.
class HexRunAmbience : public HexmapGame
{
public:
    // Remembers the current hooks and sound service before replacing anything. The loopback option
    // is a member and so already in force when the service starts here. A failed start does not
    // throw; it is kept in started for the ambient line to test.
    HexRunAmbience() : m_previousHooks(GetHexmapHooks()), m_previousService(g_soundService)
    {
        // Sound objects are kernel objects: without a running kernel, a
        // kernel of the run's own over a settings store of its own.
        if (!g_kernel)
        {
            m_compiler = std::make_unique<ZP_COMPILER>();
            m_engine = std::make_unique<EngineStart>();
            m_engine->Options().settings = m_compiler.get();
            m_engine->Start(EngineStage::Kernel);
        }
        service = std::make_unique<SoundService>();
        g_soundService = service.get();
        started = service->Init();
    }
    // The hooks and the global service pointer are restored first, so nothing refers to this
    // object while it goes. The service must be gone before the engine, as its sound objects live
    // in that kernel.
    ~HexRunAmbience() override
    {
        SetHexmapHooks(m_previousHooks);
        g_soundService = m_previousService;
        service.reset();
        m_engine.reset();
    }
    HexRunAmbience(const HexRunAmbience&) = delete;
    HexRunAmbience& operator=(const HexRunAmbience&) = delete;

    // From now on the map sees a game at this time of day.
    void SetTimeOfDay(int32_t value)
    {
        timeOfDay = value;
        HexmapHooks hooks = m_previousHooks;
        hooks.game = this;
        SetHexmapHooks(hooks);
    }
    int32_t GetTimeOfDay() override { return timeOfDay; }
    void Notify(const char*) override {}

    static DsOptions Loopback()
    {
        DsOptions options;
        options.backend = DsBackendKind::Loopback;
        return options;
    }

private:
    HexmapHooks m_previousHooks;
    SoundService* m_previousService;
    // The order of these members matters: they are destroyed in reverse, so the engine goes before
    // the compiler it uses as settings, and the device option is lifted last.
    DsScopedOptions m_device{Loopback()};
    std::unique_ptr<ZP_COMPILER> m_compiler;
    std::unique_ptr<EngineStart> m_engine;

public:
    std::unique_ptr<SoundService> service;
    bool started = false;
    int32_t timeOfDay = 0;
};

// Creates the ambience at the first line that needs it, so runs without such lines start no sound
// service. Later lines get the same object, which keeps volume and time of day between them.
HexRunAmbience* Ambience(HexRunState& state)
{
    if (!state.ambience)
        state.ambience = std::make_shared<HexRunAmbience>();
    return static_cast<HexRunAmbience*>(state.ambience.get());
}

// Takes a finite number that fills the whole text. "inf", "nan" and values too large for a float,
// which strtof turns into infinity, are refused.
bool RunFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

} // namespace

// Empty when the directory cannot be read; RunHexMapCommand and ReadSceneGraph then use the path
// as given. They ask before the session opens, since the working directory changes with it.
std::string HexRunHere()
{
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string();
}

// Returns 1 for a line done, 0 for a failure already reported and -1 for a line that is not one of
// these. Many operations test their word count and numbers in the condition itself, so a malformed
// one also falls through to -1. The words must not be empty and state.map must be set.
int RunHexMapLine(HexRunState& state, const std::vector<std::string>& w, int line)
{
    const std::string& op = w[0];
    ZPHexmap& map = *state.map;
    int32_t a = 0;
    auto bad = [&]() {
        ToolFail("line %d: bad line '%s'", line, op.c_str());
        return 0;
    };
    if (op == "load")
    {
        if (w.size() != 2)
            return bad();
        ZPHexmap* loaded = nullptr;
        if (!LoadHexScene(*state.scene, InBase(state, w[1]), loaded))
            return 0;
        // The state points to the loaded map before the run's own map is released. The local
        // reference may refer to the map freed here, so nothing after this may use it.
        state.map = loaded;
        state.loaded = true;
        state.ownMap.reset();
        return 1;
    }
    if (op == "save")
    {
        if (w.size() != 2)
            return bad();
        // A map that was read with load is already part of the scene, while the run's own has to
        // join it for the time of the save.
        if (!state.loaded)
            return SaveRunMap(*state.scene, map, InBase(state, w[1])) ? 1 : 0;
        return SaveHexScene(*state.scene, InBase(state, w[1])) ? 1 : 0;
    }
    if (op == "info" && w.size() == 1)
        return PrintHexInfo(map), 1;
    if (op == "content" && w.size() == 1)
        return PrintHexContent(map), 1;
    if ((op == "hexinfo" || op == "gate") && w.size() == 2 && RunInt(w[1], a))
    {
        if (op == "gate")
        {
            std::printf("gate %d\n", map.GetGateInfo(a));
            return 1;
        }
        CDynamicArray<int32_t> list;
        map.GetHexInfo(a, list);
        std::printf("hexinfo");
        for (int32_t c : list)
            std::printf(" %d", c);
        std::printf("\n");
        return 1;
    }
    if (op == "explore" && w.size() == 3 && RunInt(w[2], a))
    {
        // A unit here is just a name with a registry id. The heap integer gives it an address of
        // its own that stays put when the table grows, and a name used again keeps its id.
        auto& unit = state.units[w[1]];
        if (!unit.address)
        {
            unit.address = std::make_unique<int>(0);
            unit.id = g_objectRegistry->Add(unit.address.get(), 0x7E);
        }
        map.MarkCellExplored(unit.id, a);
        // The sign is tested before the cast, as -1 would turn into a huge unsigned index. A cell
        // outside the map is reported with 0.
        std::printf("explored %d %u records %u\n", a, a >= 0 && map.IsInside(uint32_t(a)) ? map.cells[uint32_t(a)].explored : 0u,
                    map.exploredRecords.GetCount());
        return 1;
    }
    if (op == "drop" && w.size() == 2)
    {
        auto found = state.units.find(w[1]);
        if (found == state.units.end())
            return bad();
        // The unit leaves the registry before the records are expired, so the expiry already finds
        // it gone. Erasing the entry afterwards frees the address the registry pointed to.
        g_objectRegistry->Remove(found->second.id);
        state.units.erase(found);
        map.ExpireExploredCells();
        std::printf("records %u\n", map.exploredRecords.GetCount());
        return 1;
    }
    if (op == "visible" && w.size() == 3 && RunInt(w[1], a) && a >= 0 && a < int32_t(HEX_PAINT_SET_COUNT))
    {
        int32_t count = 0;
        if (!RunInt(w[2], count) || count < 0)
            return bad();
        map.SetVisibleCellCount(a, uint32_t(count));
        return 1;
    }
    if (op == "daytime" && w.size() == 2 && RunInt(w[1], a) && a >= 0 && a <= 3)
    {
        Ambience(state)->SetTimeOfDay(a);
        return 1;
    }
    if (op == "volume" && w.size() == 2)
    {
        float volume = 0.0f;
        if (!RunFloat(w[1], volume))
            return bad();
        SoundService& service = *Ambience(state)->service;
        service.SetSoundVolume(volume);
        service.SetAmbientLayerCoeff(0, volume);
        return 1;
    }
    if (op == "ambient" && (w.size() == 1 || (w.size() == 2 && w[1] == "force")))
    {
        // The service is created on demand but may have failed to start, for which the line fails
        // with a message of its own.
        if (!Ambience(state)->started)
        {
            ToolFail("line %d: the sound service could not start", line);
            return 0;
        }
        map.UpdateAmbientSounds(w.size() == 2);
        return 1;
    }
    if (op == "channels" && w.size() == 1)
    {
        for (uint32_t p = 0; p < HEX_PAINT_SET_COUNT; ++p)
        {
            for (int32_t d = 0; d < 4; ++d)
            {
                const HexAmbientChannel& c = map.ambientChannels[p][d];
                // A channel is skipped when it is both silent and steady. One at level 0 with a
                // rate of 0.5 is still listed, as it is just fading in.
                if (c.level <= 0.001f && std::fabs(c.rate) < 0.001f)
                    continue;
                std::printf("channel %u %d level %.4f rate %.4f target %.4f sound %d\n", p, d, double(c.level),
                            double(c.rate), double(c.target), SoundFromId(c.sound) ? 1 : 0);
            }
        }
        return 1;
    }
    if (op == "landfx" && w.size() == 1)
    {
        // Refreshes first, so the cells listed are those with an effect for the map's present
        // state; a negative index means no effect.
        map.RefreshLandEffects();
        std::printf("landfx");
        for (uint32_t i = 0; i < map.cells.GetCount(); ++i)
            if (map.cells[i].effectIndex >= 0)
                std::printf(" %u", i);
        std::printf("\n");
        return 1;
    }
    if (op == "fog" && w.size() == 2 && RunInt(w[1], a) && a >= 0 && a <= 255)
    {
        map.SetAllCellFogFlags(uint8_t(a));
        return 1;
    }
    return -1;
}
