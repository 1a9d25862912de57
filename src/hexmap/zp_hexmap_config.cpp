/*
 * Turns the text of the hex map's settings into a ZPHexmapConfig and answers lookups by name for
 * land kinds, races, times of day and object types. Both entry points empty the groups and object
 * types, register the keywords, and hand the parser to ReadEntries, which picks a reader by the
 * entry's keyword. The readers share that one parser, so each must leave it just after what it has
 * used, putting back a token it only looked at. Land names are resolved through one constant
 * table, whose row numbers also index the paint sets, the models of an object type and the first
 * grass layers.
 */
#include "hexmap/zp_hexmap_config.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// The row number is itself a key: paint sets and models are indexed by it, and the first eight
// rows by land layer, so rows must not be reordered. The last two are further names: "neutrals"
// repeats the leading numbers of "neutral", and "demons" those of "legions".
const HexLandKind kLandKinds[HEX_LAND_KIND_COUNT] = {
    {"neutral", 0, 0, 1, 0, 0u, 0xFFFFFFFFu},
    {"empire", 1, 1, 1, 0, 0u, 0xFFFFFFFFu},
    {"legions", 2, 3, 1, 0, 0u, 0xFFFFFFFFu},
    {"elves", 3, 2, 1, 0, 0u, 0xFFFFFFFFu},
    {"undead", 4, 5, 1, 0, 0u, 0xFFFFFFFFu},
    {"dwarves", 5, 4, 1, 0, 0u, 0xFFFFFFFFu},
    {"river", 6, 0, 0, 1, 0xFFFFFFFEu, ~(1u << 7)},
    {"sea", 7, 0, 0, 1, 0xFFFFFFFEu, ~(1u << 6)},
    {"neutrals", 0, 0, 0, 0, 0u, 0u},
    {"demons", 2, 3, 0, 0, 0u, 0u},
};
// The rows that are land layers.
constexpr int32_t kLandLayerCount = 8;

// The format must take a string and then an integer, in that order. Without a kernel the message
// is dropped.
void ReportError(const char* format, const char* file, int32_t line)
{
    if (g_kernel)
        g_kernel->Error(format, file, line);
}

// These ids share switches with the parser's own tokens such as BLOCK_IN, so they must stay
// distinct from them.
enum : int32_t
{
    KW_PAINTSET = 50,
    KW_HEXGROUP,
    KW_HEXMAP_OBJECT,
    KW_TILE,
    KW_BATTLE_PARAM,
    KW_BORDER_MODE0_TEXTURE,
    KW_BORDER_MODE1_TEXTURE,
    KW_BORDER_MODE1_MASK,
    KW_LOCKPAINTSET,
    KW_ALLOW_LAND_TRANSFER,
    KW_LOCK_PS_BY_OBJECT_NODE,
    KW_REFERENCE_OBJECT,
    KW_OBJECT_REF,
    KW_PROFILE,
    KW_KEEP_LAND_NODES,
    KW_NO_GRASS_OBSTACLES,
    KW_PASS,
    KW_CONTAINER,
    KW_ROADTILES,
    KW_CLIFFTILES,
    KW_WATER,
    KW_BRIDGE,
    KW_UNDERGROUND,
    KW_DRAW_WATER,
    KW_MOORAGE,
    KW_TREE,
    KW_NOHIDE,
    KW_PAINTSETTILES,
    KW_PAINTSETBUMP,
    KW_TAGS,
    KW_PAINTSET_SHADER_AM,
    KW_PAINTSETFX,
    KW_SOUND_MORNING,
    KW_SOUND_AFTERNOON,
    KW_SOUND_EVENING,
    KW_SOUND_NIGHT,
    KW_PAINTSET_MESH,
    KW_PAINTSET_TEXTURE,
    KW_ARENAZONE,
    KW_ARENAZONE_REF,
    KW_ARENAZONE_RATIO,
    KW_ARENAZONEGROUPRATIO,
    KW_ARENAZONEGROUPRATIO_PN,
    KW_ARENA_TERRAINTYPE_POWERNODE,
    KW_ARENA_POWERNODE_BONUS_LIMIT,
    KW_ARENA_MAXPOWERNODELIMITRATIO,
    KW_ARENAZONE_RATIO_PN,
    KW_NO_CROSSTEST_WITH,
    KW_NO_MAP_EDITOR,
    KW_HEXGRASS,
    KW_GRASS_TEXTURE,
    KW_GRASS_TEXTURE_EXTENSION,
    KW_GRASS_SIZE,
    KW_GRASS_DIV,
    KW_GRASS_DENSITY,
    KW_GRASS_SPRITE,
    KW_INVISIBLE,
};

