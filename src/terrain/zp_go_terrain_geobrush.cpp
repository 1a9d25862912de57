// Geometry brushes on the tile terrain: the set's entries, copies placed and
// erased by the editor's tool, the geobrush_data records of the scene block
// and the copies of each entry merged per patch into static batches.
#include "zp_go_terrain.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// A random turn of 0 to 2 pi from one draw of 0..32767.
constexpr float kGeobrushYawStep = 0.00019175345f;

ZP_GEOMETRY* GeobrushService(ZP_GEOMETRY* own)
{
    return own ? own : g_geometry;
}

// Scale by s, turn about the vertical axis by yaw, then move to p.
Matrix4 GeobrushPlacement(const Vector3& s, float yaw, const Vector3& p)
{
    Matrix4 m;
    const float c = std::cos(yaw), n = std::sin(yaw);
    m(0, 0) = s.x * c;
    m(0, 1) = 0.0f;
    m(0, 2) = -s.x * n;
    m(1, 0) = 0.0f;
    m(1, 1) = s.y;
    m(1, 2) = 0.0f;
    m(2, 0) = s.z * n;
    m(2, 1) = 0.0f;
    m(2, 2) = s.z * c;
    m(3, 0) = p.x;
    m(3, 1) = p.y;
    m(3, 2) = p.z;
    return m;
}

} // namespace

const char* ZPTerrain::GetGeobrushName(int32_t index)
{
    const GeobrushEntry* entry = geobrushLibrary.Get(index);
    return entry ? entry->name.GetText() : nullptr;
}

char* ZPTerrain::GetGeobrushInfo(int32_t index)
{
    GeobrushEntry* entry = geobrushLibrary.Get(index);
    return entry ? const_cast<char*>(entry->icon.GetText()) : nullptr;
}

int32_t ZPTerrain::FindGeobrush(const char* name)
{
    const bool empty = !name || !*name;
    for (uint32_t i = 0; i < geobrushLibrary.GetCount(); ++i)
    {
        const char* own = geobrushLibrary.Get(i)->name.GetText();
        const bool ownEmpty = !own || !*own;
        if (empty ? ownEmpty : (!ownEmpty && strcasecmp(own, name) == 0))
            return int32_t(i);
    }
    return -1;
}

bool ZPTerrain::LoadGeobrushModel(int32_t index, bool load)
{
    GeobrushEntry* entry = geobrushLibrary.Get(index);
    if (!entry)
        return false;
    if ((entry->modelLoaded != 0) == load)
        return true;
    ZP_GEOMETRY* service = GeobrushService(geometry);
    entry->ReleaseModel(service);
    if (!load)
        return true;
    if (service)
    {
        entry->mesh[0] = service->LoadMesh(entry->modelFile.GetText());
        entry->partCount = entry->mesh[0] >= 0 ? uint32_t(std::max(service->GetMeshPartCount(entry->mesh[0]), 0)) : 0;
    }
    entry->modelLoaded = 1;
    return true;
}

bool ZPTerrain::SetCurrentGeobrush(int32_t index, bool loadModel)
{
    if (!geobrushLibrary.Get(index))
        return false;
    currentGeobrush = index;
    if (loadModel)
        LoadGeobrushModel(index, true);
    return true;
}

bool ZPTerrain::PlaceGeobrush(int32_t index, const Vector3& point)
{
    if (geobrushEraseMode)
        return EraseGeobrushes(index, point);
    GeobrushEntry* entry = geobrushLibrary.Get(index);
    if (!entry)
        return false;
    auto node = std::make_unique<GeobrushNode>();
    node->position = point;
    uint32_t part = uint32_t(float(crt_rand()) * float(entry->partCount) * (1.0f / 32767.0f));
    node->part = part < entry->partCount ? part : 0;
    if (entry->randomYaw)
        node->rotation.y = float(crt_rand()) * kGeobrushYawStep;
    const Vector3& j = entry->scaleJitter;
    node->scale = entry->scale;
    if (j.x != 0.0f || j.y != 0.0f || j.z != 0.0f)
    {
        // Drawn in the order z, y, x.
        node->scale.z = entry->scale.z + (float(crt_rand()) * (1.0f / 32767.0f) - 0.5f) * j.z;
        node->scale.y = entry->scale.y + (float(crt_rand()) * (1.0f / 32767.0f) - 0.5f) * j.y;
        node->scale.x = entry->scale.x + (float(crt_rand()) * (1.0f / 32767.0f) - 0.5f) * j.x;
    }
    entry->nodes.push_back(std::move(node));
    RebuildGeobrushBatches(index);
    return true;
}

