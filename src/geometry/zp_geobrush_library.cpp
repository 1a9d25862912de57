// Geometry-brush records: the 44-byte node layout, the entry's defaults and
// releases, and the owning library.
#include "zp_geobrush_library.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Shifting, not copying memory, makes the low byte come first on any machine: 0x01020304 is stored
// as 04 03 02 01.
void PutWord(uint8_t* out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out[b] = uint8_t(v >> (8 * b));
}

// Each byte is widened to 32 unsigned bits before its shift, since a top byte of 0x80 or more
// shifted by 24 would not fit a signed int.
uint32_t GetWord(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void PutReal(uint8_t* out, float v)
{
    uint32_t bits = 0;
    // The bit pattern is copied, because reading a float through an integer pointer is undefined:
    // 1.0f gives 0x3F800000, stored as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    PutWord(out, bits);
}

float GetReal(const uint8_t* in)
{
    const uint32_t bits = GetWord(in);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace

// The offsets are spelled out by hand and mirrored in ReadGeobrushNode, so a change to the layout
// has to be made in both and in kGeobrushNodeBytes.
void WriteGeobrushNode(const GeobrushNode& node, uint8_t out[kGeobrushNodeBytes])
{
    PutWord(out, node.part);
    PutWord(out + 4, uint32_t(node.reserved));
    const Vector3* vectors[3] = {&node.position, &node.rotation, &node.scale};
    // Vector v starts at byte 8 + 12v: position at 8, rotation at 20, scale at 32. The last real
    // fills bytes 40 to 43, the end of the 44.
    for (int v = 0; v < 3; ++v)
    {
        PutReal(out + 8 + v * 12, vectors[v]->x);
        PutReal(out + 12 + v * 12, vectors[v]->y);
        PutReal(out + 16 + v * 12, vectors[v]->z);
    }
}

// The caller must supply 44 readable bytes; no length is checked here, and any bit pattern is
// accepted for the part and the reals.
GeobrushNode ReadGeobrushNode(const uint8_t in[kGeobrushNodeBytes])
{
    GeobrushNode node;
    node.part = GetWord(in);
    node.reserved = int32_t(GetWord(in + 4));
    Vector3* vectors[3] = {&node.position, &node.rotation, &node.scale};
    for (int v = 0; v < 3; ++v)
        *vectors[v] = Vector3(GetReal(in + 8 + v * 12), GetReal(in + 12 + v * 12), GetReal(in + 16 + v * 12));
    return node;
}

GeobrushEntry::GeobrushEntry()
    : techniqueName("modelalphatest"), landType("neutral")
{
    // Without a graphics service the id stays at its initial -1, while the technique's name is set
    // all the same.
    if (g_graphics)
        technique = g_graphics->FindTechnique("modelalphatest");
}

// Null sends the releases through the global service. For a brush destroyed by its library nothing
// is left to do here: Destroy has already emptied the batches and set the mesh id to -1.
GeobrushEntry::~GeobrushEntry()
{
    ReleaseBatches(nullptr);
    ReleaseModel(nullptr);
}

// A given service wins over the global one. With neither, no mesh is released but the batches are
// still dropped.
void GeobrushEntry::ReleaseBatches(ZP_GEOMETRY* geometry)
{
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    for (GeobrushBatch& batch : batches)
        if (service && batch.mesh[0] >= 0)
            service->ReleaseMesh(batch.mesh[0]);
    batches.clear();
}

// Setting the id back to -1 lets this run twice without releasing the mesh twice. The part count
// is left as it was, so it can still be read after the model is gone.
void GeobrushEntry::ReleaseModel(ZP_GEOMETRY* geometry)
{
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    if (service && mesh[0] >= 0)
        service->ReleaseMesh(mesh[0]);
    mesh[0] = -1;
    mesh[1] = 0;
    modelLoaded = 0;
}

// Takes constant time but does not keep the order: removing node 1 of A, B, C, D leaves A, D, C.
// An index held for the last node is stale afterwards.
void GeobrushEntry::RemoveNode(size_t i)
{
    if (i >= nodes.size())
        return;
    nodes[i] = std::move(nodes.back());
    nodes.pop_back();
}

// Done here so that the meshes go through the library's own service; left to the entries'
// destructors they would go through the global one. A service set in geometry must therefore
// outlive the library.
GeobrushLibrary::~GeobrushLibrary()
{
    RemoveAll();
}

// The entries are held by pointer, so the returned address survives later appends and ends only
// when its brush is destroyed. Names are not checked for duplicates, and null gives an empty name.
GeobrushEntry* GeobrushLibrary::Append(const char* name)
{
    entries.push_back(std::make_unique<GeobrushEntry>());
    entries.back()->name = name ? name : "";
    return entries.back().get();
}

// Leaves a null slot behind in the list; Remove and RemoveAll, its callers, then get rid of that
// slot.
void GeobrushLibrary::Destroy(std::unique_ptr<GeobrushEntry>& entry)
{
    if (!entry)
        return;
    entry->ReleaseBatches(geometry);
    entry->ReleaseModel(geometry);
    // The entry's own destructor does not release the shader graph, so a brush has to leave the
    // library through this method.
    if (entry->shaderGraph.IsNull() == false && ShaderGraphHooks().release)
        ShaderGraphHooks().release(entry->shaderGraph);
    entry.reset();
}

// One set of hooks serves every library. As a function's static it exists from the first call on,
// whenever the linking code sets it.
GeobrushShaderGraphHooks& GeobrushLibrary::ShaderGraphHooks()
{
    static GeobrushShaderGraphHooks hooks;
    return hooks;
}

namespace {

bool LibraryEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA || token == BLOCK_OUT;
}

// Three reals, the token between two of them skipped whatever it is.
Vector3 ReadTriple(ZP_PARSER& parser)
{
    Vector3 v;
    v.x = parser.GetFloat();
    parser.GetToken();
    v.y = parser.GetFloat();
    parser.GetToken();
    v.z = parser.GetFloat();
    return v;
}

// The kind of the token is not looked at: whatever follows the keyword is taken as its text.
CString NextText(ZP_PARSER& parser)
{
    parser.GetToken();
    return CString(parser.GetTokenText());
}

// The library being read and its current brush (none before the first
// "geobrush": the values read until then go to a scratch entry).
struct GeobrushReading
{
    GeobrushLibrary& library;
    GeobrushEntry* entry = nullptr;
};

// From here on the values read go to the new brush. The entry passed in is the one before it,
// hence unused.
void ReadBrushName(ZP_PARSER& parser, GeobrushEntry&, GeobrushReading& reading)
{
    parser.GetToken();
    reading.entry = reading.library.Append(parser.GetTokenText());
}

// Replaces the default technique set by the constructor, and the name is kept even when no id can
// be looked up.
void ReadTechnique(ZP_PARSER& parser, GeobrushEntry& e)
{
    e.techniqueName = NextText(parser);
    e.technique = g_graphics ? g_graphics->FindTechnique(e.techniqueName.GetText()) : -1;
}

void ReadShaderGraph(ZP_PARSER& parser, GeobrushEntry& e, GeobrushReading& reading)
{
    // Two tokens follow the keyword: the first is skipped, the second is the file. Both are
    // consumed before the check below, so that the parser stays in step even when no brush has
    // begun.
    parser.GetToken();
    const CString file = NextText(parser);
    // The scratch entry is never passed to Destroy, so a graph loaded into it would not be
    // released.
    if (!reading.entry)
        return;
    GeobrushShaderGraphHooks& hooks = GeobrushLibrary::ShaderGraphHooks();
    // A brush may carry the keyword twice; the graph of the first is given back before its id is
    // overwritten.
    if (e.shaderGraph.IsNull() == false && hooks.release)
        hooks.release(e.shaderGraph);
    e.shaderGraph = hooks.load ? hooks.load(file.GetText()) : ZPUID();
}

using GeobrushRows = KeywordRows<GeobrushEntry, GeobrushReading>;

// The keywords in the file's order.
constexpr GeobrushRows::Row kGeobrushRows[] = {
    GeobrushRows::Call<ReadBrushName>(GEOBRUSH_BRUSH, "geobrush", "GEOBRUSH_BRUSH"),
    GeobrushRows::Value<&GeobrushEntry::modelFile, NextText>(GEOBRUSH_FILE, "model", "GEOBRUSH_FILE"),
    GeobrushRows::Call<ReadTechnique>(GEOBRUSH_TECH, "tech", "GEOBRUSH_TECH"),
    GeobrushRows::Set<&GeobrushEntry::randomYaw, 1>(GEOBRUSH_RANDOM_AY, "random_ay", "GEOBRUSH_RANDOM_AY"),
    GeobrushRows::Value<&GeobrushEntry::spacing, ReadTriple>(GEOBRUSH_SPACING, "spacing", "GEOBRUSH_SPACING"),
    GeobrushRows::Value<&GeobrushEntry::spacingJitter, ReadTriple>(GEOBRUSH_SPACING_RND, "spacing_rnd",
                                                                  "GEOBRUSH_SPACING_RND"),
    GeobrushRows::Value<&GeobrushEntry::scale, ReadTriple>(GEOBRUSH_SCALE, "scale", "GEOBRUSH_SCALE"),
    GeobrushRows::Value<&GeobrushEntry::scaleJitter, ReadTriple>(GEOBRUSH_SCALE_RND, "scale_rnd", "GEOBRUSH_SCALE_RND"),
    GeobrushRows::Value<&GeobrushEntry::icon, NextText>(GEOBRUSH_ICON, "icon", "GEOBRUSH_ICON"),
    GeobrushRows::Set<&GeobrushEntry::castShadow, 1>(GEOBRUSH_CAST_SHADOW, "cast_shadow", "GEOBRUSH_CAST_SHADOW"),
    GeobrushRows::Set<&GeobrushEntry::receiveShadow, 1>(GEOBRUSH_RECIEVE_SHADOW, "recieve_shadow",
                                                        "GEOBRUSH_RECIEVE_SHADOW"),
    GeobrushRows::Set<&GeobrushEntry::waveAnimation, 1>(GEOBRUSH_WAVE_ANIMATION, "wave_animation",
                                                        "GEOBRUSH_WAVE_ANIMATION"),
    GeobrushRows::Set<&GeobrushEntry::cameraTransparency, 1>(GEOBRUSH_CAMERA_TRANSPARENCY, "camera_transparency",
                                                             "GEOBRUSH_CAMERA_TRANSPARENCY"),
    GeobrushRows::Call<ReadShaderGraph>(GEOBRUSH_ZPXSHADER, "zpxshader", "GEOBRUSH_ZPXSHADER"),
    GeobrushRows::Value<&GeobrushEntry::actionClass, NextText>(GEOBRUSH_ACTION_CLASS, "action_class", "ACTION_CLASS"),
    GeobrushRows::Value<&GeobrushEntry::actionClassScript, NextText>(GEOBRUSH_ACTION_CLASS_SCRIPT,
                                                                     "action_class_script", "ACTION_CLASS_SCRIPT"),
    GeobrushRows::Set<&GeobrushEntry::inOctree, 1>(GEOBRUSH_INOCTREE, "inoctree", "GEOBRUSH_INOCTREE"),
    GeobrushRows::Value<&GeobrushEntry::landType, NextText>(GEOBRUSH_LAND_TYPE, "landtype", "LAND_TYPE"),
    GeobrushRows::Value<&GeobrushEntry::objectType, NextText>(GEOBRUSH_OBJECT_TYPE, "objecttype", "OBJECT_TYPE"),
    GeobrushRows::Set<&GeobrushEntry::snap, 1>(GEOBRUSH_SNAP, "snap", "GEOBRUSH_SNAP"),
    GeobrushRows::Int<&GeobrushEntry::nodeSize>(GEOBRUSH_NODESIZE, "nodesize", "NODESIZE"),
};

// Registration and reading share this one table, so the ids given to the parser are the ids the
// reader looks up.
const KeywordTable<GeobrushEntry, GeobrushReading>& GeobrushKeywords()
{
    static const KeywordTable<GeobrushEntry, GeobrushReading> table(kGeobrushRows);
    return table;
}

} // namespace

void RegisterGeobrushKeywords(ZP_PARSER& parser)
{
    GeobrushKeywords().Register(parser);
}

std::vector<KeywordWord> GetGeobrushKeywords() { return GeobrushKeywords().GetWords(); }

// The old brushes go first, even when the text is null. Any other text gives true, including one
// that holds no brush.
bool GeobrushLibrary::ParseBrushLibrary(const char* text, int32_t length, const char* source)
{
    RemoveAll();
    if (!text)
        return false;
    ZP_PARSER parser(true);
    RegisterGeobrushKeywords(parser);
    parser.SetText(text, length, CString(source ? source : ""));
    GeobrushReading reading{*this};
    // Values of keywords before the first brush are read and dropped.
    GeobrushEntry unused;
    // The target is chosen anew for each token, because reading a "geobrush" keyword changes the
    // current brush.
    for (int32_t token = parser.GetToken(); !LibraryEnd(token); token = parser.GetToken())
        GeobrushKeywords().Read(parser, reading.entry ? *reading.entry : unused, token, reading);
    return true;
}

bool GeobrushLibrary::LoadBrushLibrary(const char* fileName)
{
    RemoveAll();
    if (!fileName || !fileName[0])
        return false;
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(fileName, bytes, reported) != ResourceReadResult::Ok)
    {
        LogWarning("Geometry brushes: cannot read \"%s\"", fileName);
        return false;
    }
    std::vector<char> text(bytes.GetData(), bytes.GetData() + bytes.GetCount());
    // The terminator is added but not counted: a file of 10 bytes gives 11 characters and a length
    // of 10, so text[length] is the NUL.
    text.push_back(0);
    return ParseBrushLibrary(text.data(), int32_t(text.size() - 1), fileName);
}