// "type" and "tags" give the same id, so either word fills the tags of an object type. Words such
// as "size", "div" and "texture" are registered for the whole text, not just for grass blocks.
void RegisterKeywords(ZP_PARSER& p)
{
    static const struct
    {
        int32_t id;
        const char* word;
        const char* token;
    } kWords[] = {
        {KW_PAINTSET, "paintset", "HEXMAP_PAINTSET"},
        {KW_HEXGROUP, "hexgroup", "HEXGROUP"},
        {KW_HEXMAP_OBJECT, "hexmap_object", "HEXMAP_OBJECT"},
        {KW_TILE, "tile", "HEXTILE"},
        {KW_BATTLE_PARAM, "battle_param", "BATTLE_PARAM"},
        {KW_BORDER_MODE0_TEXTURE, "border_mode0_texture", "BORDER_MODE0_TEXTURE"},
        {KW_BORDER_MODE1_TEXTURE, "border_mode1_texture", "BORDER_MODE1_TEXTURE"},
        {KW_BORDER_MODE1_MASK, "border_mode1_mask", "BORDER_MODE1_MASK"},
        {KW_LOCKPAINTSET, "lockpaintset", "LOCKPAINTSET"},
        {KW_ALLOW_LAND_TRANSFER, "allow_land_transfer", "ALLOW_LAND_TRANSFER"},
        {KW_LOCK_PS_BY_OBJECT_NODE, "lock_ps_by_object_node", "LOCK_PS_BY_OBJECT_NODE"},
        {KW_REFERENCE_OBJECT, "reference_object", "REFERENCE_OBJECT"},
        {KW_OBJECT_REF, "object_ref", "OBJECT_REF"},
        {KW_PROFILE, "profile", "PROFILE"},
        {KW_KEEP_LAND_NODES, "keep_land_nodes", "KEEP_LAND_NODES"},
        {KW_NO_GRASS_OBSTACLES, "no_grass_obstacles", "NO_GRASS_OBSTACLES"},
        {KW_PASS, "pass", "DONT_BLOCK_PATH"},
        {KW_CONTAINER, "container", "CONTAINER"},
        {KW_ROADTILES, "roadtiles", "ROADTILES"},
        {KW_CLIFFTILES, "clifftiles", "CLIFFTILES"},
        {KW_WATER, "water", "WATER"},
        {KW_BRIDGE, "bridge", "BRIDGE"},
        {KW_UNDERGROUND, "underground", "UNDERGROUND"},
        {KW_DRAW_WATER, "draw_water", "DRAW_WATER"},
        {KW_MOORAGE, "moorage", "HEXMAP_MOORAGE"},
        {KW_TREE, "tree", "TREE"},
        {KW_NOHIDE, "nohide", "DONT_HIDE"},
        {KW_PAINTSETTILES, "paintsettiles", "HEXMAP_PAINTSETTILES"},
        {KW_PAINTSETBUMP, "paintsetbump", "HEXMAP_PAINTSETBUMP"},
        {KW_TAGS, "type", "HEXMAP_TAGS"},
        {KW_TAGS, "tags", "HEXMAP_TAGS"},
        {KW_PAINTSET_SHADER_AM, "paintset_shader_am", "HEXMAP_PAINTSET_SHADER_AM"},
        {KW_PAINTSETFX, "paintsetfx", "HEXMAP_PAINTSETFX"},
        {KW_SOUND_MORNING, "paintset_ambient_sound_morning", "HEXMAP_PAINTSET_AMBIENT_SOUND_MORNING"},
        {KW_SOUND_AFTERNOON, "paintset_ambient_sound_afternoon", "HEXMAP_PAINTSET_AMBIENT_SOUND_AFTERNOON"},
        {KW_SOUND_EVENING, "paintset_ambient_sound_evening", "HEXMAP_PAINTSET_AMBIENT_SOUND_EVENING"},
        {KW_SOUND_NIGHT, "paintset_ambient_sound_night", "HEXMAP_PAINTSET_AMBIENT_SOUND_NIGHT"},
        {KW_PAINTSET_MESH, "paintset_mesh", "HEXMAP_PAINTSET_MESH"},
        {KW_PAINTSET_TEXTURE, "paintset_texture", "HEXMAP_PAINTSET_TEXTURE"},
        {KW_ARENAZONE, "arenazone", "HEXMAP_ARENAZONE"},
        {KW_ARENAZONE_REF, "arenazone_ref", "ARENAZONE_REF"},
        {KW_ARENAZONE_RATIO, "arenazone_ratio", "ARENAZONE_RATIO"},
        {KW_ARENAZONEGROUPRATIO, "arenazonegroupratio", "HEXMAP_ARENAZONEGROUPRATIO"},
        {KW_ARENAZONEGROUPRATIO_PN, "arenazonegroupratio_pn", "HEXMAP_ARENAZONEGROUPRATIO_PN"},
        {KW_ARENA_TERRAINTYPE_POWERNODE, "arena_terraintype_powernode", "ARENA_TERRAINTYPE_POWERNODE"},
        {KW_ARENA_POWERNODE_BONUS_LIMIT, "arena_powernode_bonus_limit", "ARENA_POWERNODEBONUSLIMIT"},
        {KW_ARENA_MAXPOWERNODELIMITRATIO, "arena_maxpowernodelimitratio", "ARENA_MAXPOWERNODELIMITRATIO"},
        {KW_ARENAZONE_RATIO_PN, "arenazone_ratio_pn", "ARENAZONE_RATIO_PN"},
        {KW_NO_CROSSTEST_WITH, "no_crosstest_with", "NO_CROSSTEST_WITH"},
        {KW_NO_MAP_EDITOR, "no_map_editor", "NO_MAP_EDITOR"},
        {KW_HEXGRASS, "hexgrass", "HEXGRASS"},
        {KW_GRASS_TEXTURE, "texture", "HEXMAP_GRASS_TEXTURE"},
        {KW_GRASS_TEXTURE_EXTENSION, "texture_extension", "HEXMAP_GRASS_TEXTURE_EXTENSION"},
        {KW_GRASS_SIZE, "size", "HEXMAP_GRASS_SIZE"},
        {KW_GRASS_DIV, "div", "HEXMAP_GRASS_DIV"},
        {KW_GRASS_DENSITY, "density", "HEXMAP_GRASS_DENSITY"},
        {KW_GRASS_SPRITE, "sprite", "HEXMAP_GRASS_SPRITE"},
        {KW_INVISIBLE, "invisible", "INVISIBLE"},
    };
    for (const auto& w : kWords)
        p.AddKeyword(w.id, w.word, w.token);
}

