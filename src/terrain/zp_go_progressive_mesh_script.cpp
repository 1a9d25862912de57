// The sculpted terrain's scene block: its keywords, the text it writes and
// how it is read back.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"
#include "zp_pms_bytes.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>

using namespace pms;

namespace {

struct PmsKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// The words the block's reader knows besides its table's: the shared ones it
// reads through the base, those read inside another line, and those it
// steps over.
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
    {PMKEY_COLOR_MAP, "color_map", "COLOR_MAP"},
    {PMKEY_STAMP_INDEX_LAYER, "stamp_index_layer", "STAMP_INDEX_LAYER"},
    {PMKEY_MULTILIGHTMAP, "multilightmap", "MULTILIGHTMAP"},
    {PMKEY_PAINTLOCK, "paintlock", "PAINTLOCK"},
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

// The shared keywords the block reads through the base's reader.
bool IsSharedBlockKey(int32_t token)
{
    return token == GOKEY_SECTOR || token == GOKEY_PROCESS_LEVEL || token == GOKEY_DWORDFLAGS ||
           token == GOKEY_GOATTRIBUTE || token == GOKEY_UID || token == GOKEY_COORDINATES;
}

ZPProgressiveMesh& AsMesh(ZPIGObject& object)
{
    return static_cast<ZPProgressiveMesh&>(object);
}

const ZPProgressiveMesh& AsMesh(const ZPIGObject& object)
{
    return static_cast<const ZPProgressiveMesh&>(object);
}

// The lines of a texture entry: the file, then each set part on a line of
// its own.
const GoField kTextureLine = GoValueField(PMKEY_TEXTURE, " texture", GoFieldKind::Text).NoIndent().Ends(';');
const GoField kMaskColourLine = GoValueField(PMKEY_MASK_COLOR, "mask_color", GoFieldKind::Int).NoIndent().Ends(';');
const GoField kPaintLockLine = GoValueField(PMKEY_PAINTLOCK, "paintlock", GoFieldKind::Int).NoIndent().Ends(';');
const GoField kTextureSetLine = GoValueField(PMKEY_TEXSETNAME, "texsetname", GoFieldKind::Text).NoIndent().Ends(';');
// The lines of a node layer: its step, then its map's run after "stampvmap".
const GoField kNodeLayerLine = GoValueField(PMKEY_STAMP_NODE_LAYER, "stamp_node_layer", GoFieldKind::Int).Ends(' ');
const GoField kNodeMapLine = GoValueField(PMKEY_STAMPVMAP, "stampvmap", GoFieldKind::Word);
// The lines of a stamp: its file and its deform mode.
const GoField kStampLine = GoValueField(PMKEY_STAMP, "stamp", GoFieldKind::Text).Ends(';');
const GoField kStampModeLine = GoValueField(PMKEY_STAMPDEFORMMODE, "stampdeformmode", GoFieldKind::Int).Ends(';');

void WriteRowLine(const GoField& row, ZPIGObject& object, int32_t number, const char* text, char*& buffer,
                  uint32_t& length)
{
    GoValue value;
    value.i[0] = number;
    value.text = text;
    WriteGoRowLine(row, object, value, buffer, length);
}

} // namespace

