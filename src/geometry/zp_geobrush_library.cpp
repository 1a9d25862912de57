// Geometry-brush records: the 44-byte node layout, the entry's defaults and
// releases, and the owning library.
#include "zp_geobrush_library.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"

#include <cstring>

namespace {

void PutWord(uint8_t* out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out[b] = uint8_t(v >> (8 * b));
}

uint32_t GetWord(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void PutReal(uint8_t* out, float v)
{
    uint32_t bits = 0;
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

void WriteGeobrushNode(const GeobrushNode& node, uint8_t out[kGeobrushNodeBytes])
{
    PutWord(out, node.part);
    PutWord(out + 4, uint32_t(node.reserved));
    const Vector3* vectors[3] = {&node.position, &node.rotation, &node.scale};
    for (int v = 0; v < 3; ++v)
    {
        PutReal(out + 8 + v * 12, vectors[v]->x);
        PutReal(out + 12 + v * 12, vectors[v]->y);
        PutReal(out + 16 + v * 12, vectors[v]->z);
    }
}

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
    if (g_graphics)
        technique = g_graphics->FindTechnique("modelalphatest");
}

GeobrushEntry::~GeobrushEntry()
{
    ReleaseBatches(nullptr);
    ReleaseModel(nullptr);
}

void GeobrushEntry::ReleaseBatches(ZP_GEOMETRY* geometry)
{
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    for (GeobrushBatch& batch : batches)
        if (service && batch.mesh[0] >= 0)
            service->ReleaseMesh(batch.mesh[0]);
    batches.clear();
}

void GeobrushEntry::ReleaseModel(ZP_GEOMETRY* geometry)
{
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    if (service && mesh[0] >= 0)
        service->ReleaseMesh(mesh[0]);
    mesh[0] = -1;
    mesh[1] = 0;
    modelLoaded = 0;
}

void GeobrushEntry::RemoveNode(size_t i)
{
    if (i >= nodes.size())
        return;
    nodes[i] = std::move(nodes.back());
    nodes.pop_back();
}

GeobrushLibrary::~GeobrushLibrary()
{
    RemoveAll();
}

GeobrushEntry* GeobrushLibrary::Append(const char* name)
{
    entries.push_back(std::make_unique<GeobrushEntry>());
    entries.back()->name = name ? name : "";
    return entries.back().get();
}

void GeobrushLibrary::Destroy(std::unique_ptr<GeobrushEntry>& entry)
{
    if (!entry)
        return;
    entry->ReleaseBatches(geometry);
    entry->ReleaseModel(geometry);
    entry.reset();
}

bool GeobrushLibrary::Remove(uint32_t i)
{
    if (i >= entries.size())
        return false;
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
