#pragma once
// Visibility sets and render buckets of the geometry service. A set remembers
// which objects lie in a widened copy of its last frustum and retests only
// what changed until the camera leaves that widened frustum; the buckets sort
// what is drawn into opaque, reflective and two distance-sorted groups.

#include "kernel/math/zp_frustum.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ZPRenderable;

struct RenderBucketEntry
{
    ZPRenderable* object = nullptr;
    float key = 0.0f;
};

struct RenderBuckets
{
    // Growable arrays: emptied every frame, they keep their storage.
    RenderBuckets();

    CDynamicArray<ZPRenderable*> opaque;
    CDynamicArray<ZPRenderable*> reflective;
    CDynamicArray<RenderBucketEntry> groupOne;
    CDynamicArray<RenderBucketEntry> groupTwo;
    uint8_t hasReflective = 0;
    float reflectiveHeight = 0.0f;

    void Empty();
    // An object by its list bit 2 and render group; the key is used for the
    // two groups.
    void Add(ZPRenderable* object, float key);
    // Exchanges the contents (and storage) of the two records.
    void Swap(RenderBuckets& other);
};

class VisibilitySet
{
public:
    // Takes the lowest free bit of the pool (none when all 32 are taken).
    VisibilitySet();
    // Empties the set, then gives its bit back.
    ~VisibilitySet();
    VisibilitySet(const VisibilitySet&) = delete;
    VisibilitySet& operator=(const VisibilitySet&) = delete;

    // Clears the set's bit in every valid member and drops them all.
    void Empty();

    CDynamicArray<ZPUID> members;
    Plane cullPlanes[6];
    Frustum cullFrustum;
    uint32_t bit = 0;
    uint8_t valid = 0;
    RenderBuckets buckets;
    // Full rebuilds so far, for the statistics of the tools.
    uint32_t rebuildCount = 0;
};

// The free set bits (all 32 free at start).
uint32_t& VisibilityBitPool();

// Sort orders: the opaque bucket by process level (unsigned) then the
// objects' own comparison; the groups back to front by key; the groups by
// process level when the frame's buckets are collected.
bool CompareByOrder(ZPRenderable* a, ZPRenderable* b);
bool FartherFirst(const RenderBucketEntry& x, const RenderBucketEntry& y);
bool CompareEntryOrder(const RenderBucketEntry& x, const RenderBucketEntry& y);