// Tested by each block loop besides the closing brace, so that a block left open at the end of the
// text still ends the loop.
bool AtEnd(int32_t id)
{
    return id == TOKEN_END || id == END_OF_DATA;
}

// Takes the next token whatever its kind, so a caller has to step over a separator itself before
// asking for the text behind it.
CString NextText(ZP_PARSER& p)
{
    p.GetToken();
    return CString(p.GetTokenText());
}

// Starts after the opening brace and ends at the first closing one, without counting nested
// blocks. Unlike the group and object readers, it reports words it does not know.
void ReadPaintSet(ZP_PARSER& p, ZPHexPaintSet& set)
{
    for (int32_t id = p.GetToken(); !AtEnd(id) && id != BLOCK_OUT; id = p.GetToken())
    {
        switch (id)
        {
        case KW_PAINTSET_TEXTURE: set.texture = NextText(p); break;
        case KW_PAINTSETTILES: set.tilesTexture = NextText(p); break;
        case KW_PAINTSETBUMP: set.bumpTexture = NextText(p); break;
        case KW_PAINTSET_SHADER_AM: set.shaderFlag = 1; break;
        case KW_PAINTSET_MESH:
            set.meshes.AddNew().name = NextText(p);
            set.hasMeshes = 1;
            break;
        case KW_PAINTSETFX: set.effectScene = NextText(p); break;
        case KW_SOUND_MORNING: set.ambientSounds[0] = NextText(p); break;
        case KW_SOUND_AFTERNOON: set.ambientSounds[1] = NextText(p); break;
        case KW_SOUND_EVENING: set.ambientSounds[2] = NextText(p); break;
        case KW_SOUND_NIGHT: set.ambientSounds[3] = NextText(p); break;
        // Accepted without effect; the case keeps the word from being reported as unrecognized.
        case KW_WATER: break;
        default: p.ErrorUnrecognizedToken(); break;
        }
    }
}

