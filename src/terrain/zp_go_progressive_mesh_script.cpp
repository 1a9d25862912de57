// The sculpted terrain's scene block: its keywords, the text it writes and
// how it is read back.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"
#include "zp_pms_bytes.h"

#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>

using namespace pms;

namespace {

struct PmsKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// In registration order.
const PmsKeyword kPmsKeywords[] = {
    {57, "bonesuid", "BONESUID"},
    {58, "coords", "COORDINATES"},
    {56, "uid", "UID"},
    {60, "child", "CHILD"},
    {55, "attr", "GOATTRIBUTE"},
    {54, "dwflags", "DWORDFLAGS"},
    {52, "sector", "SECTOR"},
    {53, "plvl", "PROCESS_LEVEL"},
    {64, "boneslink", "BONESLINK"},
    {PMKEY_INITDATA, "initdata", "INITDATA"},
    {PMKEY_TEXTURE, "texture", "TEXTURE"},
    {PMKEY_TEXTURE_SET, "texset", "TEXTURE_SET"},
    {PMKEY_MACROS, "macros", "MACROS"},
    {PMKEY_AUTO_RELAX_UV, "auto_relax_uv", "AUTO_RELAX_UV"},
    {PMKEY_MASK_COLOR, "mask_color", "MASK_COLOR"},
    {PMKEY_LMTEX, "lmtex", "LMTEX"},
    {PMKEY_CREATE_PROJECTOR, "create_projector", "CREATE_PROJECTOR"},
    {PMKEY_CREATE_WATER, "create_water", "CREATE_WATER"},
    {PMKEY_COLOR_MAP, "color_map", "COLOR_MAP"},
    {PMKEY_STAMP_INDEX_LAYER, "stamp_index_layer", "STAMP_INDEX_LAYER"},
    {PMKEY_MULTILIGHTMAP, "multilightmap", "MULTILIGHTMAP"},
    {PMKEY_LMBUFFERSTORE, "lmbufferstore", "lmbufferstore"},
    {PMKEY_PAINTLOCK, "paintlock", "PAINTLOCK"},
    {PMKEY_STAMP, "stamp", "STAMP"},
    {PMKEY_STAMP_NODE_LAYER, "stamp_node_layer", "STAMP_NODE_LAYER"},
    {PMKEY_STAMPLM, "stamplm", "STAMPLM"},
    {PMKEY_STAMPHEIGHT, "stampheight", "STAMPHEIGHT"},
    {PMKEY_STAMPDEFORMMODE, "stampdeformmode", "STAMPDEFORMMODE"},
    {PMKEY_STAMPTILED, "stamptiled", "STAMPTILED"},
    {PMKEY_NAME, "name", "NAME"},
    {PMKEY_ICON, "icon", "ICON"},
    {PMKEY_STAMPVARIANT, "variant", "STAMPVARIANT"},
    {PMKEY_LIGHTMAP, "lightmap", "LIGHTMAP"},
    {PMKEY_HEIGHTMAP, "heightmap", "HEIGHTMAP"},
    {PMKEY_MTLMASK, "mtlmask", "MTLMASK"},
    {PMKEY_MTLTABLE, "mtltable", "MTLTABLE"},
    {PMKEY_MTLCOLOR, "mtlcolor", "MTLCOLOR"},
    {PMKEY_MTLTRANSPARENTCOLOR, "mtltransparentcolor", "MTLTRANSPARENTCOLOR"},
    {PMKEY_STAMPVMAP, "stampvmap", "STAMPVMAP"},
    {PMKEY_BLOCKSIZE, "blocksize", "BLOCKSIZE"},
    {PMKEY_HEIGHT, "height", "HEIGHT"},
    {PMKEY_ZEROLEVEL, "zerolevel", "ZEROLEVEL"},
    {PMKEY_TEXSETNAME, "texsetname", "TEXSETNAME"},
};

} // namespace

