// The factory of the grass-obstacle source that mesh managers are made with.

#include "mesh/zp_grass_obstacle.h"

namespace {

GrassObstacleSourceFactory& Factory()
{
    static GrassObstacleSourceFactory factory = nullptr;
    return factory;
}

} // namespace

bool RegisterGrassObstacleSource(GrassObstacleSourceFactory factory)
{
    Factory() = factory;
    return true;
}

std::unique_ptr<GrassObstacleSource> MakeGrassObstacleSource()
{
    if (GrassObstacleSourceFactory factory = Factory())
        if (std::unique_ptr<GrassObstacleSource> made = factory())
            return made;
    return std::make_unique<GrassObstacleSource>();
}
