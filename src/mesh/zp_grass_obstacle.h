#pragma once
// What the mesh manager keeps of the hex map's grass obstacles: an opaque
// record per mesh file and the source that makes them. The hex map registers
// the table that reads them from its data file; a program that links no hex
// map keeps the empty source, and every file gets none.

#include <memory>

// A grass obstacle of the hex map, made for the meshes and groups of a file.
struct GrassObstacle
{
    virtual ~GrassObstacle() = default;
};

class GrassObstacleSource
{
public:
    virtual ~GrassObstacleSource() = default;
    // Reads the index of the obstacles; false when there is none.
    virtual bool Load() { return true; }
    virtual std::unique_ptr<GrassObstacle> CreateMeshObstacle(const char* /*name*/) { return nullptr; }
    virtual std::unique_ptr<GrassObstacle> CreateGroupObstacle(const char* /*name*/) { return nullptr; }
};

using GrassObstacleSourceFactory = std::unique_ptr<GrassObstacleSource> (*)();

// The factory every new mesh manager makes its source with; the last one
// registered wins. Registered once at start-up by the hex map.
bool RegisterGrassObstacleSource(GrassObstacleSourceFactory factory);
// A new source from the registered factory, or the empty one.
std::unique_ptr<GrassObstacleSource> MakeGrassObstacleSource();