void ZPProgressiveMesh::RegisterKeywords(ZP_PARSER& parser)
{
    for (const PmsKeyword& k : kPmsKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

// ---------------------------------------------------------------------------
// Node layers and stamp cell maps

size_t ZPProgressiveMesh::NodeLayerSize(uint32_t step) const
{
    if (step == 0)
        return 0;
    return size_t(blocksX * blockCellsX / step + 1) * size_t(blocksZ * blockCellsZ / step + 1);
}

size_t ZPProgressiveMesh::StampCellMapSize(uint32_t blockSize) const
{
    if (blockSize == 0)
        return 0;
    return size_t(blocksX * blockCellsX / blockSize) * size_t(blocksZ * blockCellsZ / blockSize);
}

NodeLayer* ZPProgressiveMesh::FindNodeLayer(uint32_t step)
{
    for (auto& layer : nodeLayers)
        if (layer->step == step)
            return layer.get();
    return nullptr;
}

NodeLayer* ZPProgressiveMesh::CreateNodeLayer(uint32_t step)
{
    if (NodeLayer* layer = FindNodeLayer(step))
        return layer;
    auto layer = std::make_unique<NodeLayer>();
    layer->step = step;
    layer->map.assign(NodeLayerSize(step), PMS_NO_STAMP);
    nodeLayers.push_back(std::move(layer));
    return nodeLayers.back().get();
}

NodeLayer* ZPProgressiveMesh::EnsureNodeLayer(uint32_t step)
{
    NodeLayer* layer = CreateNodeLayer(step);
    layer->map.assign(NodeLayerSize(step), PMS_NO_STAMP);
    return layer;
}

// ---------------------------------------------------------------------------
// Writing

void ZPProgressiveMesh::WriteTextureEntry(const TextureEntry& entry, char*& buffer, uint32_t& length)
{
    WriteLine(buffer, length, " texture \"%s\";", entry.file.GetText());
    if (entry.hasMaskColour)
        WriteLine(buffer, length, "mask_color %d;", int32_t(entry.maskColour));
    if (entry.paintLock)
        WriteLine(buffer, length, "paintlock %d;", 1);
    if (!entry.setName.IsEmpty())
        WriteLine(buffer, length, "texsetname \"%s\";", entry.setName.GetText());
}

bool ZPProgressiveMesh::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"ZPProgressiveMesh\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    WriteAttributeLines(buffer, length);
    for (const auto& entry : textures)
        WriteTextureEntry(*entry, buffer, length);
    WriteLine(buffer, length, "auto_relax_uv %d", autoRelaxUv ? 1 : 0);
    if (!lmBufferStore.IsEmpty())
        WriteLine(buffer, length, "lmbufferstore \"%s\";", lmBufferStore.GetText());
    WriteLine(buffer, length, "\tinitdata %d,%d,%d,%d,%f,%d,%d;", int32_t(blocksX), int32_t(blocksZ),
              int32_t(blockCellsX), int32_t(blockCellsZ), double(cellSize), int32_t(levelCount),
              int32_t(currentLevel));
    for (auto& block : blocks)
        block->WriteText(buffer, length);
    for (const auto& macro : macros)
        WriteMacro(*macro, buffer, length);
    if (createProjector)
        WriteLine(buffer, length, "create_projector;");
    if (createWater)
        WriteLine(buffer, length, "create_water;");
    for (const auto& layer : nodeLayers)
    {
        if (layer->map.empty())
            continue;
        WriteLine(buffer, length, "\tstamp_node_layer %d ", int32_t(layer->step));
        WriteLine(buffer, length, "\tstampvmap ");
        AppendRun(*this, layer->map, buffer, length);
    }
    for (const auto& stamp : stamps)
    {
        WriteLine(buffer, length, "\tstamp \"%s\";", stamp->file.GetText());
        WriteLine(buffer, length, "\tstampdeformmode %d;", stamp->deformMode);
    }
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool ZPProgressiveMesh::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                       ZPSceneReader* reader)
{
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
    {
        name = "";
        parser.UngetToken();
    }
    uid = newUid;
    SetSelectedFlag(false, false);
    dwflags |= GOFLAG_VISIBLE;
    AddToScene();
    stamps.clear();
    currentStamp = -1;
    textures.clear();
    textureSets.clear();
    createProjector = 0;
    createWater = 0;
    if (parser.GetToken() == BLOCK_IN)
    {
        if (!ReadBlockBody(parser, links, reader))
            return true; // a child line handed the rest of the block over
    }
    else
        parser.UngetToken();
    SetBlocksShadowed((dwflags & 0x800000u) != 0);
    return true;
}

bool ZPProgressiveMesh::ReadBlockBody(ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links, ZPSceneReader* reader)
{
    int32_t textureIndex = -1;
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        switch (token)
        {
        case GOKEY_SECTOR:
        case GOKEY_PROCESS_LEVEL:
        case GOKEY_DWORDFLAGS:
        case GOKEY_GOATTRIBUTE:
        case GOKEY_UID:
        case GOKEY_COORDINATES: ReadSharedKey(token, parser, links, reader); break;
        case GOKEY_CHILD:
            if (reader)
            {
                reader->ReadSceneObjects(uid, parser, links, 0);
                return false;
            }
            break;
        case PMKEY_TEXTURE:
            ReadTextureEntry(parser);
            ++textureIndex;
            break;
        case PMKEY_MASK_COLOR: {
            const int32_t colour = parser.GetInt();
            if (textureIndex >= 0 && size_t(textureIndex) < textures.size())
            {
                textures[size_t(textureIndex)]->hasMaskColour = 1;
                textures[size_t(textureIndex)]->maskColour = uint32_t(colour);
            }
            break;
        }
        case PMKEY_TEXTURE_SET: ReadTextureSet(parser); break;
        case PMKEY_MACROS: ReadMacro(parser); break;
        case PMKEY_AUTO_RELAX_UV: autoRelaxUv = parser.GetInt() != 0 ? 1 : 0; break;
        case PMKEY_LMBUFFERSTORE: lmBufferStore = parser.GetString(); break;
        case PMKEY_LMTEX: parser.GetString(); break; // the multi-lightmap is loaded when drawing starts
        case PMKEY_CREATE_PROJECTOR: createProjector = 1; break;
        case PMKEY_CREATE_WATER: createWater = 1; break;
        case PMKEY_INITDATA: ReadInitData(parser); break;
        case PMKEY_STAMP: ReadStampLine(parser); break;
        case PMKEY_STAMP_NODE_LAYER: ReadNodeLayer(parser); break;
        default: break;
        }
    }
    return true;
}