void ZPProgressiveMesh::RegisterKeywords(ZP_PARSER& parser)
{
    for (const PmsKeyword& k : kPmsKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    RegisterGoFields(Fields(), parser);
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
    WriteRowLine(kTextureLine, *this, 0, entry.file.GetText(), buffer, length);
    if (entry.hasMaskColour)
        WriteRowLine(kMaskColourLine, *this, int32_t(entry.maskColour), "", buffer, length);
    if (entry.paintLock)
        WriteRowLine(kPaintLockLine, *this, 1, "", buffer, length);
    if (!entry.setName.IsEmpty())
        WriteRowLine(kTextureSetLine, *this, 0, entry.setName.GetText(), buffer, length);
}

GoFieldTable ZPProgressiveMesh::Fields()
{
    using M = ZPProgressiveMesh;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl(),
        GoSharedAttributes(),
        GoCustomField(
            PMKEY_TEXTURE, "texture",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const auto& entry : AsMesh(o).textures)
                    AsMesh(o).WriteTextureEntry(*entry, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsMesh(o).ReadTextureEntry(parser);
                ++AsMesh(o).readTextureIndex;
                return true;
            }),
        // A line of its own sets the mask colour of the entry read last.
        GoCustomField(PMKEY_MASK_COLOR, "mask_color", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          ZPProgressiveMesh& mesh = AsMesh(o);
                          const int32_t colour = parser.GetInt();
                          const int32_t index = mesh.readTextureIndex;
                          if (index >= 0 && size_t(index) < mesh.textures.size())
                          {
                              mesh.textures[size_t(index)]->hasMaskColour = 1;
                              mesh.textures[size_t(index)]->maskColour = uint32_t(colour);
                          }
                          return true;
                      }),
        GoCustomField(PMKEY_TEXTURE_SET, "texset", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          AsMesh(o).ReadTextureSet(parser);
                          return true;
                      })
            .Named("TEXTURE_SET"),
        GoMemberField<&M::autoRelaxUv>(PMKEY_AUTO_RELAX_UV, "auto_relax_uv", GoFieldKind::Bool)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = AsMesh(o).autoRelaxUv ? 1 : 0; })
            .NoIndent(),
        GoMemberField<&M::lmBufferStore>(PMKEY_LMBUFFERSTORE, "lmbufferstore")
            .NoIndent()
            .Ends(';')
            .When([](const ZPIGObject& o) { return !AsMesh(o).lmBufferStore.IsEmpty(); })
            .Named("lmbufferstore"),
        // The multi-lightmap is loaded when drawing starts.
        GoCustomField(PMKEY_LMTEX, "lmtex", nullptr,
                      [](ZPIGObject&, ZP_PARSER& parser) {
                          parser.GetString();
                          return true;
                      }),
        // The grid line, then each block's own text.
        GoCustomField(
            PMKEY_INITDATA, "initdata",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                ZPProgressiveMesh& mesh = AsMesh(o);
                char text[256];
                std::snprintf(text, sizeof text, "%d,%d,%d,%d,%f,%d,%d", int32_t(mesh.blocksX), int32_t(mesh.blocksZ),
                              int32_t(mesh.blockCellsX), int32_t(mesh.blockCellsZ), double(mesh.cellSize),
                              int32_t(mesh.levelCount), int32_t(mesh.currentLevel));
                GoValue value;
                value.text = text;
                WriteGoLine(o, "initdata", GoFieldKind::Word, value, buffer, length, ';');
                for (auto& block : mesh.blocks)
                    block->WriteText(buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsMesh(o).ReadInitData(parser);
                return true;
            }),
        GoCustomField(
            PMKEY_MACROS, "macros",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const auto& macro : AsMesh(o).macros)
                    AsMesh(o).WriteMacro(*macro, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsMesh(o).ReadMacro(parser);
                return true;
            }),
        GoMemberField<&M::createProjector>(PMKEY_CREATE_PROJECTOR, "create_projector", GoFieldKind::Flag)
            .NoIndent()
            .Ends(';'),
        GoMemberField<&M::createWater>(PMKEY_CREATE_WATER, "create_water", GoFieldKind::Flag).NoIndent().Ends(';'),
        GoCustomField(
            PMKEY_STAMP_NODE_LAYER, "stamp_node_layer",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const auto& layer : AsMesh(o).nodeLayers)
                {
                    if (layer->map.empty())
                        continue;
                    WriteRowLine(kNodeLayerLine, o, int32_t(layer->step), "", buffer, length);
                    WriteRowLine(kNodeMapLine, o, 0, "", buffer, length);
                    AppendRun(o, layer->map, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsMesh(o).ReadNodeLayer(parser);
                return true;
            }),
        GoCustomField(
            PMKEY_STAMP, "stamp",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const auto& stamp : AsMesh(o).stamps)
                {
                    WriteRowLine(kStampLine, o, 0, stamp->file.GetText(), buffer, length);
                    WriteRowLine(kStampModeLine, o, stamp->deformMode, "", buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsMesh(o).ReadStampLine(parser);
                return true;
            }),
    };
    return rows;
}

bool ZPProgressiveMesh::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPProgressiveMesh\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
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
    readTextureIndex = -1;
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        if (token == GOKEY_CHILD)
        {
            if (reader)
            {
                reader->ReadSceneObjects(uid, parser, links, 0);
                return false;
            }
        }
        else if (IsSharedBlockKey(token))
            ReadSharedKey(token, parser, links, reader);
        else
            ReadGoField(Fields(), *this, token, parser);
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
