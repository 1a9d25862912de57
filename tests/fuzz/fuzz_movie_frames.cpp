// Plays any input as the frame data of a movie whose objects are a light, a
// camera track and a particle flow of eight slots: keys, poses without a
// skeleton, parameters of every code with any length, flow frames with any
// slot ids. The movie is played for a bounded number of steps with frame
// times from none to many seconds, looping and stopping; every step ends and
// no flow slot is written past its array.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "objects/effects/zp_go_movie.h"
#include "objects/effects/zp_go_particles_flow.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_movie_frames {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Text(std::vector<uint8_t>& out, const std::string& text)
{
    U32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The header and the objects: a light, a camera track of two keys, a flow.
std::vector<uint8_t> Objects(const char* fps)
{
    std::vector<uint8_t> out;
    U32(out, 11);
    U32(out, 0);
    U32(out, 2);
    Text(out, "AnimationFrames");
    Text(out, "7");
    Text(out, "Fps");
    Text(out, fps);
    U32(out, 5);
    U32(out, 0);
    out.resize(out.size() + 104, 0);
    U32(out, 0);
    U32(out, 0);
    U32(out, 10);
    U32(out, 0);
    U32(out, 0);
    U32(out, 2);
    out.resize(out.size() + 64, 0);
    U32(out, 13);
    U32(out, 0);
    U32(out, 3);
    U32(out, 0);
    Text(out, "maxparticle");
    Text(out, "8");
    Text(out, "born");
    Text(out, "8");
    Text(out, "fps");
    Text(out, "10");
    U32(out, 12);
    U32(out, 0);
    return out;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_movie_frames", 0.05f);
    if (size > (1u << 16))
        return 0;
    static ZP_GEOMETRY geometry;
    static ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    for (const char* fps : {"10", "0", "-5"})
        for (uint32_t flags : {0u, MOVIE_PLAY_STOP_AT_END})
        {
            std::vector<uint8_t> file = Objects(fps);
            file.insert(file.end(), data, data + size);
            ZPGoMovie movie(&geometry);
            Check(movie.ProcessBytes(file.data(), uint32_t(file.size()), "fuzz.movie"));
            Check(movie.objects.GetCount() == 3);
            movie.playFlags = flags;
            movie.StartMovie(1);
            for (float dt : {0.0f, 0.01f, 0.1f, 1.0f, 20.0f})
                movie.Step(dt);
            auto* flow = ZPParticlesFlow::FromUid(movie.objects[2]);
            Check(flow != nullptr && flow->currentRecords.size() == 8 && flow->previousRecords.size() == 8);
            std::vector<uint8_t> quads(8 * FLOW_QUAD_BYTES);
            Check(flow->BuildQuads(quads.data(), Matrix4()) <= 8);
        }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_movie_frames

ZP_FUZZ_TARGET(fuzz_movie_frames)