void ZPProgressiveMesh::ReadInitData(ZP_PARSER& parser)
{
    int32_t v[4];
    for (int32_t& value : v)
    {
        value = parser.GetInt();
        parser.GetToken();
    }
    const float size = parser.GetFloat();
    parser.GetToken();
    const int32_t levels = parser.GetInt();
    parser.GetToken();
    const int32_t current = parser.GetInt();
    parser.GetToken();
    // A grid the terrain cannot hold is refused whole: the last good grid
    // stays and the block data that follows is skipped as unknown tokens.
    constexpr int32_t kMaxBlocks = 256, kMaxCells = 256, kMaxLevels = 6;
    if (v[0] <= 0 || v[1] <= 0 || v[2] <= 0 || v[3] <= 0 || v[0] > kMaxBlocks || v[1] > kMaxBlocks ||
        v[2] > kMaxCells || v[3] > kMaxCells || int64_t(v[0]) * v[1] > 4096 || !(size > 0.0f) || levels < 1 ||
        levels > kMaxLevels || int64_t(v[0]) * v[1] * (int64_t(v[2]) << (levels - 1)) * (int64_t(v[3]) << (levels - 1)) >
            (int64_t(1) << 22))
    {
        LogError("ERROR: %s, %d", "zp_go_progressive_mesh", __LINE__);
        return;
    }
    InitGrid(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), size);
    for (int32_t k = 1; k < levels; ++k)
        AddLevel();
    for (auto& block : blocks)
        block->ReadText(parser);
    const uint32_t level = current >= 0 && current < levels ? uint32_t(current) : 0;
    // The blocks take their level afresh, so that the collision meshes and
    // normals follow the positions just read.
    for (auto& block : blocks)
        block->activeLevel = 0xFFFFFFFFu;
    SetLevel(level, false, false);
    RelaxUvs();
    SetLevel(level, true, true);
    RecomputeBounds();
}