void ReadHexGroup(ZP_PARSER& p, ZPHexGroup& group)
{
    for (int32_t id = p.GetToken(); !AtEnd(id) && id != BLOCK_OUT; id = p.GetToken())
    {
        if (id == KW_TILE)
        {
            ZPHexGroupTile& tile = group.tiles.AddNew();
            tile.a = p.GetInt();
            // Steps over the separator between the two numbers: "tile 3, 5" gives a = 3 and b = 5.
            p.GetToken();
            tile.b = p.GetInt();
        }
        else if (id == KW_ROADTILES)
            group.flags |= 1;
    }
}

// Clears the mesh entry along with the name, so that a mesh belonging to an earlier model is not
// kept under the new one. The kind must be below HEX_PAINT_SET_COUNT; the callers see to that.
void SetTypeModel(ZPHexObjectType& type, uint32_t kind, const CString& model)
{
    type.models[kind] = model;
    type.meshes[kind] = ZPHexTypeMesh();
}

void ReadObjectBlock(ZP_PARSER& p, ZPHexObjectType& type)
{
    // Words that stand alone and just set a bit. Nothing in the block clears a bit again, so
    // repeating a word changes nothing.
    static const struct
    {
        int32_t id;
        uint32_t bit;
    } kFlags[] = {
        {KW_ALLOW_LAND_TRANSFER, HEXOBJ_ALLOW_LAND_TRANSFER}, {KW_LOCK_PS_BY_OBJECT_NODE, HEXOBJ_LOCK_PS_BY_OBJECT_NODE},
        {KW_KEEP_LAND_NODES, HEXOBJ_KEEP_LAND_NODES},         {KW_PASS, HEXOBJ_PASS},
        {KW_CONTAINER, HEXOBJ_CONTAINER},                     {KW_WATER, HEXOBJ_WATER},
        {KW_TREE, HEXOBJ_TREE},                               {KW_NOHIDE, HEXOBJ_NOHIDE},
        {KW_INVISIBLE, HEXOBJ_INVISIBLE},                     {KW_MOORAGE, HEXOBJ_MOORAGE},
        {KW_DRAW_WATER, HEXOBJ_DRAW_WATER},                   {KW_UNDERGROUND, HEXOBJ_UNDERGROUND},
        {KW_NO_GRASS_OBSTACLES, HEXOBJ_NO_GRASS_OBSTACLES},   {KW_BRIDGE, HEXOBJ_BRIDGE},
    };
    for (int32_t id = p.GetToken(); !AtEnd(id) && id != BLOCK_OUT; id = p.GetToken())
    {
        bool flag = false;
        for (const auto& f : kFlags)
        {
            if (f.id == id)
            {
                type.flags |= f.bit;
                flag = true;
            }
        }
        if (flag)
            continue;
        switch (id)
        {
        case KW_REFERENCE_OBJECT: type.referenceObject = 1; break;
        case KW_CLIFFTILES: type.severalParts = 1; break;
        case KW_OBJECT_REF: type.objectRefs.Add(NextText(p)); break;
        case KW_PROFILE: type.profile = NextText(p); break;
        case KW_TAGS: type.tags = NextText(p); break;
        // Stores the row of the land table, or -1 when no row has that name.
        case KW_LOCKPAINTSET: type.forcedPaintSet = FindLandKindByName(NextText(p).GetText()); break;
        case KW_BATTLE_PARAM: type.battleParams.Add(NextText(p)); break;
        case KW_PAINTSET:
        {
            CString kind = NextText(p);
            p.GetToken();  // the separator
            CString model = NextText(p);
            // Later lines win: "all" followed by a line for one land gives that land its own
            // model, while "all" coming last overwrites the single ones. A name that is not a
            // paint set is passed over in silence.
            if (strcasecmp(kind.GetText(), "all") == 0)
            {
                for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
                    SetTypeModel(type, k, model);
            }
            else
            {
                int32_t k = FindLandKindByName(kind.GetText());
                if (k >= 0 && uint32_t(k) < HEX_PAINT_SET_COUNT)
                    SetTypeModel(type, uint32_t(k), model);
            }
            break;
        }
        case KW_TILE:
        {
            // The count before the add is the index of the new part. Names and meshes grow
            // together, so one index serves both lists and the bit in partPassMask.
            uint32_t part = type.partNames.GetCount();
            type.partNames.Add(NextText(p));
            type.partMeshes.AddNew();
            bool pass = false;
            // "pass" may follow the name directly or after a comma or separator. Any other token
            // belongs to the next entry and is put back.
            int32_t next = p.GetToken();
            if (next == KW_PASS)
                pass = true;
            else if (next == COMMA || next == SEPARATOR)
                pass = p.GetToken() == KW_PASS;
            else
                p.UngetToken();
            // The mask has 32 bits, so the mark is kept for the first 32 parts only. A third tile
            // with "pass" has part = 2 and sets the value 4.
            if (pass && part < 32)
                type.partPassMask |= 1u << part;
            break;
        }
        case KW_ARENAZONE_REF:
        {
            CString ref = NextText(p);
            bool known = false;
            // Names that differ only in case count as the same zone, so each is stored once, in
            // the spelling that came first.
            for (const CString& r : type.arenaZoneRefs)
                known = known || strcasecmp(r.GetText(), ref.GetText()) == 0;
            if (!known)
                type.arenaZoneRefs.Add(ref);
            break;
        }
        case KW_ARENAZONE_RATIO: type.arenaZoneRatio = p.GetInt(); break;
        case KW_ARENAZONE_RATIO_PN: type.arenaZoneRatioPowerNode = p.GetInt(); break;
        default: break;
        }
    }
}

