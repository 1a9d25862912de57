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

struct GeobrushBatch
{
    // The merged mesh (the geometry service's static batch id), part.
    int32_t mesh[2] = {-1, -1};
    int32_t firstCollision = 0;
    int32_t endCollision = 0;
    std::vector<int32_t> nodeCollisionStarts;
    std::vector<int32_t> nodeIndices;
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

    // Where batch and model meshes are released (the global service when
    // null).
    ZP_GEOMETRY* geometry = nullptr;

private:
    void Destroy(std::unique_ptr<GeobrushEntry>& entry);
    std::vector<std::unique_ptr<GeobrushEntry>> entries;
};