bool ZPProgressiveMesh::ReadTextureEntry(ZP_PARSER& parser)
{
    if (parser.GetToken() != STRING)
        return false;
    auto entry = std::make_unique<TextureEntry>();
    entry->file = parser.GetTokenText();
    TextureEntry& e = *entry;
    textures.push_back(std::move(entry));
    parser.GetToken(); // its separator
    if (parser.GetToken() == PMKEY_MASK_COLOR)
    {
        e.hasMaskColour = 1;
        e.maskColour = uint32_t(parser.GetInt());
        if (parser.GetToken() != SEPARATOR)
            parser.UngetToken();
    }
    else
        parser.UngetToken();
    if (parser.GetToken() == PMKEY_PAINTLOCK)
    {
        e.paintLock = parser.GetInt() != 0 ? 1 : 0;
        if (parser.GetToken() != SEPARATOR)
            parser.UngetToken();
    }
    else
        parser.UngetToken();
    if (parser.GetToken() == PMKEY_TEXSETNAME)
    {
        e.setName = parser.GetString();
        e.setIndex = AddToTextureSet(e.setName.GetText(), e.file.GetText());
    }
    else
        parser.UngetToken();
    return true;
}

bool ZPProgressiveMesh::ReadStampLine(ZP_PARSER& parser)
{
    if (parser.GetToken() != STRING)
        return false;
    const CString file = parser.GetTokenText();
    if (!LoadStampFile(file.GetText()))
        return false;
    parser.GetToken(); // its separator
    // The stamp the line names is the current one after the load, also when
    // the file was loaded before and is not the last in the list.
    if (currentStamp < 0 || size_t(currentStamp) >= stamps.size())
        return false;
    Stamp& stamp = *stamps[size_t(currentStamp)];
    if (parser.GetToken() == PMKEY_STAMPDEFORMMODE)
    {
        stamp.deformMode = parser.GetInt();
        if (parser.GetToken() != SEPARATOR)
            parser.UngetToken();
    }
    else
        parser.UngetToken();
    if (const NodeLayer* layer = FindNodeLayer(stamp.blockSize); layer && stamp.blockSize)
    {
        // Every cell of the stamp's grid holds the tile code its four corner
        // nodes give, as the stamp tool last applied it: a later step
        // changes only the cells whose corners change.
        const uint32_t cw = blocksX * blockCellsX / stamp.blockSize, ch = blocksZ * blockCellsZ / stamp.blockSize;
        stamp.cellMap.assign(size_t(cw) * ch, PMS_NO_STAMP);
        if (layer->map.size() == size_t(cw + 1) * (ch + 1))
            BuildTileCodes(stamp.cellMap.data(), layer->map.data(), cw, ch, uint8_t(stamp.index));
    }
    return true;
}

bool ZPProgressiveMesh::ReadNodeLayer(ZP_PARSER& parser)
{
    const int32_t step = parser.GetInt();
    if (step <= 0)
        return false;
    NodeLayer* layer = CreateNodeLayer(uint32_t(step));
    layer->map.assign(NodeLayerSize(uint32_t(step)), PMS_NO_STAMP);
    if (parser.GetToken() != PMKEY_STAMPVMAP)
    {
        parser.UngetToken();
        return true;
    }
    // A run of any other length is refused whole; the layer keeps no stamp.
    if (parser.GetToken() != RAWDATA || parser.GetTokenLength() != layer->map.size())
        return false;
    std::memcpy(layer->map.data(), parser.GetTokenText(), layer->map.size());
    return true;
}
