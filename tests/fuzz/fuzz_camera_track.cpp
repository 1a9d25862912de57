// Reads any input as a mesh file and loads its camera-track records into a
// camera track, as a scene's track does from its "file" line; then flies the
// track over the null device forwards and backwards, once and in a loop,
// with frame times from a tick to many seconds, and evaluates its pose
// between keys. The keys it stands between are always keys of the track.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "objects/model/zp_go_cameratrack.h"

#include <cstdio>

namespace fuzz_camera_track {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckKeys(const ZPCameraTrack& track, int32_t count)
{
    // A track without keys holds the empty pose wherever its counters are.
    for (int32_t key : {track.GetPreviousKey(), track.GetCurrentKey()})
        Check(count == 0 || (key >= 0 && key < count));
}

void Fly(ZPCameraTrack& track, bool reverse, bool loop)
{
    const int32_t count = int32_t(track.GetKeyCount());
    if (reverse)
        track.PlayReverse(true, loop, 0);
    else
        track.Play(true, loop);
    CheckKeys(track, count);
    for (float step : {0.0f, 0.004f, 0.3f, 1.0f, 7.5f, 90.0f, 4000.0f})
    {
        track.ApplyToView(step);
        CheckKeys(track, count);
        for (float f : {0.25f, 1.0f})
            track.PoseAt(f);
    }
    track.Play(false, loop);
    track.Rewind();
    CheckKeys(track, count);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_camera_track");
    if (size > (1u << 20))
        return 0;
    const std::string file = graphics.Folder().File("track.g");
    FILE* out = std::fopen(file.c_str(), "wb");
    Check(out != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, out) == size);
    std::fclose(out);
    // One geometry service for the run: the track releases its mesh file
    // after each input, so the next one is read afresh. Ids go to the
    // kernel's table, where the graphics service's textures are.
    static ZP_GEOMETRY geometry;
    static ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    {
        ZPCameraTrack track(&geometry);
        for (int32_t record : {0, 1, 2})
        {
            if (!track.LoadTrack("track.g", record))
                continue;
            int32_t index = -1;
            Check(track.GetTrackFile(index) != nullptr && index == record);
            track.trackFog = record == 1;
            for (bool reverse : {false, true})
                for (bool loop : {false, true})
                    Fly(track, reverse, loop);
        }
        track.Unload();
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_camera_track

ZP_FUZZ_TARGET(fuzz_camera_track)