// The first model in land-kind order fills the gaps. If only kinds 2 and 4 are named, 4 keeps its
// own and the rest get the model of 2. A type that names no model at all stays empty.
void FillMissingModels(ZPHexObjectType& type)
{
    for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
    {
        if (type.models[k].IsEmpty())
            continue;
        CString first = type.models[k];
        for (uint32_t j = 0; j < HEX_PAINT_SET_COUNT; ++j)
        {
            if (type.models[j].IsEmpty())
                SetTypeModel(type, j, first);
        }
        return;
    }
}

void ReadRatio(ZP_PARSER& p, CDynamicArray<ZPHexRatio>& list)
{
    ZPHexRatio& r = list.AddNew();
    r.a = p.GetInt();
    p.GetToken();
    r.b = p.GetInt();
}

// Called before the opening brace is read, unlike the other block readers, and therefore counts
// depth itself. Layers are first gathered in the order of the text, then sorted into slots by land
// kind, and last get the values derived from their sprites.
void ReadGrassSet(ZP_PARSER& p, ZPHexGrassSet& set)
{
    const char* file = p.GetFileName().GetText();
    CDynamicArray<ZPHexGrassLayer> read;
    ZPHexGrassLayer* layer = nullptr;
    int32_t depth = 0;  // blocks open inside the set
    for (int32_t id = p.GetToken(); !AtEnd(id); id = p.GetToken())
    {
        if (id == BLOCK_IN)
        {
            ++depth;
            continue;
        }
        if (id == BLOCK_OUT)
        {
            // The first "{" opens the set; a "}" at that depth closes it.
            if (--depth <= 0)
                break;
            continue;
        }
        if (id == KW_PAINTSET)
        {
            // The pointer leads into the list and is set anew with each added layer, so it is not
            // used after the list has grown. Properties met before the first paintset have no
            // layer and are skipped.
            layer = &read.AddNew();
            layer->landKind = NextText(p);
            continue;
        }
        if (!layer)
            continue;
        switch (id)
        {
        case KW_GRASS_TEXTURE: layer->texture = NextText(p); break;
        case KW_GRASS_TEXTURE_EXTENSION: layer->textureExtension = NextText(p); break;
        case KW_GRASS_SIZE:
            layer->sizeX = p.GetFloat();
            p.GetToken();
            layer->sizeY = p.GetFloat();
            break;
        case KW_GRASS_DIV:
            layer->divX = p.GetInt();
            p.GetToken();
            layer->divY = p.GetInt();
            // The limits are only reported; the values stay as they were read. The product is
            // formed in 64 bits because two large ints could overflow: 8 by 8 gives 64 and passes,
            // 16 by 8 gives 128 and is reported.
            if (layer->divX > 256)
                ReportError("%s(%d) DivX > 256", file, p.GetLineNumber());
            if (layer->divY > 256)
                ReportError("%s(%d) DivY > 256", file, p.GetLineNumber());
            if (int64_t(layer->divX) * layer->divY > 64)
                ReportError("%s(%d) DivX * DivY > 64", file, p.GetLineNumber());
            break;
        case KW_GRASS_DENSITY: layer->density = p.GetInt(); break;
        case KW_GRASS_SPRITE:
        {
            ZPHexGrassSprite& s = layer->sprites.AddNew();
            s.column = p.GetInt();
            p.GetToken();
            s.row = p.GetInt();
            // Columns run from 0 to divX - 1, so a sprite is checked against the division read so
            // far and "div" has to come before the sprites of its layer. A value out of range is
            // reported and replaced by 0, and the sprite is kept.
            if (s.column < 0 || s.column >= layer->divX)
            {
                ReportError("%s(%d) Sprite X > DivX", file, p.GetLineNumber());
                s.column = 0;
            }
            if (s.row < 0 || s.row >= layer->divY)
            {
                ReportError("%s(%d) Sprite Y > DivY", file, p.GetLineNumber());
                s.row = 0;
            }
            s.weight = p.GetInt();
            // Width and height are optional. A number or a minus sign means that they follow, and
            // the token goes back so that GetFloat sees the whole value; any other token goes back
            // for the main loop and the sprite keeps its default size.
            int32_t next = p.GetToken();
            if (next == NUMBER || next == FLOAT_NUMBER || next == MINUS)
            {
                p.UngetToken();
                s.width = p.GetFloat();
                p.GetToken();
                s.height = p.GetFloat();
            }
            else
                p.UngetToken();
            break;
        }
        default: break;
        }
    }
    // One slot per paint set in land-kind order, the rest after them.
    CDynamicArray<ZPHexGrassLayer> slots;
    slots.SetSize(HEX_PAINT_SET_COUNT);
    bool taken[HEX_PAINT_SET_COUNT] = {};
    // Each slot gets its land name up front, so a land that the set leaves out still has a layer,
    // without sprites, at its own index.
    for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
        slots[k].landKind = GetLandKind(k).name;
    for (const ZPHexGrassLayer& l : read)
    {
        int32_t k = FindLandKindByName(l.landKind.GetText());
        // The first layer of a land takes the slot. A second one for the same land, or one with an
        // unknown name, goes behind the fixed slots and does not disturb their numbering.
        if (k >= 0 && uint32_t(k) < HEX_PAINT_SET_COUNT && !taken[k])
        {
            slots[uint32_t(k)] = l;
            taken[k] = true;
        }
        else
            slots.Add(l);
    }
    for (ZPHexGrassLayer& l : slots)
    {
        l.totalWeight = 0;
        for (ZPHexGrassSprite& s : l.sprites)
        {
            l.totalWeight = int32_t(uint32_t(l.totalWeight) + uint32_t(s.weight));  // wraps, never overflows
            float across = s.width * l.sizeX;
            // Height over width in world proportions: width 1, height 2 and a layer size of 4 by 3
            // give 6 / 4 = 1.5. A width that is not positive gives 0 instead of a division by
            // zero.
            s.aspect = across > 0.0f ? (s.height * l.sizeY) / across : 0.0f;
        }
    }
    set.layers = std::move(slots);
}