// The placed nodes stay. The loaded flag is cleared with the model, so SetBrushModelLoaded has to
// be called before the model mesh is there again.
void GeobrushLibrary::ClearBrushBatches(GeobrushEntry& entry)
{
    entry.ReleaseBatches(geometry);
    entry.ReleaseModel(geometry);
}

bool GeobrushLibrary::SetBrushModelLoaded(int32_t index, bool on)
{
    GeobrushEntry* entry = Get(index);
    if (!entry)
        return false;
    if ((entry->modelLoaded != 0) == on)
        return true;
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    entry->ReleaseModel(service);
    if (!on)
        return true;
    if (service)
    {
        entry->mesh[0] = service->LoadMesh(entry->modelFile.GetText());
        entry->mesh[1] = 0;
        // A failed load has a negative id and counts as 0 parts, replacing the count of an earlier
        // load.
        const int32_t parts = entry->mesh[0] >= 0 ? service->GetMeshPartCount(entry->mesh[0]) : 0;
        entry->partCount = uint32_t(std::max(parts, 0));
    }
    // Set even when the mesh did not load, so that repeated calls do not try the file each time;
    // switching off and on again makes another attempt.
    entry->modelLoaded = 1;
    return true;
}

bool GeobrushLibrary::Remove(uint32_t i)
{
    if (i >= entries.size())
        return false;
    // Destroyed before the move, because overwriting the pointer would run only the entry's
    // destructor. For the last index the slot is then null, moved onto itself and popped.
    Destroy(entries[i]);
    entries[i] = std::move(entries.back());
    entries.pop_back();
    return true;
}

void GeobrushLibrary::RemoveAll()
{
    for (auto& entry : entries)
        Destroy(entry);
    entries.clear();
}
