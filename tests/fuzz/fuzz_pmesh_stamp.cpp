// Reads any input as a stamp file of the sculpted terrain: a stamp that
// loads has a cell map of its block size over the terrain's grid, and
// loading the file again adds no second stamp.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"

namespace fuzz_pmesh_stamp {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.stamp");
    const std::string path = folder.Write(data, size);
    ZPProgressiveMesh mesh(nullptr);
    if (!mesh.LoadStampFile(path.c_str()))
    {
        Check(mesh.stamps.empty());
        return 0;
    }
    Check(mesh.stamps.size() == 1 && mesh.currentStamp == 0);
    const Stamp& stamp = *mesh.stamps[0];
    Check(stamp.blockSize > 0);
    Check(stamp.cellMap.size() == mesh.StampCellMapSize(stamp.blockSize));
    Check(mesh.LoadStampFile(path.c_str()));
    Check(mesh.stamps.size() == 1);
    return 0;
}

} // namespace fuzz_pmesh_stamp

ZP_FUZZ_TARGET(fuzz_pmesh_stamp)