// Runs over the top level of the text. Each case takes its own arguments and block; tokens that no
// case knows are passed over one at a time.
void ReadEntries(ZP_PARSER& p, ZPHexmapConfig& config)
{
    for (int32_t id = p.GetToken(); !AtEnd(id); id = p.GetToken())
    {
        switch (id)
        {
        case KW_PAINTSET:
        {
            CString name = NextText(p);
            int32_t k = FindLandKindByName(name.GetText());
            if (k < 0 || uint32_t(k) >= HEX_PAINT_SET_COUNT)
            {
                p.Error("invalid paintset : '%s'", name.GetText());
                // The block of the rejected set is still to come; its opening brace reaches the
                // BLOCK_IN case below, which skips it whole.
                break;
            }
            // Sets are stored by land kind rather than in reading order, so a second entry for the
            // same land writes into the same set.
            ZPHexPaintSet& set = config.paintSets[k];
            set.landKind = k;
            // Row 5 of the land table is "dwarves", the one land given raised ground here.
            set.raisedGround = k == 5 ? 1 : 0;
            if (p.GetToken() == BLOCK_IN)
                ReadPaintSet(p, set);
            break;
        }
        case KW_HEXGROUP:
        {
            ZPHexGroup& group = config.groups.AddNew();
            group.name = NextText(p);
            if (p.GetToken() == BLOCK_IN)
                ReadHexGroup(p, group);
            break;
        }
        case KW_HEXMAP_OBJECT:
        {
            ZPHexObjectType& type = config.objectTypes.AddNew();
            type.name = NextText(p);
            if (p.GetToken() == BLOCK_IN)
                ReadObjectBlock(p, type);
            else
                p.UngetToken();
            FillMissingModels(type);
            break;
        }
        case KW_BORDER_MODE0_TEXTURE: config.borderTexture = NextText(p); break;
        case KW_BORDER_MODE1_TEXTURE:
        // The argument is read and dropped, so that it is not taken for an entry of its own.
        case KW_BORDER_MODE1_MASK: p.GetToken(); break;
        case KW_ARENAZONE:
        {
            ZPHexArenaZone& zone = config.arena.zones.AddNew();
            zone.name = NextText(p);
            for (int32_t i = 0; i < 4; ++i)
            {
                // Separators stand between the four numbers, not before the first, hence three
                // skips for four values.
                if (i > 0)
                    p.GetToken();
                zone.values[i] = p.GetInt();
            }
            break;
        }
        case KW_ARENAZONEGROUPRATIO: ReadRatio(p, config.arena.groupRatios); break;
        case KW_ARENAZONEGROUPRATIO_PN: ReadRatio(p, config.arena.groupRatiosPowerNode); break;
        case KW_ARENA_MAXPOWERNODELIMITRATIO: ReadRatio(p, config.arena.powerNodeLimitRatios); break;
        case KW_ARENA_POWERNODE_BONUS_LIMIT: config.arena.powerNodeBonusLimit = p.GetInt(); break;
        case KW_ARENA_TERRAINTYPE_POWERNODE:
        {
            CString race = NextText(p);
            p.GetToken();
            CString name = NextText(p);
            int32_t number = HexRaceNumber(race.GetText());
            // An unknown race drops the entry, but only after all its tokens have been read, so
            // the next entry starts in the right place.
            if (number != 0)
            {
                ZPHexPowerNodeType& node = config.arena.powerNodeTypes.AddNew();
                node.race = number;
                node.name = name;
            }
            break;
        }
        case KW_HEXGRASS:
        {
            ZPHexGrassSet& set = config.grassSets.AddNew();
            set.name = NextText(p);
            ReadGrassSet(p, set);
            break;
        }
        case BLOCK_IN:
        {
            // The brace goes back because SkipBlock is to start at it. Skipping the block as a
            // whole keeps the words inside from being read as top-level entries.
            p.UngetToken();
            const char* start = nullptr;
            const char* end = nullptr;
            p.SkipBlock(start, end);
            break;
        }
        default: break;
        }
    }
}

} // namespace

