#pragma once
// Geometry brushes: a brush (GeobrushEntry) names a model whose parts are its
// variants and keeps the copies placed with it (GeobrushNode, 44 bytes each,
// also the exact little-endian layout of a copy in a scene's binary block)
// and the merged chunk meshes drawn for them (GeobrushBatch). The library
// owns its brushes; removing one moves the last into its place.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;

struct GeobrushNode
{
    uint32_t part = 0;
    // Written and read back unchanged.
    int32_t reserved = -1;
    Vector3 position;
    Vector3 rotation;
    Vector3 scale;
};
constexpr size_t kGeobrushNodeBytes = 44;

// The node's 44 bytes, little-endian, in field order.
void WriteGeobrushNode(const GeobrushNode& node, uint8_t out[kGeobrushNodeBytes]);
GeobrushNode ReadGeobrushNode(const uint8_t in[kGeobrushNodeBytes]);

class ZPCollisionObject;

struct GeobrushBatch
{
    // The merged mesh (the geometry service's static batch id), part.
    int32_t mesh[2] = {-1, -1};
    int32_t firstCollision = 0;
    int32_t endCollision = 0;
    std::vector<int32_t> nodeCollisionStarts;
    std::vector<int32_t> nodeIndices;
    // The merged mesh keeps no triangles for picking: the chunk's collision
    // triangles in world space, node after node, made beside it when the
    // brush takes part in an octree.
    std::shared_ptr<ZPCollisionObject> collision;
};

struct GeobrushEntry
{
    GeobrushEntry();
    ~GeobrushEntry();
    GeobrushEntry(const GeobrushEntry&) = delete;
    GeobrushEntry& operator=(const GeobrushEntry&) = delete;

    int32_t technique = -1;
    uint32_t partCount = 0;
    CString name;
    CString modelFile;
    CString techniqueName;
    CString icon;
    CString landType;
    CString objectType;
    CString actionClass;
    CString actionClassScript;
    uint8_t modelLoaded = 0;
    uint8_t randomYaw = 0;
    uint8_t castShadow = 0;
    uint8_t receiveShadow = 0;
    uint8_t waveAnimation = 0;
    uint8_t cameraTransparency = 0;
    uint8_t snap = 0;
    int32_t nodeSize = 0;
    std::vector<GeobrushBatch> batches;
    std::vector<std::unique_ptr<GeobrushNode>> nodes;
    int32_t mesh[2] = {-1, 0};
    Vector3 spacing{1.0f, 1.0f, 1.0f};
    Vector3 spacingJitter;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 scaleJitter;
    ZPUID shaderGraph;
    uint8_t inOctree = 0;

    // Every batch mesh released (through the geometry service when there
    // is one) and the batches emptied.
    void ReleaseBatches(ZP_GEOMETRY* geometry);
    // The model mesh released and the loaded flag cleared.
    void ReleaseModel(ZP_GEOMETRY* geometry);
    // Removes node i: the last node takes its place.
    void RemoveNode(size_t i);
};

// How a brush's shader graph is loaded and released; set by whoever links
// the shader-graph manager (the library itself sits below it).
struct GeobrushShaderGraphHooks
{
    ZPUID (*load)(const char* fileName) = nullptr;
    void (*release)(ZPUID& id) = nullptr;
};

// The keyword ids of the brush library text, in their registration order.
enum GeobrushKeyword : int32_t
{
    GEOBRUSH_BRUSH = 50,
    GEOBRUSH_FILE = 51,
    GEOBRUSH_TECH = 52,
    GEOBRUSH_RANDOM_AY = 53,
    GEOBRUSH_SPACING = 54,
    GEOBRUSH_SPACING_RND = 55,
    GEOBRUSH_SCALE = 56,
    GEOBRUSH_SCALE_RND = 57,
    GEOBRUSH_ICON = 58,
    GEOBRUSH_CAST_SHADOW = 59,
    GEOBRUSH_RECIEVE_SHADOW = 60,
    GEOBRUSH_WAVE_ANIMATION = 61,
    GEOBRUSH_CAMERA_TRANSPARENCY = 62,
    GEOBRUSH_ZPXSHADER = 63,
    GEOBRUSH_ACTION_CLASS = 64,
    GEOBRUSH_ACTION_CLASS_SCRIPT = 65,
    GEOBRUSH_INOCTREE = 66,
    GEOBRUSH_SNAP = 67,
    GEOBRUSH_LAND_TYPE = 68,
    GEOBRUSH_OBJECT_TYPE = 69,
    GEOBRUSH_NODESIZE = 70,
};

class ZP_PARSER;
struct KeywordWord;
// Registers the library's keywords on the parser in the file's order.
void RegisterGeobrushKeywords(ZP_PARSER& parser);
// The library's keywords as its reader's table gives them.
std::vector<KeywordWord> GetGeobrushKeywords();

class GeobrushLibrary
{
public:
    GeobrushLibrary() = default;
    virtual ~GeobrushLibrary();
    GeobrushLibrary(const GeobrushLibrary&) = delete;
    GeobrushLibrary& operator=(const GeobrushLibrary&) = delete;

    // A default entry with the name appended.
    GeobrushEntry* Append(const char* name);
    // Destroys entry i; the last entry takes its index. False for a bad index.
    bool Remove(uint32_t i);
    void RemoveAll();
    uint32_t GetCount() const { return uint32_t(entries.size()); }
    GeobrushEntry* Get(int64_t i) const
    {
        return i >= 0 && uint64_t(i) < entries.size() ? entries[size_t(i)].get() : nullptr;
    }

    // Reads a brush library file through the resource reader: every brush
    // destroyed first, then one appended per "geobrush". False when the file
    // cannot be read (the library is then empty).
    bool LoadBrushLibrary(const char* fileName);
    // The same from text (NUL at text[length]); source names the text in
    // parser messages.
    bool ParseBrushLibrary(const char* text, int32_t length, const char* source);
    // A default brush appended (null when it cannot be made).
    GeobrushEntry* AddBrush(const char* name) { return Append(name); }
    bool RemoveBrush(uint32_t index) { return Remove(index); }
    // Every batch mesh and the model mesh released, the batches freed.
    void ClearBrushBatches(GeobrushEntry& entry);
    // On: the model mesh (re)loaded and its part count taken; off: released.
    // Nothing when the state already matches; false for a bad index.
    bool SetBrushModelLoaded(int32_t index, bool on);

    static GeobrushShaderGraphHooks& ShaderGraphHooks();

    // Where batch and model meshes are released (the global service when
    // null).
    ZP_GEOMETRY* geometry = nullptr;

private:
    void Destroy(std::unique_ptr<GeobrushEntry>& entry);
    std::vector<std::unique_ptr<GeobrushEntry>> entries;
};