bool ZPTerrain::EraseGeobrushes(int32_t index, const Vector3& point)
{
    const float r2 = geobrushRadius * geobrushRadius;
    auto eraseIn = [&](GeobrushEntry& entry) {
        bool removed = false;
        for (size_t i = 0; i < entry.nodes.size();)
        {
            const Vector3 d = entry.nodes[i]->position - point;
            if (geobrushRadius > 0.0f && d.x * d.x + d.y * d.y + d.z * d.z < r2)
            {
                // The last copy moves into this place: look at it again.
                entry.RemoveNode(i);
                removed = true;
            }
            else
                ++i;
        }
        return removed;
    };
    if (index >= 0 && uint32_t(index) < geobrushLibrary.GetCount())
    {
        if (eraseIn(*geobrushLibrary.Get(index)))
            RebuildGeobrushBatches(index);
        return true;
    }
    if (index < 0)
        return true;
    bool any = false;
    for (uint32_t i = 0; i < geobrushLibrary.GetCount(); ++i)
        any = eraseIn(*geobrushLibrary.Get(i)) || any;
    if (any)
        RebuildAllGeobrushBatches();
    return true;
}

bool ZPTerrain::ReadGeobrushData(int32_t index, uint32_t n, const uint8_t* bytes, size_t byteCount)
{
    GeobrushEntry* entry = geobrushLibrary.Get(index);
    // A count that does not match the bytes is refused before anything is
    // dropped.
    if (!entry || !bytes || byteCount != size_t(n) * kGeobrushNodeBytes)
        return false;
    entry->nodes.clear();
    entry->nodes.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        entry->nodes.push_back(std::make_unique<GeobrushNode>(ReadGeobrushNode(bytes + size_t(i) * kGeobrushNodeBytes)));
    return true;
}

int32_t ZPTerrain::GeobrushPatchOf(const Vector3& p) const
{
    if (patchesX == 0 || patchesZ == 0 || cellSize == 0.0f)
        return -1;
    auto clamp = [](float v, uint32_t count) {
        if (!(v > 0.0f))
            return 0u;
        const float last = float(count - 1);
        return v >= last ? count - 1 : uint32_t(v);
    };
    const uint32_t col = clamp((p.x - GridX0()) / (cellSize * float(patchCellsX)), patchesX);
    const uint32_t row = clamp((p.z - GridZ0()) / (cellSize * float(patchCellsZ)), patchesZ);
    return int32_t(col + row * patchesX);
}

void ZPTerrain::RebuildGeobrushBatches(int32_t index)
{
    GeobrushEntry* entry = geobrushLibrary.Get(index);
    if (!entry)
        return;
    ZP_GEOMETRY* service = GeobrushService(geometry);
    entry->ReleaseBatches(service);
    const uint32_t patchCount = patchesX * patchesZ;
    std::vector<std::vector<uint32_t>> byPatch(patchCount);
    for (size_t i = 0; i < entry->nodes.size(); ++i)
    {
        const int32_t patch = GeobrushPatchOf(entry->nodes[i]->position);
        if (patch >= 0)
            byPatch[size_t(patch)].push_back(uint32_t(i));
    }
    for (uint32_t patch = 0; patch < patchCount; ++patch)
    {
        if (byPatch[patch].empty())
            continue;
        std::vector<std::array<int32_t, 2>> parts;
        std::vector<Matrix4> matrices;
        GeobrushBatch batch;
        for (uint32_t i : byPatch[patch])
        {
            const GeobrushNode& node = *entry->nodes[i];
            parts.push_back({entry->mesh[0], int32_t(node.part)});
            matrices.push_back(GeobrushPlacement(node.scale, entry->randomYaw ? node.rotation.y : 0.0f, node.position));
            batch.nodeIndices.push_back(int32_t(i));
        }
        int32_t id = -1;
        if (service)
            service->BuildStaticBatch(id, parts, matrices, 0);
        batch.mesh[0] = id;
        entry->batches.push_back(std::move(batch));
    }
}

void ZPTerrain::RebuildAllGeobrushBatches()
{
    for (uint32_t i = 0; i < geobrushLibrary.GetCount(); ++i)
    {
        LoadGeobrushModel(int32_t(i), true);
        RebuildGeobrushBatches(int32_t(i));
        LoadGeobrushModel(int32_t(i), false);
    }
}