// An index outside the table gives row 0, "neutral", so the reference is valid for any number,
// even a negative one cast to unsigned.
const HexLandKind& GetLandKind(uint32_t index)
{
    return kLandKinds[index < HEX_LAND_KIND_COUNT ? index : 0];
}

// Ignores case and returns the row, not the layer: "demons" gives 9 here, whereas the lookup in
// GameLandKinds gives the same layer as for "legions". Callers that index by paint set must
// therefore check the upper bound as well as -1.
int32_t FindLandKindByName(const char* name)
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < HEX_LAND_KIND_COUNT; ++i)
    {
        if (strcasecmp(kLandKinds[i].name, name) == 0)
            return int32_t(i);
    }
    return -1;
}

namespace GameLandKinds {

// The name need not end in a zero, as its length is passed in. Lengths are compared first, because
// the first 7 letters of "neutrals" would otherwise match "neutral".
int32_t FindLandKindByNameRef(const char* name, int32_t length)
{
    if (!name || length < 0)
        return -1;
    for (const HexLandKind& kind : kLandKinds)
        if (std::strlen(kind.name) == size_t(length) && strncasecmp(kind.name, name, size_t(length)) == 0)
            return kind.layer;
    return -1;
}

int32_t FindLandKindByName(const char* name)
{
    return name ? FindLandKindByNameRef(name, int32_t(std::strlen(name))) : -1;
}

// Uses the layer directly as a row number, which works because the layers are the first rows in
// order. Other numbers give race 0.
int32_t LandLayerToRace(int32_t layer)
{
    return layer >= 0 && layer < kLandLayerCount ? kLandKinds[layer].race : 0;
}

// Searches the layer rows only, leaving out the two further names, and the lowest row wins where
// several share a race. A race that is not found gives 0, which is also the layer of "neutral", so
// the caller cannot tell the two apart.
int32_t RaceToLandLayer(int32_t race)
{
    for (int32_t i = 0; i < kLandLayerCount; ++i)
        if (kLandKinds[i].race == race)
            return kLandKinds[i].layer;
    return 0;
}

} // namespace GameLandKinds

