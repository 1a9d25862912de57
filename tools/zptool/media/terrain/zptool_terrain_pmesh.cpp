// The sculpted terrain's row of the terrain command: its listing (what
// differs from a fresh grid of the same size), built into a scene and dumped
// back, and the run lines that ask and edit it.
//
// Listing lines after "terrain pmesh": name "N" | coords X Y Z RX RY RZ |
// dwflags N | plvl N | grid BX BZ CX CZ SIZE levels L current C |
// autorelax 0|1 | lmbufferstore "F" | texture "F" [mask 0xAARRGGBB] [lock 1]
// [set "S"] | vertex B L I X Y Z | paint B L I V | colour B L C 0xAARRGGBB |
// layer B L ID | stamplayer B L ID I V | lmtex B "F" | macro "N" |
// step sculpt CX CZ DX DY DZ R S MODE | step paint CX CZ R T |
// step image "F" | projector 0|1 | water 0|1 | nodelayer STEP |
// node STEP I V | stamp "F" deform D.
#include "zptool_png.h"
#include "zptool_terrain.h"

#include "Headers/zp_igobject.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "scene/zp_scene.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The editor panel's run lines (zptool_terrain_pmesh_panel.cpp): "panel
// fill" and "panel event"; false after a message.
bool RunPmeshPanelLine(ZPProgressiveMesh& mesh, const std::vector<std::string>& words, int line);

