// Reads any input as a movie file from memory: the header, every object
// chunk and the frame data; a refused file leaves no objects and no frame
// data, and the reading flag and the model folder are always cleared again.
// A read file is then started and played for a few steps.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_movie.h"

#include <cstdlib>

namespace fuzz_movie_file {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_movie_file", 0.05f);
    if (size > (1u << 20))
        return 0;
    static ZP_GEOMETRY geometry;
    static ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    {
        ZPGoMovie movie(&geometry);
        const bool read = movie.ProcessBytes(data, uint32_t(size), "resources\\fx\\fuzz.movie");
        Check(!MovieReadingFlag && CurrentModelFolder.IsEmpty());
        if (!read)
            Check(movie.frameData.empty());
        Check(movie.states.size() == movie.objects.GetCount());
        if (read)
        {
            movie.StartMovie(1);
            for (float dt : {0.0f, 0.05f, 1.0f, 30.0f})
                movie.Step(dt);
        }
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_movie_file

ZP_FUZZ_TARGET(fuzz_movie_file)
