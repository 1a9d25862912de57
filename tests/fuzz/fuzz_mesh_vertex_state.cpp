// Restores an offset mesh's vertex state from any bytes on the null device.
// The first byte chooses the mesh (a grid of 1 to 4 quads a side, split over
// one or two materials); the rest is the state. A buffer shorter than the
// mesh's state is refused and changes nothing; a long enough one is taken
// record by record, so that exporting gives the same records back.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "mesh/zp_rc_mesh_offset.h"

#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_mesh_vertex_state {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n)
{
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

std::unique_ptr<RcMeshOffset> MakeMesh(uint32_t side, bool twoMaterials)
{
    std::vector<uint8_t> bytes;
    const uint32_t row = side + 1;
    for (uint32_t k = 0; k <= side; ++k)
        for (uint32_t i = 0; i <= side; ++i)
        {
            const float vertex[9] = {0.0f, float(i), 0.0f, float(k), 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
            Put(bytes, vertex, 28);
            const uint32_t colour = 0xFF806040u;
            Put(bytes, &colour, 4);
            Put(bytes, &vertex[1], 8);
        }
    for (uint32_t k = 0; k < side; ++k)
        for (uint32_t i = 0; i < side; ++i)
        {
            const uint32_t a = i + k * row;
            const uint32_t t[6] = {a, a + row, a + 1, a + 1, a + row, a + row + 1};
            Put(bytes, t, sizeof t);
        }
    const uint32_t triangles = 2 * side * side;
    ZP_ATTRIBUTES attributes;
    attributes.AddString("name", "state");
    attributes.SetInt("materials_num", twoMaterials ? 2 : 1);
    attributes.SetInt("material0_triangles_num", int32_t(twoMaterials ? 1 : triangles));
    if (twoMaterials)
        attributes.SetInt("material1_triangles_num", int32_t(triangles - 1));
    MeshFileRecord record;
    record.SetWord(4, row * row);
    record.SetWord(8, triangles);
    const uint32_t header[2] = {2, 0};
    AttributeMemoryStream stream(bytes.data(), uint32_t(bytes.size()));
    auto mesh = std::make_unique<RcMeshOffset>();
    Check(mesh->Load(stream, header, &record, &attributes));
    return mesh;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_mesh_vertex_state");
    if (size < 1)
        return 0;
    auto mesh = MakeMesh(1 + (data[0] & 3), (data[0] & 4) != 0);
    const uint8_t* state = data + 1;
    const uint32_t length = uint32_t(size - 1);
    void* before = nullptr;
    uint32_t needed = 0;
    mesh->ExportVertexState(&before, &needed);
    Check(needed == mesh->StateSize());
    const bool taken = mesh->ImportState(state, length);
    Check(taken == (length >= needed));
    void* after = nullptr;
    uint32_t again = 0;
    mesh->ExportVertexState(&after, &again);
    Check(again == needed);
    const uint8_t* expected = taken ? state : static_cast<const uint8_t*>(before);
    for (uint32_t at = 0; at < needed; at += 44)
    {
        // The three padding bytes of a record are not kept.
        Check(std::memcmp(static_cast<uint8_t*>(after) + at, expected + at, 37) == 0);
        Check(std::memcmp(static_cast<uint8_t*>(after) + at + 40, expected + at + 40, 4) == 0);
    }
    Check(static_cast<uint8_t*>(after)[needed] == 0);
    // Whatever was read, the mesh still lights, drapes and draws.
    mesh->ResetBrightness();
    mesh->ApplyLightCircle(Vector3(), 1.0f, 2.0f, 255, 10, Vector3(), nullptr);
    mesh->CommitVertices();
    delete[] static_cast<uint8_t*>(before);
    delete[] static_cast<uint8_t*>(after);
    return 0;
}

} // namespace fuzz_mesh_vertex_state

ZP_FUZZ_TARGET(fuzz_mesh_vertex_state)