namespace {

using Words = std::vector<std::string>;

// DumpPmesh leaves out values equal to these two constants, and BuildPmesh then keeps whatever a
// new object holds. They must therefore equal the defaults of a new terrain, or a dumped listing
// would build a different one.
constexpr uint32_t kFreshFlags = 0x800001u;
constexpr int32_t kFreshLevel = 500;

// Short form for the answers of run lines: %g keeps six significant digits, so 1234567 prints as
// 1.23457e+06. The listing is written with TerrainReal instead.
std::string G(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Strips one pair of quotes and only when both are there. The two characters "" give an empty
// text, a lone quote is returned as it stands, and nothing inside the quotes is unescaped.
std::string Unquote(const std::string& word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

// Compares the bytes, not the values: 0.0 and -0.0 count as different, and a NaN equals itself
// when its bits match. The dump uses it so that no change of a position is lost.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Parses through the signed reader, so the largest value taken is 0x7FFFFFFF. out keeps its old
// value when the text is refused.
bool ParseU(const std::string& text, uint32_t& out)
{
    int32_t v = 0;
    if (!ToolParseInt(text, 0, 0x7FFFFFFF, v))
        return false;
    out = uint32_t(v);
    return true;
}

// Wants a 0x prefix and one to eight digits, which is what the length range of 3 to 10 stands for.
// The upper bound keeps the value within 32 bits where unsigned long is wider.
bool ParseHex32(const std::string& text, uint32_t& out)
{
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
    // The number must reach the end of the text, so "0x12G" is refused.
    if (!end || *end)
        return false;
    out = uint32_t(v);
    return true;
}

// Reads three reals joined by commas without spaces, as one script word. out is written only after
// all three have parsed.
bool ParseXyz(const std::string& text, Vector3& out)
{
    float v[3];
    size_t at = 0;
    for (int k = 0; k < 3; ++k)
    {
        // The last part runs to the end of the text instead of to a comma. For "1,2,3" the parts
        // start at 0, 2 and 4 and end at 1, 3 and 5.
        const size_t comma = k < 2 ? text.find(',', at) : text.size();
        if (comma == std::string::npos || !ToolParseFloat(text.substr(at, comma - at), v[k]))
            return false;
        at = comma + 1;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

// The fresh blocks of a grid: what a new terrain of that size holds.
std::vector<std::unique_ptr<ZPPmsBlock>> FreshBlocks(const ZPProgressiveMesh& mesh)
{
    // DumpLevels compares the terrain with these blocks bit for bit, so their layout and
    // arithmetic must give the same positions as a newly made grid. A difference in rounding alone
    // would list untouched vertices as edited.
    std::vector<std::unique_ptr<ZPPmsBlock>> fresh;
    const uint32_t bx = mesh.blocksX, bz = mesh.blocksZ, cx = mesh.blockCellsX, cz = mesh.blockCellsZ;
    const float s = mesh.cellSize;
    // The grid is centred on the origin. Two blocks of 8 cells of size 10 span 160, so x0 is -80
    // and the blocks start at -80 and 0.
    const float x0 = -float(bx * cx) * s / 2.0f, z0 = -float(bz * cz) * s / 2.0f;
    for (uint32_t j = 0; j < bz; ++j)
        for (uint32_t i = 0; i < bx; ++i)
        {
            // The index is the count so far, j * bx + i, so blocks run along x first. DumpLevels
            // pairs them with the terrain's blocks by this index. They have no owner, hence the
            // null.
            auto block = std::make_unique<ZPPmsBlock>(nullptr, uint32_t(fresh.size()));
            block->Create(cx, cz, s, {x0 + float(i * cx) * s, 0.0f, z0 + float(j * cz) * s});
            // Create makes level 0, so a terrain of three levels needs two more calls.
            for (uint32_t l = 1; l < mesh.levelCount; ++l)
                block->AddLevel();
            fresh.push_back(std::move(block));
        }
    return fresh;
}

// ---------------------------------------------------------------------------
// Dump

void DumpLevels(const ZPProgressiveMesh& mesh)
{
    // A throwaway copy of the untouched grid. Positions are compared with it, while paint, colours
    // and layers are compared with fixed default values.
    const auto fresh = FreshBlocks(mesh);
    for (size_t b = 0; b < mesh.blocks.size() && b < fresh.size(); ++b)
    {
        const ZPPmsBlock& block = *mesh.blocks[b];
        for (uint32_t l = 0; l < block.LevelCount() && l < fresh[b]->LevelCount(); ++l)
        {
            // Both loops are bounded by the smaller count, so each level of the terrain has its
            // counterpart here.
            const ZPPmsBlockSubdivision& level = *block.Level(l);
            const ZPPmsBlockSubdivision& base = *fresh[b]->Level(l);
            for (uint32_t v = 0; v < level.VertexCount(); ++v)
            {
                const Vector3& p = level.positions[v];
                const Vector3& q = base.positions[v];
                // One changed coordinate is enough to write all three, since a "vertex" line
                // replaces the whole position.
                if (!SameBits(p.x, q.x) || !SameBits(p.y, q.y) || !SameBits(p.z, q.z))
                    std::printf("vertex %zu %u %u %s %s %s\n", b, l, v, TerrainReal(p.x).c_str(),
                                TerrainReal(p.y).c_str(), TerrainReal(p.z).c_str());
            }
            // Zero is taken as the paint of a new vertex and gets no line.
            for (uint32_t v = 0; v < level.VertexCount(); ++v)
                if (level.paint[v] != 0)
                    std::printf("paint %zu %u %u %u\n", b, l, v, level.paint[v]);
            // Cells holding PMS_CELL_MASKED are left out, which relies on new cells starting with
            // that colour.
            for (uint32_t c = 0; c < level.CellCount(); ++c)
                if (level.cellColours[c] != PMS_CELL_MASKED)
                    std::printf("colour %zu %u %u 0x%08X\n", b, l, c, level.cellColours[c]);
            for (const auto& layer : level.stampLayers)
            {
                // The base layer gets no "layer" line of its own, but its values are still listed
                // below. Other layers are named even when they hold no values, or an empty one
                // would vanish on a rebuild.
                if (layer->id != int32_t(PMS_BASE_NODE_STEP))
                    std::printf("layer %zu %u %d\n", b, l, layer->id);
                for (size_t v = 0; v < layer->values.size(); ++v)
                    if (layer->values[v] != PMS_NO_STAMP)
                        std::printf("stamplayer %zu %u %d %zu %u\n", b, l, layer->id, v, layer->values[v]);
            }
        }
        // The name belongs to the block, not to a level, so it is written once after the block's
        // levels.
        if (!block.lightmapName.IsEmpty())
            std::printf("lmtex %zu \"%s\"\n", b, block.lightmapName.GetText());
    }
}

int DumpPmesh(ZP_SCENE& scene)
{
    // The static_cast rests on the search by class name. Null leads to -1, which tells the caller
    // that this kind has nothing to dump.
    auto* mesh = static_cast<ZPProgressiveMesh*>(TerrainFindObject(scene, "ZPProgressiveMesh"));
    if (!mesh)
        return -1;
    std::printf("terrain pmesh\n");
    if (!mesh->name.IsEmpty())
        std::printf("name \"%s\"\n", mesh->name.GetText());
    // One nonzero value writes all six, because the "coords" line is read only with its full count
    // of words.
    const Vector3& p = mesh->position;
    const Vector3& r = mesh->rotation;
    if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f || r.x != 0.0f || r.y != 0.0f || r.z != 0.0f)
        std::printf("coords %s %s %s %s %s %s\n", TerrainReal(p.x).c_str(), TerrainReal(p.y).c_str(),
                    TerrainReal(p.z).c_str(), TerrainReal(r.x).c_str(), TerrainReal(r.y).c_str(),
                    TerrainReal(r.z).c_str());
    if (mesh->dwflags != kFreshFlags)
        std::printf("dwflags %u\n", mesh->dwflags);
    if (mesh->plvl != kFreshLevel)
        std::printf("plvl %d\n", mesh->plvl);
    // Written whatever its values are, and ahead of the lines that name blocks, levels or nodes:
    // reading it back is what makes the blocks those lines refer to.
    std::printf("grid %u %u %u %u %s levels %u current %u\n", mesh->blocksX, mesh->blocksZ, mesh->blockCellsX,
                mesh->blockCellsZ, TerrainReal(mesh->cellSize).c_str(), mesh->levelCount, mesh->currentLevel);
    if (!mesh->autoRelaxUv)
        std::printf("autorelax 0\n");
    if (!mesh->lmBufferStore.IsEmpty())
        std::printf("lmbufferstore \"%s\"\n", mesh->lmBufferStore.GetText());
    // The list order is kept, because paint steps of a macro refer to a texture by its index. The
    // set index is not written, since the reader gets it again from the set name.
    for (const auto& t : mesh->textures)
    {
        std::string line = "texture \"" + std::string(t->file.GetText()) + "\"";
        if (t->hasMaskColour)
        {
            // Room for "0x", eight digits and the closing zero: 11 characters.
            char mask[16];
            std::snprintf(mask, sizeof mask, "0x%08X", t->maskColour);
            line += std::string(" mask ") + mask;
        }
        if (t->paintLock)
            line += " lock 1";
        if (!t->setName.IsEmpty())
            line += " set \"" + std::string(t->setName.GetText()) + "\"";
        std::printf("%s\n", line.c_str());
    }
    DumpLevels(*mesh);
    // Each macro line is followed by its own steps, because the reader adds a step to the macro
    // named last.
    for (const auto& macro : mesh->macros)
    {
        std::printf("macro \"%s\"\n", macro->name.GetText());
        for (const MacroStep& s : macro->steps)
        {
            // Seven reals and a whole number, in the order ApplyListingLine reads them. Kinds
            // other than sculpt and paint are written as an image step.
            if (s.kind == MACRO_SCULPT)
                std::printf("step sculpt %s %s %s %s %s %s %s %d\n", TerrainReal(s.centreX).c_str(),
                            TerrainReal(s.centreZ).c_str(), TerrainReal(s.direction.x).c_str(),
                            TerrainReal(s.direction.y).c_str(), TerrainReal(s.direction.z).c_str(),
                            TerrainReal(s.radius).c_str(), TerrainReal(s.strength).c_str(), s.mode);
            else if (s.kind == MACRO_PAINT)
                std::printf("step paint %s %s %s %d\n", TerrainReal(s.centreX).c_str(), TerrainReal(s.centreZ).c_str(),
                            TerrainReal(s.radius).c_str(), s.textureIndex);
            else
                std::printf("step image \"%s\"\n", s.imageFile.GetText());
        }
    }
    // Only the set state needs a line, because BuildPmesh clears the projector switch before it
    // applies the listing.
    if (mesh->createProjector)
        std::printf("projector 1\n");
    if (mesh->createWater)
        std::printf("water 1\n");
    // The "nodelayer" line has to precede its "node" lines, which are refused for a layer that
    // does not exist. The base step is left out and is expected to come with the grid.
    for (const auto& layer : mesh->nodeLayers)
    {
        if (layer->step != PMS_BASE_NODE_STEP)
            std::printf("nodelayer %u\n", layer->step);
        for (size_t i = 0; i < layer->map.size(); ++i)
            if (layer->map[i] != PMS_NO_STAMP)
                std::printf("node %u %zu %u\n", layer->step, i, layer->map[i]);
    }
    // Only the file name and the deform mode are kept. The other contents of a stamp come from its
    // file when the listing is built, so that file must still be found then.
    for (const auto& stamp : mesh->stamps)
        std::printf("stamp \"%s\" deform %d\n", stamp->file.GetText(), stamp->deformMode);
    return 0;
}

// ---------------------------------------------------------------------------
// Build

ZPPmsBlockSubdivision* LevelOf(ZPProgressiveMesh& mesh, const std::string& b, const std::string& l)
{
    // Null stands for a bad number, an unknown block or an unknown level alike, so callers need a
    // single test and give one message for all of them.
    uint32_t block = 0, level = 0;
    if (!ParseU(b, block) || !ParseU(l, level))
        return nullptr;
    ZPPmsBlock* owner = mesh.Block(block);
    return owner ? owner->Level(level) : nullptr;
}

// Re-takes the current level on every block so that collision meshes and
// normals follow edited positions.
void RetakeLevel(ZPProgressiveMesh& mesh)
{
    // No level has this index, so the blocks' active level differs from whatever level SetLevel is
    // given next.
    for (auto& block : mesh.blocks)
        block->activeLevel = 0xFFFFFFFFu;
    // Normals and refresh are both asked for, as the positions may have changed. The bounds come
    // last because they must follow the level just taken.
    mesh.SetLevel(mesh.currentLevel, true, true);
    mesh.RecomputeBounds();
}

// One listing line applied to the terrain; false for a bad line.
bool ApplyListingLine(ZPProgressiveMesh& mesh, const Words& w, Macro*& macro)
{
    // Expects at least one word. Each branch tests the word count along with the verb, so a known
    // verb with a wrong count drops through to the last else and is a bad line.
    const std::string& k = w[0];
    const size_t n = w.size();
    uint32_t a = 0, b = 0, c = 0, d = 0;
    float f[8];
    if (k == "name" && n == 2)
        mesh.name = Unquote(w[1]).c_str();
    else if (k == "coords" && n == 7)
    {
        // All six numbers are parsed before either setter runs, so a bad one moves nothing. f[0]
        // to f[2] are the position, f[3] to f[5] the rotation.
        for (int i = 0; i < 6; ++i)
            if (!ToolParseFloat(w[size_t(i) + 1], f[i]))
                return false;
        mesh.SetPosition({f[0], f[1], f[2]});
        mesh.SetRotation({f[3], f[4], f[5]});
    }
    else if (k == "dwflags" && n == 2)
    {
        int32_t v = 0;
        if (!ToolParseInt(w[1], INT32_MIN, INT32_MAX, v))
            return false;
        mesh.dwflags = uint32_t(v);
    }
    else if (k == "plvl" && n == 2)
        return ToolParseInt(w[1], INT32_MIN, INT32_MAX, mesh.plvl);
    else if (k == "grid" && n == 10 && w[6] == "levels" && w[8] == "current")
    {
        // Zero counts are refused, as is a current level that does not exist: with "levels 3" the
        // current one may be 0, 1 or 2. At most six levels are taken, and at most 256 cells on
        // each side of a block.
        uint32_t levels = 0, current = 0;
        if (!ParseU(w[1], a) || !ParseU(w[2], b) || !ParseU(w[3], c) || !ParseU(w[4], d) ||
            !ToolParseFloat(w[5], f[0]) || !ParseU(w[7], levels) || !ParseU(w[9], current) || !a || !b || !c ||
            !d || a * b > 4096 || c > 256 || d > 256 || levels < 1 || levels > 6 || current >= levels)
            return false;
        // Makes the blocks, so "vertex", "paint", "layer" and the other lines that name a block
        // can only work after this one.
        if (!mesh.InitGrid(a, b, c, d, f[0]))
            return false;
        // The new grid already has level 0: "levels 3" adds two.
        for (uint32_t l = 1; l < levels; ++l)
            mesh.AddLevel();
        // Normals are not asked for here. The lines that follow may still move vertices, and
        // BuildPmesh takes the level again with normals once they are all applied.
        mesh.SetLevel(current, false, true);
    }
    else if (k == "autorelax" && n == 2)
        mesh.autoRelaxUv = w[1] != "0";
    else if (k == "lmbufferstore" && n == 2)
        mesh.lmBufferStore = Unquote(w[1]).c_str();
    else if (k == "texture" && n >= 2)
    {
        // The entry is filled completely before it joins the list, so an unknown option leaves the
        // textures as they were.
        auto entry = std::make_unique<TextureEntry>();
        entry->file = Unquote(w[1]).c_str();
        // Options come as pairs of a word and its value after the file name, in whatever order:
        // mask and its colour, lock and 0 or 1, set and its name.
        for (size_t i = 2; i + 1 < n; i += 2)
        {
            if (w[i] == "mask" && ParseHex32(w[i + 1], entry->maskColour))
                entry->hasMaskColour = 1;
            else if (w[i] == "lock")
                entry->paintLock = w[i + 1] != "0";
            else if (w[i] == "set")
                entry->setName = Unquote(w[i + 1]).c_str();
            else
                return false;
        }
        // The reference outlives the move, because moving the pointer into the list passes on
        // ownership without moving the entry itself.
        TextureEntry& e = *entry;
        mesh.textures.push_back(std::move(entry));
        // The index is looked up from the set name here, which is why the listing needs no number
        // for it.
        if (!e.setName.IsEmpty())
            e.setIndex = mesh.AddToTextureSet(e.setName.GetText(), e.file.GetText());
    }
    else if (k == "vertex" && n == 7)
    {
        ZPPmsBlockSubdivision* level = LevelOf(mesh, w[1], w[2]);
        if (!level || !ParseU(w[3], a) || a >= level->VertexCount() || !ToolParseFloat(w[4], f[0]) ||
            !ToolParseFloat(w[5], f[1]) || !ToolParseFloat(w[6], f[2]))
            return false;
        // Only the stored position changes. Normals, collision and bounds are brought up to date
        // by RetakeLevel at the end of a build.
        level->positions[a] = {f[0], f[1], f[2]};
    }
    else if (k == "paint" && n == 5)
    {
        // The paint is stored in one byte, hence the limit of 255 ahead of the cast.
        ZPPmsBlockSubdivision* level = LevelOf(mesh, w[1], w[2]);
        if (!level || !ParseU(w[3], a) || a >= level->VertexCount() || !ParseU(w[4], b) || b > 255)
            return false;
        level->paint[a] = uint8_t(b);
    }
    else if (k == "colour" && n == 5)
    {
        // Colours belong to cells, so the index is held against CellCount and not VertexCount as
        // in the lines above.
        ZPPmsBlockSubdivision* level = LevelOf(mesh, w[1], w[2]);
        if (!level || !ParseU(w[3], a) || a >= level->CellCount() || !ParseHex32(w[4], b))
            return false;
        level->cellColours[a] = b;
    }
    else if (k == "layer" && n == 4)
    {
        ZPPmsBlockSubdivision* level = LevelOf(mesh, w[1], w[2]);
        int32_t id = 0;
        return level && ToolParseInt(w[3], INT32_MIN, INT32_MAX, id) && level->AddStampLayer(id);
    }
    else if (k == "stamplayer" && n == 6)
    {
        // The layer is asked for with each value, so a listing may leave out the "layer" line. A
        // dump repeats one id over many lines, so AddStampLayer has to accept an id that is
        // already present.
        ZPPmsBlockSubdivision* level = LevelOf(mesh, w[1], w[2]);
        int32_t id = 0;
        if (!level || !ToolParseInt(w[3], INT32_MIN, INT32_MAX, id) || !ParseU(w[4], a) ||
            a >= level->VertexCount() || !ParseU(w[5], b) || b > 255 || !level->AddStampLayer(id))
            return false;
        level->FindStampLayer(id)->values[a] = uint8_t(b);
    }
    else if (k == "lmtex" && n == 3)
    {
        // The result of SetLightmapTexture is the result of the line, so a name it turns down
        // stops the build.
        ZPPmsBlock* block = ParseU(w[1], a) ? mesh.Block(a) : nullptr;
        return block && block->SetLightmapTexture(Unquote(w[2]).c_str());
    }
    else if (k == "macro" && n == 2)
    {
        // macro belongs to the caller and carries over from line to line, which is how later steps
        // find their macro. The pointer stays good as the list grows, since the list holds
        // pointers to the macros.
        mesh.macros.push_back(std::make_unique<Macro>());
        macro = mesh.macros.back().get();
        macro->name = Unquote(w[1]).c_str();
    }
    else if (k == "step" && n >= 3 && macro)
    {
        // Built as a local and added after the last check, so a bad step leaves the macro's list
        // unchanged.
        MacroStep s;
        if (w[1] == "sculpt" && n == 10)
        {
            // Ten words in all: "step sculpt", then centre X and Z, the three parts of the
            // direction, radius, strength and, as a whole number, the mode.
            for (int i = 0; i < 7; ++i)
                if (!ToolParseFloat(w[size_t(i) + 2], f[i]))
                    return false;
            s.kind = MACRO_SCULPT;
            s.centreX = f[0];
            s.centreZ = f[1];
            s.direction = {f[2], f[3], f[4]};
            s.radius = f[5];
            s.strength = f[6];
            if (!ToolParseInt(w[9], INT32_MIN, INT32_MAX, s.mode))
                return false;
        }
        else if (w[1] == "paint" && n == 6)
        {
            // Six words: "step paint", centre X and Z, radius and the texture's index.
            s.kind = MACRO_PAINT;
            if (!ToolParseFloat(w[2], s.centreX) || !ToolParseFloat(w[3], s.centreZ) ||
                !ToolParseFloat(w[4], s.radius) || !ToolParseInt(w[5], INT32_MIN, INT32_MAX, s.textureIndex))
                return false;
        }
        else if (w[1] == "image" && n == 3)
        {
            s.kind = MACRO_BRUSH_IMAGE;
            s.imageFile = Unquote(w[2]).c_str();
        }
        else
            return false;
        macro->steps.push_back(std::move(s));
    }
    else if (k == "projector" && n == 2)
        mesh.createProjector = w[1] != "0";
    else if (k == "water" && n == 2)
        mesh.createWater = w[1] != "0";
    else if (k == "nodelayer" && n == 2)
        return ParseU(w[1], a) && a > 0 && mesh.CreateNodeLayer(a);
    else if (k == "node" && n == 4)
    {
        // Unlike "stamplayer", a "node" line does not make its layer. The layer has to exist, and
        // the index must lie within its map.
        NodeLayer* layer = ParseU(w[1], a) ? mesh.FindNodeLayer(a) : nullptr;
        if (!layer || !ParseU(w[2], b) || b >= layer->map.size() || !ParseU(w[3], c) || c > 255)
            return false;
        layer->map[b] = uint8_t(c);
    }
    else if (k == "stamp" && n == 4 && w[2] == "deform")
    {
        // Relies on LoadStampFile leaving currentStamp at the stamp just loaded. The mode is set
        // afterwards so that the listing's value is the one that stays.
        int32_t mode = 0;
        if (!ToolParseInt(w[3], INT32_MIN, INT32_MAX, mode) || !mesh.LoadStampFile(Unquote(w[1]).c_str()))
            return false;
        mesh.stamps[size_t(mesh.currentStamp)]->deformMode = mode;
    }
    else
        return false;
    return true;
}

ZPProgressiveMesh* NewPmesh(ZP_SCENE& scene, const char* objectName)
{
    // Null covers both a scene that refused the object and an id that leads to an object of
    // another class.
    ZPUID id;
    if (!scene.CreateObject("ZPProgressiveMesh", id, objectName))
        return nullptr;
    return dynamic_cast<ZPProgressiveMesh*>(ZPIGObject::FromUid(id));
}

// Builds the listing into a new terrain of the scene; 0, or 1 after a
// message naming the bad line.
int BuildPmesh(ZP_SCENE& scene, const std::string& path, const std::vector<Words>& lines,
                      const std::vector<int>& numbers)
{
    // Made without a name, so that only a "name" line of the listing gives it one.
    ZPProgressiveMesh* mesh = NewPmesh(scene, "");
    if (!mesh)
        return ToolFail("%s: no sculpted terrain could be made", path.c_str());
    // A terrain read from a scene starts from empty lists and no projector.
    mesh->textures.clear();
    mesh->textureSets.clear();
    // The dump writes "projector 1" or nothing, so a listing without the line has to mean off.
    mesh->createProjector = 0;
    // Null until the first "macro" line, which makes a step ahead of it a bad line.
    Macro* macro = nullptr;
    // lines and numbers run in parallel: numbers[i] is the place of lines[i] in the file. The
    // first bad line ends the build, and its first word goes into the message.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!ApplyListingLine(*mesh, lines[i], macro))
            return ToolFail("%s(%d): bad line \"%s\"", path.c_str(), numbers[i], lines[i][0].c_str());
    // Done once after the last line, not after each edit, since it goes through all the blocks.
    RetakeLevel(*mesh);
    return 0;
}

// ---------------------------------------------------------------------------
// Run lines

int LineFail(int line, const char* what)
{
    // Prints the message and returns 0, the "failed" answer of a run line, so that callers can
    // return its result directly.
    ToolFail("line %d: %s", line, what);
    return 0;
}

ZPPmsBlock* BlockArg(ZPProgressiveMesh& mesh, const std::string& word)
{
    // Null means that the word is no number or that the terrain has no such block.
    uint32_t b = 0;
    return ParseU(word, b) ? mesh.Block(b) : nullptr;
}

int RunMacroLine(ZPProgressiveMesh& mesh, const Words& w, int line)
{
    const size_t n = w.size();
    // "macro new NAME" starts a macro and makes it the current one. Every other form is a step for
    // the current macro.
    if (n == 3 && w[1] == "new")
    {
        mesh.macros.push_back(std::make_unique<Macro>());
        mesh.macros.back()->name = Unquote(w[2]).c_str();
        mesh.currentMacro = int32_t(mesh.macros.size() - 1);
        return 1;
    }
    // Guards the index used below: it is negative when no macro is selected and must not point
    // past the end of the list.
    if (mesh.currentMacro < 0 || size_t(mesh.currentMacro) >= mesh.macros.size())
        return LineFail(line, "no macro: macro new NAME first");
    // Swaps the first word so that the listing reader does the parsing: "macro paint 0 0 5 2"
    // becomes "step paint 0 0 5 2", the six words it wants for a paint step.
    Words listing{"step"};
    listing.insert(listing.end(), w.begin() + 1, w.end());
    Macro* macro = mesh.macros[size_t(mesh.currentMacro)].get();
    return ApplyListingLine(mesh, listing, macro) ? 1 : LineFail(line, "bad macro step");
}

// Where the run's relative file names start (for "shot").
std::string s_pmeshRunBase;

// The tool input the run lines set up for the next "frame".
PmsToolInput s_pmeshToolInput;

// Gives the place where the named action's state is kept, or null for an unknown name. The state
// is shared by all run lines, so a press stays until "frame" or another line changes it.
int32_t* PmeshActionState(const std::string& name)
{
    if (name == "sculpt")
        return &s_pmeshToolInput.sculpt;
    if (name == "grow")
        return &s_pmeshToolInput.grow;
    if (name == "shrink")
        return &s_pmeshToolInput.shrink;
    return nullptr;
}

// Matches the terrain's toolTrace pointer, which "trace on" sets to this function.
void PrintToolTrace(const char* text)
{
    std::printf("%s\n", text);
}

// The editing tools, macros and draw batches; -1 when the line is none of
// them.
int RunPmeshToolLine(ZPProgressiveMesh& mesh, const Words& w, int line)
{
    const std::string& k = w[0];
    const size_t n = w.size();
    uint32_t a = 0;
    if (k == "batches" && n == 2)
    {
        // A block without an active level is refused as well as an unknown one.
        ZPPmsBlock* block = BlockArg(mesh, w[1]);
        if (!block || !block->Active())
            return LineFail(line, "no such block");
        for (size_t i = 0; i < block->batches.size(); ++i)
        {
            const PmsBatch& batch = *block->batches[i];
            std::string layers;
            // The comma goes before each number but the first: "0,2,5".
            for (uint8_t v : batch.layers)
                layers += (layers.empty() ? "" : ",") + std::to_string(v);
            std::printf("batch %zu layers %s cells %zu ps %s\n", i, layers.c_str(), batch.cells.size(),
                        batch.pixelShader.GetText());
        }
        return 1;
    }
    if (k == "quad" && n == 3)
    {
        ZPPmsBlock* block = BlockArg(mesh, w[1]);
        if (!block || !block->Active() || !ParseU(w[2], a) || a >= block->Active()->CellCount())
            return LineFail(line, "no such cell");
        for (size_t i = 0; i < block->batches.size(); ++i)
        {
            const PmsBatch& batch = *block->batches[i];
            // Vertices lie four to a cell in the order of the batch's cell list, not by cell
            // number. The cell at place 2 owns vertices 8 to 11, so at least 12 must be there. The
            // size test passes over a batch whose geometry is not built yet.
            for (size_t c = 0; c < batch.cells.size(); ++c)
                if (batch.cells[c] == a && batch.vertices.size() >= (c + 1) * 4)
                {
                    const PmsBlockVertex* q = &batch.vertices[c * 4];
                    std::printf("quad %u batch %zu colours %08x %08x %08x %08x\n", a, i, q[0].colour, q[1].colour,
                                q[2].colour, q[3].colour);
                    return 1;
                }
        }
        return LineFail(line, "the cell is in no batch: rebuild first");
    }
    if (k == "rebuild" && n == 1)
    {
        // The batches are redone first, because the geometry is built from their cell lists.
        for (auto& block : mesh.blocks)
        {
            block->RebuildBatches();
            block->BuildAllBatchGeometry();
            block->BuildMaskGeometry();
        }
        return 1;
    }
    float f[8];
    // Reads count words starting at w[from] into f from its start on. The callers test the number
    // of words first, so the index stays inside w, and count must not exceed the eight places of
    // f.
    auto reals = [&](size_t from, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!ToolParseFloat(w[from + i], f[i]))
                return false;
        return true;
    };
    if (k == "sculpt" && n == 9)
    {
        // f holds centre X and Z, the direction in places 2 to 4, then radius and strength. The
        // mode is a whole number and is parsed apart into a.
        if (!reals(1, 7) || !ParseU(w[8], a))
            return LineFail(line, "sculpt CX CZ DX DY DZ R S MODE");
        mesh.Sculpt(f[0], f[1], Vector3{f[2], f[3], f[4]}, f[5], f[6], a);
        return 1;
    }
    if (k == "painttex" && n == 5)
    {
        int32_t t = 0;
        if (!ToolParseInt(w[1], -1, 255, t) || !reals(2, 3))
            return LineFail(line, "painttex T CX CZ R");
        mesh.PaintTexture(t, f[0], f[1], f[2]);
        return 1;
    }
    if (k == "paintmask" && n == 5)
    {
        // The colour stands first on the line but last in the call, so the reals start at word 2.
        if (!ParseHex32(w[1], a) || !reals(2, 3))
            return LineFail(line, "paintmask 0xAARRGGBB CX CZ R");
        mesh.PaintCellMask(f[0], f[1], f[2], a);
        return 1;
    }
    if (k == "brush" && n == 2)
    {
        // An empty name clears the brush image.
        if (!mesh.LoadBrushImage(Unquote(w[1]).c_str()))
            return LineFail(line, "brush image not loaded");
        std::printf("brush %ux%u\n", mesh.brushImageWidth, mesh.brushImageHeight);
        return 1;
    }
    if (k == "record" && n == 2 && (w[1] == "on" || w[1] == "off"))
    {
        mesh.SetMacroRecording(w[1] == "on");
        if (w[1] == "off")
            std::printf("macro %zu \"%s\" steps %zu\n", mesh.macros.size() - 1,
                        mesh.macros.back()->name.GetText(), mesh.macros.back()->steps.size());
        return 1;
    }
    if (k == "play" && n == 4)
    {
        int32_t m = 0;
        if (!ToolParseInt(w[1], -1, 0x7FFFFFFF, m) || !reals(2, 2))
            return LineFail(line, "play M CX CZ");
        mesh.PlayMacro(m, f[0], f[1]);
        return 1;
    }
    if (k == "deletemacro" && n == 2)
    {
        int32_t m = 0;
        if (!ToolParseInt(w[1], -1, 0x7FFFFFFF, m))
            return LineFail(line, "deletemacro M");
        mesh.DeleteMacro(m);
        // The count and the current index are printed after the deletion, so a script sees which
        // macro is selected now.
        std::printf("macros %zu current %d\n", mesh.macros.size(), mesh.currentMacro);
        return 1;
    }
    if (k == "trace" && n == 2 && (w[1] == "on" || w[1] == "off"))
    {
        // A null pointer turns the trace off.
        mesh.toolTrace = w[1] == "on" ? &PrintToolTrace : nullptr;
        return 1;
    }
    if (k == "tool" && n == 3 && (w[2] == "on" || w[2] == "off"))
    {
        // Picks the switch by name, so that one assignment serves all four. An unknown name leaves
        // it null.
        uint8_t* sw = w[1] == "sculpt" ? &mesh.sculptTool
                      : w[1] == "paint" ? &mesh.paintTool
                      : w[1] == "stamp" ? &mesh.stampTool
                      : w[1] == "mask"  ? &mesh.showCellMask
                                        : nullptr;
        if (!sw)
            return LineFail(line, "tool sculpt|paint|stamp|mask on|off");
        *sw = w[2] == "on" ? 1 : 0;
        // The cell mask is shown by every block.
        if (sw == &mesh.showCellMask)
            for (auto& block : mesh.blocks)
                block->showCellMask = mesh.showCellMask;
        return 1;
    }
    if ((k == "radius" || k == "strength") && n == 2)
    {
        if (!reals(1, 1))
            return LineFail(line, "a real");
        (k == "radius" ? mesh.brushRadius : mesh.brushStrength) = f[0];
        return 1;
    }
    if (k == "cursor" && n == 3)
    {
        if (!reals(1, 2))
            return LineFail(line, "cursor X Y");
        // Only stored. The position takes effect when "frame" hands the whole input to the
        // terrain, and it stays for later frames.
        s_pmeshToolInput.cursorX = f[0];
        s_pmeshToolInput.cursorY = f[1];
        return 1;
    }
    if (k == "gui" && n == 2 && (w[1] == "over" || w[1] == "clear"))
    {
        s_pmeshToolInput.overGui = w[1] == "over";
        return 1;
    }
    if ((k == "press" || k == "hold" || k == "release") && n == 2)
    {
        // Sets the state that the next "frame" will see. Nothing is edited by this line itself.
        int32_t* state = PmeshActionState(w[1]);
        if (!state)
            return LineFail(line, "sculpt, grow or shrink");
        *state = k == "press" ? INPUT_STATE_PRESSED : k == "hold" ? INPUT_STATE_HELD : INPUT_STATE_RELEASED;
        return 1;
    }
    if (k == "key" && n == 3 && (w[2] == "on" || w[2] == "off"))
    {
        int32_t vk = 0;
        if (!ToolParseInt(w[1], 0, 255, vk))
            return LineFail(line, "key VK on|off");
        // Points at the flag for one of the four known key codes. The flag stays on until an "off"
        // line. Alt is also read by "stamptool", which does not wait for a frame.
        bool* key = vk == 16 ? &s_pmeshToolInput.shift
                    : vk == 17 ? &s_pmeshToolInput.ctrl
                    : vk == 18 ? &s_pmeshToolInput.alt
                    : vk == 68 ? &s_pmeshToolInput.dKey
                               : nullptr;
        if (!key)
            return LineFail(line, "keys: 16 Shift, 17 Ctrl, 18 Alt, 68 D");
        *key = w[2] == "on";
        return 1;
    }
    if (k == "frame" && n == 1)
    {
        // Taken before the input is applied, because the states move on at the end of this branch.
        // The radius is printed only in the frame where grow or shrink is first pressed, not while
        // it is held.
        const bool sized = s_pmeshToolInput.grow == INPUT_STATE_PRESSED || s_pmeshToolInput.shrink == INPUT_STATE_PRESSED;
        const bool stepped = mesh.ApplyToolInput(s_pmeshToolInput);
        if (sized)
            std::printf("radius %s\n", G(mesh.brushRadius).c_str());
        std::printf("frame %s pick %d\n", stepped ? "step" : "idle", mesh.lastPick.block);
        // A press is held and a release is up in the next frame.
        for (int32_t* state : {&s_pmeshToolInput.sculpt, &s_pmeshToolInput.grow, &s_pmeshToolInput.shrink})
            *state = *state == INPUT_STATE_PRESSED ? INPUT_STATE_HELD
                     : *state == INPUT_STATE_RELEASED ? INPUT_STATE_UP
                                                      : *state;
        return 1;
    }
    if (k == "shot" && n == 5)
    {
        uint32_t width = 0, height = 0;
        Vector3 eye, target;
        // Splits the size at its x: "640x480" gives 640 and 480. These numbers do not set the size
        // of the picture. They are what the screen is checked against below.
        const size_t x = w[2].find('x');
        if (x == std::string::npos || !ParseU(w[2].substr(0, x), width) || !ParseU(w[2].substr(x + 1), height) ||
            !ParseXyz(w[3], eye) || !ParseXyz(w[4], target))
            return LineFail(line, "shot FILE.png WxH EX,EY,EZ TX,TY,TZ");
        // Without a drawing service the device stays null, and the line fails before anything is
        // drawn.
        IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
        if (!device || !g_geometry)
            return LineFail(line, "shot needs a drawing service: --backend gl");
        // The camera is placed first so that the passes below draw from it, with +Y as up.
        g_graphics->SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
        // The geometry runs between two passes of the drawing service, and the back buffer is read
        // after them. Another order would not read this view back as a finished picture.
        g_graphics->Process(1);
        g_geometry->Process(4);
        g_graphics->Process(2);
        PngImage picture;
        if (!ReadBackBuffer(device, picture))
            return LineFail(line, "the picture cannot be read back");
        // A screen of another size fails the line instead of being scaled, and the message names
        // the settings that give the wanted size.
        if (picture.width != width || picture.height != height)
        {
            ToolFail("line %d: the screen is %ux%u: run with --set gScreenSizeX=%u --set gScreenSizeY=%u", line,
                     unsigned(picture.width), unsigned(picture.height), width, height);
            return 0;
        }
        // A relative file name is placed under s_pmeshRunBase, which RunPmeshLine sets before it
        // calls this function.
        if (!WriteToolPng(TerrainPath(s_pmeshRunBase, w[1]), picture))
            return 0;
        std::printf("shot %ux%u\n", width, height);
        return 1;
    }
    if (k == "outline" && n == 1)
    {
        // The outline's entries are counted in pairs: 10 entries print as 5.
        std::printf("outline %zu\n", mesh.brushOutline.size() / 2);
        return 1;
    }
    if (k == "stitch" && n == 1)
    {
        mesh.StitchAllSeams();
        return 1;
    }
    if (k == "steep" && n == 2)
    {
        if (!reals(1, 1))
            return LineFail(line, "steep THRESHOLD");
        mesh.ClassifySteepCells(f[0]);
        return 1;
    }
    // Tells RunPmeshLine to go on to the next group of lines.
    return -1;
}

// Prints a byte map row by row.
void PrintByteRows(const uint8_t* bytes, size_t count, uint32_t rowLength)
{
    // rowLength must not be zero, or the loop would not advance. Both callers see to that. The
    // last row may be short: 7 bytes with a row length of 3 print as 3, 3 and 1.
    for (size_t i = 0; i < count; i += rowLength)
    {
        std::string row;
        for (size_t k = i; k < i + rowLength && k < count; ++k)
            row += (k == i ? "" : " ") + std::to_string(bytes[k]);
        std::printf("%s\n", row.c_str());
    }
}

// Stamps, lightmaps, imports, regrid, water and the grid queries; -1 when
// the line is none of them.
int RunPmeshStampLine(ZPProgressiveMesh& mesh, const std::string& base, const Words& w, int line)
{
    const std::string& k = w[0];
    const size_t n = w.size();
    uint32_t a = 0, b = 0, c = 0;
    float f[5];
    // Same reader as in RunPmeshToolLine, here with only five places in f.
    auto reals = [&](size_t from, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!ToolParseFloat(w[from + i], f[i]))
                return false;
        return true;
    };
    if (k == "stamptool" && n == 3)
    {
        if (!reals(1, 2))
            return LineFail(line, "stamptool X Z");
        // The Alt state set by a "key 18" line is passed along with the position.
        mesh.ApplyStampTool(f[0], f[1], s_pmeshToolInput.alt);
        return 1;
    }
    if (k == "stampcells" && n == 2)
    {
        if (!ParseU(w[1], a) || a >= mesh.stamps.size())
            return LineFail(line, "no such stamp");
        const Stamp& stamp = *mesh.stamps[a];
        // Stamp cells along X: two blocks of 8 cells with a stamp block size of 4 give 16 / 4 = 4.
        // A zero block size gives 0, and then only the heading is printed.
        const uint32_t cellsX = stamp.blockSize ? mesh.blocksX * mesh.blockCellsX / stamp.blockSize : 0;
        std::printf("stampcells %u\n", a);
        if (cellsX)
            PrintByteRows(stamp.cellMap.data(), stamp.cellMap.size(), cellsX);
        return 1;
    }
    if (k == "nodelayer" && n == 2)
    {
        // Step 0 is refused because the row length below divides by it.
        NodeLayer* layer = ParseU(w[1], a) ? mesh.FindNodeLayer(a) : nullptr;
        if (!layer || a == 0)
            return LineFail(line, "no such node layer");
        std::printf("nodelayer %u\n", a);
        // A row has one node more than it has steps: 16 cells at step 4 give 16 / 4 + 1 = 5 nodes.
        PrintByteRows(layer->map.data(), layer->map.size(), mesh.blocksX * mesh.blockCellsX / a + 1);
        return 1;
    }
    if (k == "lightmap" && n >= 2)
    {
        const std::string& op = w[1];
        // An operation that fails is answered with "lightmap fail" and the script goes on. Only an
        // unknown or badly formed operation fails the line.
        bool ok = false;
        if (op == "size" && n == 3 && ParseU(w[2], a) && a > 0 && a <= 256)
        {
            // The size is kept in the terrain as well, because "lightmap alloc" takes it from
            // there.
            mesh.lightmapSize = int32_t(a);
            mesh.CreateLightmapTextures(int32_t(a));
            ok = true;
        }
        else if (op == "alloc" && n == 2)
            ok = mesh.AllocLightmapBuffers(mesh.lightmapSize);
        else if (op == "fill" && n == 3 && ParseHex32(w[2], a))
        {
            mesh.FillLightmapBuffers(a);
            ok = true;
        }
        else if (op == "upload" && n == 2)
        {
            // A terrain without blocks counts as a failure. In the loop the upload stands before
            // ok, so the remaining blocks are still uploaded after one has failed.
            ok = !mesh.blocks.empty();
            for (auto& block : mesh.blocks)
                ok = block->UploadLightmap() && ok;
        }
        else if (op == "bake" && n == 2)
        {
            mesh.BakeLayerBlends();
            ok = true;
        }
        else if (op == "write" && n == 3)
            ok = mesh.WriteLightmapBufferFile(TerrainPath(base, Unquote(w[2])).c_str());
        else if (op == "read" && n == 3)
            ok = mesh.ReadLightmapBufferFile(TerrainPath(base, Unquote(w[2])).c_str());
        else if (op == "save" && n == 3)
        {
            // The names are emptied first, so that a name found after the save shows that this
            // save wrote the block. One saved block is enough for "ok".
            for (auto& block : mesh.blocks)
                block->lightmapName = "";
            mesh.SaveLightmapTextures(Unquote(w[2]).c_str());
            for (auto& block : mesh.blocks)
                if (!block->lightmapName.IsEmpty())
                {
                    std::printf("saved %s\n", block->lightmapName.GetText());
                    ok = true;
                }
        }
        else if (op == "multi" && n == 3)
            ok = mesh.SetMultiLightmap(Unquote(w[2]).c_str());
        else
            return LineFail(line, "lightmap size N|alloc|fill 0xAARRGGBB|upload|bake|write F|read F|save N|multi F");
        std::printf("lightmap %s\n", ok ? "ok" : "fail");
        return 1;
    }
    if (k == "texel" && n == 4)
    {
        ZPPmsBlock* block = BlockArg(mesh, w[1]);
        // The pixel array is tested on its own, since a block may have a size but no pixels in
        // memory.
        if (!block || !ParseU(w[2], a) || !ParseU(w[3], b) || a >= block->lightmapWidth ||
            b >= block->lightmapHeight || block->lightmapPixels.empty())
            return LineFail(line, "no such texel");
        // Pixels are stored row after row: with a width of 64, the texel 3, 2 is at 2 * 64 + 3 =
        // 131.
        std::printf("texel %s %u %u %08X\n", w[1].c_str(), a, b,
                    block->lightmapPixels[size_t(b) * block->lightmapWidth + a]);
        return 1;
    }
    if (k == "raw16" && n == 4)
    {
        std::vector<uint16_t> values;
        // A bad number and an unreadable file both answer "raw16 fail" without stopping the
        // script.
        if (!ParseU(w[2], a) || !ParseU(w[3], b) ||
            !ZPProgressiveMesh::LoadRaw16Heightmap(TerrainPath(base, Unquote(w[1])).c_str(), values, a, b))
        {
            std::printf("raw16 fail\n");
            return 1;
        }
        // Shows the two sizes and at most the first 16 values, enough to check the reading without
        // printing a whole map.
        std::string text = "raw16 " + std::to_string(a) + " " + std::to_string(b);
        for (size_t i = 0; i < values.size() && i < 16; ++i)
            text += " " + std::to_string(values[i]);
        std::printf("%s\n", text.c_str());
        return 1;
    }
    if (k == "stampsize" && n == 3)
    {
        if (!ParseU(w[1], a) || !ParseU(w[2], b) || a == 0 || b == 0 || a > 8192 || b > 8192)
            return LineFail(line, "stampsize W H");
        // Sets the size that "importraw" passes to the height reader, so this line belongs before
        // it.
        mesh.stampImageWidth = a;
        mesh.stampImageHeight = b;
        return 1;
    }
    if ((k == "importraw" || k == "importimage") && n == 3)
    {
        if (!reals(2, 1))
            return LineFail(line, "FILE SCALE");
        const std::string file = TerrainPath(base, Unquote(w[1]));
        bool ok = false;
        // The heights are imported only when the file was read, as the && stops at the first
        // failure. The samples go into the terrain's own stamp image and stay there.
        if (k == "importraw")
            ok = ZPProgressiveMesh::LoadRaw16Heightmap(file.c_str(), mesh.stampImage, mesh.stampImageWidth,
                                                       mesh.stampImageHeight) &&
                 mesh.ImportHeights(nullptr, f[0], 1, nullptr);
        else
        {
            // ImportImageHeights takes no scale argument, so the scale is set in the terrain
            // beforehand. It keeps this value after the import.
            mesh.heightScale = f[0];
            ok = mesh.ImportImageHeights(file.c_str());
        }
        std::printf("%s %s\n", k.c_str(), ok ? "ok" : "fail");
        return 1;
    }
    if (k == "colourmap" && n == 2)
    {
        const bool ok = mesh.ImportColourMap(TerrainPath(base, Unquote(w[1])).c_str());
        std::printf("colourmap %s\n", ok ? "ok" : "fail");
        return 1;
    }
    if (k == "regrid" && n == 6)
    {
        uint32_t d = 0;
        if (!ParseU(w[1], a) || !ParseU(w[2], b) || !ParseU(w[3], c) || !ParseU(w[4], d) || !reals(5, 1))
            return LineFail(line, "regrid BX BZ CX CZ SIZE");
        mesh.Regrid(a, b, c, d, f[0]);
        return 1;
    }
    if (k == "water" && n == 1)
    {
        // One word makes the water now. The listing line "water 0|1" has two words and only sets
        // the createWater switch.
        std::printf("water %s\n", mesh.CreateWater() ? "ok" : "fail");
        return 1;
    }
    if (k == "gridsize" && n == 1)
    {
        mesh.GetGridSize(a, b, nullptr);
        std::printf("gridsize %u %u\n", a, b);
        return 1;
    }
    if (k == "cellinfo" && n == 2)
    {
        // Printed only after GetCellInfoAt has succeeded, so the struct's starting values are not
        // shown.
        PmsCellReadout info;
        if (!ParseU(w[1], a) || !mesh.GetCellInfoAt(a, info))
            return LineFail(line, "no such cell");
        std::printf("cellinfo masked %u centre %s %s %s paint %u\n", info.masked, G(info.centre.x).c_str(),
                    G(info.centre.y).c_str(), G(info.centre.z).c_str(), info.paint);
        return 1;
    }
    // The answer is 1 or 0 and not -1, so a bad "panel" line counts as failed and is not offered
    // to another kind.
    if (k == "panel" && n >= 2)
        return RunPmeshPanelLine(mesh, w, line) ? 1 : 0;
    return -1;
}

int RunPmeshLine(TerrainRunState& state, const Words& w, int line)
{
    // "new", "load" and "save" come first because they work without a current terrain. The lines
    // after them need one.
    const std::string& k = w[0];
    const size_t n = w.size();
    if (k == "new" && n >= 2 && w[1] == "pmesh")
    {
        ZPProgressiveMesh* mesh = NewPmesh(*state.scene, "terrain");
        if (!mesh)
            return LineFail(line, "no sculpted terrain could be made");
        // Seven words are "new pmesh" and the five grid values. With two words the terrain stays
        // as the scene made it, and another count is an error.
        if (n == 7)
        {
            uint32_t v[4];
            float size = 0.0f;
            for (int i = 0; i < 4; ++i)
                if (!ParseU(w[size_t(i) + 2], v[i]) || v[i] == 0 || v[i] > 256)
                    return LineFail(line, "bad grid");
            // Written as !(size > 0) so that a NaN is refused along with zero and negative sizes.
            if (!ToolParseFloat(w[6], size) || !(size > 0.0f) || !mesh->InitGrid(v[0], v[1], v[2], v[3], size))
                return LineFail(line, "bad grid");
            mesh->SetLevel(0, false, true);
        }
        else if (n != 2)
            return LineFail(line, "new pmesh [BX BZ CX CZ SIZE]");
        // Set only after the grid has been accepted, so a failed "new" leaves the earlier terrain
        // as the one the lines work on.
        state.object = mesh;
        return 1;
    }
    if (k == "load" && n == 2)
    {
        // TerrainLoadScene has already given its message, so a plain 0 is returned and not a
        // second one.
        if (!TerrainLoadScene(*state.scene, TerrainPath(state.base, w[1])))
            return 0;
        // May become null when the scene holds no such terrain. Later lines then ask for a terrain
        // first instead of working on the previous one.
        state.object = TerrainFindObject(*state.scene, "ZPProgressiveMesh");
        return state.object ? 1 : LineFail(line, "the scene holds no sculpted terrain");
    }
    if (k == "save" && n == 2)
        return TerrainSaveScene(*state.scene, TerrainPath(state.base, w[1])) ? 1 : 0;
    // Null both when there is no object yet and when the current one is a terrain of another
    // class.
    auto* mesh = dynamic_cast<ZPProgressiveMesh*>(state.object);
    if (!mesh)
    {
        // The verbs that get a clear message when no terrain is there. Other words return -1. A
        // new verb handled below belongs in this list too, or without a terrain it is reported as
        // not being a line of this kind.
        static const char* const kOwn[] = {"grid", "block", "tri", "vertex", "raise", "paint", "stamplayer",
                                           "effective", "addlevel", "removelevel", "setlevel", "propagate", "ray",
                                           "pickcell", "textures", "addtexture", "macro", "macros", "texsets",
                                           "stamp", "stamps", "batches", "quad", "rebuild", "sculpt",
                                           "painttex", "paintmask", "brush", "record", "play", "deletemacro",
                                           "trace", "stitch", "steep", "tool", "radius", "strength",
                                           "cursor", "gui", "press", "hold", "release", "key", "frame",
                                           "outline", "shot", "stamptool", "stampcells", "nodelayer",
                                           "lightmap", "texel", "raw16", "stampsize", "importraw",
                                           "importimage", "colourmap", "regrid", "water", "gridsize",
                                           "cellinfo", "panel"};
        for (const char* own : kOwn)
            if (k == own)
                return LineFail(line, "no sculpted terrain: new pmesh or load first");
        return -1;
    }
    uint32_t a = 0, b = 0;
    // Stands in for the macro that ApplyListingLine wants. The "paint" and "stamplayer" lines sent
    // there do not touch it.
    Macro* noMacro = nullptr;
    if (k == "grid" && n == 1)
    {
        // The printed box is its lowest and highest corner: a centre of 0 with an extent of 80
        // gives -80 and 80.
        const OrientedBox& box = mesh->bounds;
        const Vector3 lo = box.worldCentre - box.worldExtents, hi = box.worldCentre + box.worldExtents;
        std::printf("grid blocks %u %u cells %u %u size %s levels %u current %u box %s %s %s %s %s %s\n",
                    mesh->blocksX, mesh->blocksZ, mesh->blockCellsX, mesh->blockCellsZ, G(mesh->cellSize).c_str(),
                    mesh->levelCount, mesh->currentLevel, G(lo.x).c_str(), G(lo.y).c_str(), G(lo.z).c_str(),
                    G(hi.x).c_str(), G(hi.y).c_str(), G(hi.z).c_str());
        return 1;
    }
    if (k == "block" && n == 2)
    {
        // The counts come from the collision mesh, so the block needs an active level.
        ZPPmsBlock* block = BlockArg(*mesh, w[1]);
        if (!block || !block->Active())
            return LineFail(line, "no such block");
        std::printf("block %u level %u vertices %u triangles %u\n", block->index, block->activeLevel,
                    block->collision.GetVertexCount(), block->collision.GetTriangleCount());
        return 1;
    }
    if (k == "tri" && n == 3)
    {
        // GetTriangle does the range check and fills t only for a triangle that exists.
        ZPPmsBlock* block = BlockArg(*mesh, w[1]);
        CollisionTriangle t;
        if (!block || !ParseU(w[2], a) || !block->collision.GetTriangle(a, t))
            return LineFail(line, "no such triangle");
        std::printf("tri %u %u %u %u\n", a, t.i0, t.i1, t.i2);
        return 1;
    }
    if ((k == "vertex" || k == "effective") && n == 4)
    {
        // Any level may be asked for, not just the active one.
        ZPPmsBlockSubdivision* level = LevelOf(*mesh, w[1], w[2]);
        if (!level || !ParseU(w[3], a) || a >= level->VertexCount())
            return LineFail(line, "no such vertex");
        // "effective" prints the result of GetEffectivePaint, while "vertex" prints the paint byte
        // stored at the vertex itself.
        if (k == "effective")
        {
            std::printf("effective %u\n", level->GetEffectivePaint(a));
            return 1;
        }
        const Vector3& p = level->positions[a];
        // Normals are shown as stored. After a "raise" they stay as they were until a line such as
        // "setlevel L normals" asks for new ones.
        const Vector3& q = level->normals[a];
        std::printf("vertex %s %s %u pos %s %s %s normal %s %s %s uv %s %s paint %u\n", w[1].c_str(), w[2].c_str(),
                    a, G(p.x).c_str(), G(p.y).c_str(), G(p.z).c_str(), G(q.x).c_str(), G(q.y).c_str(),
                    G(q.z).c_str(), G(level->uvs[a * 2]).c_str(), G(level->uvs[a * 2 + 1]).c_str(), level->paint[a]);
        return 1;
    }
    if (k == "raise" && n == 5)
    {
        ZPPmsBlockSubdivision* level = LevelOf(*mesh, w[1], w[2]);
        float dy = 0.0f;
        if (!level || !ParseU(w[3], a) || a >= level->VertexCount() || !ToolParseFloat(w[4], dy))
            return LineFail(line, "no such vertex or bad height");
        // staleFrom keeps the coarsest edited level, with -1 for none: if it is 2, an edit on
        // level 1 lowers it to 1 and one on level 3 leaves it. An edit on the finest level has
        // nothing below it to mark.
        level->positions[a].y += dy;
        // Neither the block nor the level number needs a new check, since LevelOf has already
        // found a level from the same two words.
        ZPPmsBlock* block = BlockArg(*mesh, w[1]);
        ParseU(w[2], b);
        // Collision follows the active level, so an edit on another level changes neither it nor
        // the bounds.
        if (b == block->activeLevel)
        {
            block->RefreshCollision(b);
            mesh->RecomputeBounds();
        }
        // Finer levels miss this edit until they are propagated.
        if (b + 1 < block->LevelCount() && (block->staleFrom == -1 || int32_t(b) < block->staleFrom))
            block->staleFrom = int32_t(b);
        return 1;
    }
    // The words have the layout of the listing line, so the listing reader does the checks and the
    // edit.
    if (k == "paint" && n == 5)
        return ApplyListingLine(*mesh, w, noMacro) ? 1 : LineFail(line, "bad paint");
    if (k == "stamplayer" && n == 6)
        return ApplyListingLine(*mesh, w, noMacro) ? 1
                                                                              : LineFail(line, "bad stamp layer");
    if (k == "addlevel" && n == 1)
        return mesh->AddLevel() ? 1 : LineFail(line, "no level added");
    if (k == "removelevel" && n == 1)
    {
        mesh->RemoveLevel();
        return 1;
    }
    if (k == "setlevel" && n >= 2)
    {
        // The options are read in full before the level is changed, so a misspelt one leaves the
        // terrain as it was. Their order does not matter.
        bool normals = false, refresh = false;
        for (size_t i = 2; i < n; ++i)
        {
            if (w[i] == "normals")
                normals = true;
            else if (w[i] == "refresh")
                refresh = true;
            else
                return LineFail(line, "setlevel L [normals] [refresh]");
        }
        if (!ParseU(w[1], a) || !mesh->SetLevel(a, normals, refresh))
            return LineFail(line, "no such level");
        // The new level may have other heights, so the bounds are taken again.
        mesh->RecomputeBounds();
        return 1;
    }
    if (k == "propagate" && n == 3)
    {
        ZPPmsBlockSubdivision* level = LevelOf(*mesh, w[1], w[2]);
        ZPPmsBlock* block = BlockArg(*mesh, w[1]);
        // Level a is filled from level a - 1, so level 0 has no source. The test for 0 comes
        // before the subtraction, which would wrap. block needs no test because level was found
        // through it.
        if (!level || !ParseU(w[2], a) || a == 0 || !level->PropagateFrom(block->Level(a - 1)))
            return LineFail(line, "nothing to propagate from");
        return 1;
    }
    if (k == "ray" && n == 3)
    {
        Vector3 eye, point;
        if (!ParseXyz(w[1], eye) || !ParseXyz(w[2], point))
            return LineFail(line, "ray EX,EY,EZ PX,PY,PZ");
        // The ray is kept in the terrain for a later "pickcell", which has no arguments of its
        // own.
        mesh->SetCursorRay(eye, point);
        return 1;
    }
    if (k == "pickcell" && n == 1)
    {
        Vector3 hit;
        // A negative result means that no cell was hit, and then the hit point is not printed.
        const int32_t cell = mesh->PickCellIndex(&hit);
        if (cell < 0)
            std::printf("pickcell -1\n");
        else
            std::printf("pickcell %d point %s %s %s\n", cell, G(hit.x).c_str(), G(hit.y).c_str(), G(hit.z).c_str());
        return 1;
    }
    if (k == "textures" && n == 1)
    {
        for (size_t i = 0; i < mesh->textures.size(); ++i)
        {
            const TextureEntry& t = *mesh->textures[i];
            // Replaced by the colour only when the entry has one, so a missing mask can be told
            // from a mask of value 0.
            char mask[16] = "none";
            if (t.hasMaskColour)
                std::snprintf(mask, sizeof mask, "0x%08X", t.maskColour);
            std::printf("texture %zu \"%s\" mask %s lock %d set %d\n", i, t.file.GetText(), mask, t.paintLock ? 1 : 0,
                        t.setIndex);
        }
        return 1;
    }
    if (k == "addtexture" && n == 2)
        return mesh->AddTexture(Unquote(w[1]).c_str()) ? 1 : LineFail(line, "no texture added");
    if (k == "macro" && n >= 2)
        return RunMacroLine(*mesh, w, line);
    if ((k == "macros" || k == "texsets") && (n == 3 || (n == 4 && w[3] == "append")))
    {
        // Files are written beside the script's start, and read as the
        // terrain reads them: engine names in the program folder.
        const std::string file = w[1] == "save" ? TerrainPath(state.base, w[2]) : w[2];
        // A fourth word can only be "append" here, so n == 4 is what tells the readers to add to
        // the lists instead of replacing them.
        bool done = false;
        if (w[1] == "save")
            done = k == "macros" ? mesh->WriteMacrosFile(file.c_str()) : mesh->WriteTextureSetFile(file.c_str());
        else if (w[1] == "load")
            done = k == "macros" ? mesh->ReadMacrosFile(file.c_str(), n == 4)
                                 : mesh->ReadTextureSetFile(file.c_str(), n == 4);
        else
            return LineFail(line, "save or load");
        if (!done)
            return LineFail(line, w[1] == "save" ? "nothing written" : "nothing read");
        // The count is that of the whole list after loading, so with "append" it includes the
        // entries that were there before.
        if (w[1] == "load")
            std::printf("%s %zu\n", k.c_str(), k == "macros" ? mesh->macros.size() : mesh->textures.size());
        return 1;
    }
    // Set before the tool lines run, because "shot" needs the base folder and RunPmeshToolLine is
    // not given it.
    s_pmeshRunBase = state.base;
    // 0 and 1 are final answers and are passed on, so a failed line is not tried again. Only -1
    // lets the next group look at the words.
    if (int rc = RunPmeshToolLine(*mesh, w, line); rc >= 0)
        return rc;
    if (int rc = RunPmeshStampLine(*mesh, state.base, w, line); rc >= 0)
        return rc;
    if (k == "stamp" && n == 3 && w[1] == "load")
    {
        // A stamp file is named as the scene names it: an engine name in
        // the program folder.
        if (!mesh->LoadStampFile(Unquote(w[2]).c_str()))
            return LineFail(line, "stamp file not loaded");
        // The printed current index is the stamp that stamp lines will use from now on, together
        // with the size of the list.
        std::printf("stamps %zu current %d\n", mesh->stamps.size(), mesh->currentStamp);
        return 1;
    }
    if (k == "stamps" && n == 1)
    {
        for (size_t i = 0; i < mesh->stamps.size(); ++i)
        {
            // variants and materials are printed as counts, not by content.
            const Stamp& s = *mesh->stamps[i];
            std::printf("stamp %zu \"%s\" block %u height %s zero %s variants %zu materials %zu deform %d\n", i,
                        s.file.GetText(), s.blockSize, G(s.height).c_str(), G(s.zeroLevel).c_str(), s.variants.size(),
                        s.materials.size(), s.deformMode);
        }
        return 1;
    }
    return -1;
}

} // namespace

// The values follow the member order of TerrainKind: name, build, dump, run. A const at namespace
// scope is private to its file by default. The extern declaration in zptool_terrain.h is what lets
// the kind table refer to it, so that include must stay.
const TerrainKind kPmeshTerrainKind = {"pmesh", &BuildPmesh, &DumpPmesh, &RunPmeshLine};