namespace {

// Race numbers are the position in this list plus one, from "elves" = 1 to "dwarves" = 6. They are
// not the rows of the land table, where "elves" is 3.
const char* const kArenaRaceWords[ARENA_RACE_WORD_COUNT] = {"elves",    "empire", "legions",
                                                            "neutrals", "undead", "dwarves"};
const char* const kArenaDaytimeWords[ARENA_DAYTIME_WORD_COUNT] = {"morning", "noon", "evening", "night"};

} // namespace

const char* GetArenaRaceWord(int32_t number)
{
    return number >= 1 && number <= ARENA_RACE_WORD_COUNT ? kArenaRaceWords[number - 1] : nullptr;
}

// Finds a race word anywhere inside the text, in exact lower case. The order of the list decides,
// not the position in the text: "undead_elves" gives 1 for "elves". 0 means that no word was
// found.
int32_t GetRaceNumberFromName(const char* text)
{
    if (!text)
        return 0;
    for (int32_t i = 0; i < ARENA_RACE_WORD_COUNT; ++i)
        if (std::strstr(text, kArenaRaceWords[i]))
            return i + 1;
    return 0;
}

// Returns the word from the table, not a place in the text, so the result outlives the text. As
// the search is for a part of the text, "afternoon" gives "noon".
const char* GetDaytimeFromName(const char* text)
{
    if (!text)
        return nullptr;
    for (const char* word : kArenaDaytimeWords)
        if (std::strstr(text, word))
            return word;
    return nullptr;
}

int32_t HexRaceNumber(const char* text) { return GetRaceNumberFromName(text); }

// Reads from text that the caller owns and does not free it. The earlier groups and object types
// are removed first, so indexes into them no longer hold after the call.
void ReadHexmapIni(ZPHexmapConfig& config, const char* text, int32_t length, const char* fileName)
{
    config.groups.RemoveAll();
    config.objectTypes.RemoveAll();
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text, length, CString(fileName ? fileName : ""));
    ReadEntries(parser, config);
}

// The lists are emptied before the file is opened, so after a failed load the config has no groups
// or object types. A null path counts as a failure and is reported as an empty name.
bool LoadHexmapIni(ZPHexmapConfig& config, const char* path)
{
    config.groups.RemoveAll();
    config.objectTypes.RemoveAll();
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetLineMode(true);
    char* text = nullptr;
    if (!path || !parser.LoadFile(path, &text, true))
    {
        // The loader may have handed over a buffer even though it failed, so it is freed on this
        // path too.
        if (text)
            MemFree(text);
        if (g_kernel)
            g_kernel->Error("can't load file \"%s\"", path ? path : "");
        return false;
    }
    ReadEntries(parser, config);
    // The buffer belongs to this function and is released only once ReadEntries is done with the
    // parser.
    MemFree(text);
    return true;
}

// Compares without regard to case and returns the first match, so of two types with the same name
// the later one is not found. A null or unknown name gives -1.
int32_t FindHexObjectType(const ZPHexmapConfig& config, const char* name)
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < config.objectTypes.GetCount(); ++i)
    {
        if (strcasecmp(config.objectTypes[i].name.GetText(), name) == 0)
            return int32_t(i);
    }
    return -1;
}
