// Mesh parts: CPU skinning with 2 to 4 weights (vertices per second;
// MeshParts/SkinPositions/engine beside its floor, the same vertices decoded
// once into plain records and skinned in a plain loop),
// splitting a 100,000-triangle 60-bone mesh by bone palette, morph updates of
// a 5,000-vertex part, and a sorted draw of 50,000 triangles, on the null
// device.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh_splitter.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Writes the lowest byte first whatever the byte order of the host: 0x01020304 becomes 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    // Copies the bit pattern, because reading a float through an integer pointer would break the
    // aliasing rules. It relies on a float being 4 bytes.
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// A part of the weights' format with vertices spread over 60 bones.
void FillSkinnedPart(RcMeshSplitter& part, uint32_t weights, uint32_t vertices)
{
    // The weight count also serves as the format number, so the stride, the layout and
    // weightsPerVertex all derive from the same value and must be kept in step.
    part.format = weights;
    part.stride = GetMeshVertexLayout(weights).stride;
    part.weightsPerVertex = weights;
    part.vertexCount = vertices;
    // Zeroes the whole buffer first, so the vertex fields not set below hold zeros instead of
    // leftovers.
    part.vertices.assign(size_t(vertices) * part.stride, 0);
    const MeshVertexLayout& layout = GetMeshVertexLayout(weights);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        uint8_t* vertex = part.vertices.data() + size_t(v) * part.stride;
        float position[3] = {float(v % 100), float(v / 100), 1.0f};
        std::memcpy(vertex, position, 12);
        // Stores one weight fewer than the vertex has; the last is implied as what remains up to
        // 1. With 2 weights 0.25 is stored and 0.75 remains; with 4, three times 0.125 is stored
        // and 0.625 remains.
        for (uint32_t k = 0; k + 1 < weights; ++k)
        {
            float w = 0.5f / float(weights);
            std::memcpy(vertex + layout.weights + 4 * k, &w, 4);
        }
        // A vertex's bones lie 7 apart and wrap at 60, so they differ from one another and stay
        // inside the 60 matrices. Vertex 59 uses bones 59, 6, 13 and 20.
        for (uint32_t k = 0; k < weights; ++k)
            vertex[layout.indices + k] = uint8_t((v + 7 * k) % 60);
    }
}

void BM_MeshSkinPositions(benchmark::State& state)
{
    const uint32_t weights = uint32_t(state.range(0));
    const uint32_t vertices = 20000;
    RcMeshSplitter part;
    FillSkinnedPart(part, weights, vertices);
    std::vector<Matrix4> matrices(60);
    // Gives each bone a different shift along x, since column 3 is the translation in the plain
    // loop's sum.
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i](0, 3) = float(i);
    std::vector<float> out(size_t(vertices) * 3);
    for (auto _ : state)
    {
        bool ok = part.SkinPositions(out.data(), matrices.data(), 60, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
}
BENCHMARK(BM_MeshSkinPositions)->Name("MeshParts/SkinPositions/engine")->Arg(2)->Arg(3)->Arg(4);

// The floor: the part's vertices as plain records (position, weights, bone
// indexes) and the same weighted sum of the bone transforms.
void BM_MeshSkinPositionsPlain(benchmark::State& state)
{
    // The argument comes from the registration, so the engine and the floor run with the same 2, 3
    // and 4 weights.
    const uint32_t weights = uint32_t(state.range(0));
    const uint32_t vertices = 20000;
    RcMeshSplitter part;
    FillSkinnedPart(part, weights, vertices);
    struct SkinVertex
    {
        float position[3];
        float weights[4];
        uint8_t bones[4];
    };
    const MeshVertexLayout& layout = GetMeshVertexLayout(weights);
    // The packed vertices are decoded here, outside the timed loop, so the floor pays for the
    // arithmetic but not for unpacking.
    std::vector<SkinVertex> plain(vertices);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const uint8_t* vertex = part.vertices.data() + size_t(v) * part.stride;
        SkinVertex& out = plain[v];
        std::memcpy(out.position, vertex, 12);
        // Tracks what is left of a total weight of 1. Each stored weight is subtracted, and the
        // last bone, which has none stored, takes the remainder: with 3 weights, 1/6 and 1/6 are
        // read and 2/3 is left.
        float rest = 1.0f;
        for (uint32_t k = 0; k < weights; ++k)
        {
            float w = rest;
            if (k + 1 < weights)
                std::memcpy(&w, vertex + layout.weights + 4 * k, 4);
            rest -= w;
            // With fewer than 4 weights the later slots are not filled, which is harmless because
            // the skinning loop also stops at weights.
            out.weights[k] = w;
            out.bones[k] = vertex[layout.indices + k];
        }
    }
    std::vector<Matrix4> matrices(60);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i](0, 3) = float(i);
    std::vector<float> out(size_t(vertices) * 3);
    for (auto _ : state)
    {
        float* r = out.data();
        for (const SkinVertex& v : plain)
        {
            // The output is summed in place, so it has to be cleared for each vertex or the
            // previous iteration's result would be added in.
            r[0] = r[1] = r[2] = 0.0f;
            for (uint32_t k = 0; k < weights; ++k)
            {
                const Matrix4& m = matrices[v.bones[k]];
                const float w = v.weights[k];
                // Three rows are enough for a position. The translation in column 3 is added
                // inside the brackets, so it is scaled by the weight as well.
                for (int row = 0; row < 3; ++row)
                    r[row] += w * (m(row, 0) * v.position[0] + m(row, 1) * v.position[1] + m(row, 2) * v.position[2] +
                                   m(row, 3));
            }
            r += 3;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
}
BENCHMARK(BM_MeshSkinPositionsPlain)->Name("MeshParts/SkinPositions/floor")->Arg(2)->Arg(3)->Arg(4);

// A strip mesh of `triangles` triangles over 60 bones with two weights; its
// geometry stream and attributes.
struct StripMesh
{
    explicit StripMesh(uint32_t triangles)
    {
        // Consecutive triangles share two vertices, so a strip of n triangles needs n + 2.
        vertices = triangles + 2;
        for (uint32_t v = 0; v < vertices; ++v)
        {
            // A vertex takes 46 bytes: a zero word, position and normal, colour, two zero floats,
            // one weight and two bone bytes. The single stored weight of 0.5 leaves 0.5 for the
            // second bone.
            PutU32(stream, 0);
            for (float f : {float(v / 2), float(v % 2), 0.0f, 0.0f, 0.0f, -1.0f})
                PutFloat(stream, f);
            PutU32(stream, 0xFFFFFFFFu);
            PutFloat(stream, 0.0f);
            PutFloat(stream, 0.0f);
            PutFloat(stream, 0.5f);
            // The bone changes after 200 vertices and starts again at 0 from vertex 12,000. The
            // second bone is the next one along, with 59 followed by 0, so neighbouring stretches
            // of the strip share a bone.
            uint32_t bone = (v / 200) % 60;
            stream.push_back(uint8_t(bone));
            stream.push_back(uint8_t((bone + 1) % 60));
        }
        // Triangle t uses vertices t, t + 1 and t + 2; the highest index is therefore triangles +
        // 1, the last vertex.
        for (uint32_t t = 0; t < triangles; ++t)
            for (uint32_t k = 0; k < 3; ++k)
                PutU32(stream, t + k);
        for (uint32_t b = 0; b < 60; ++b)
        {
            // The length of 3 includes the closing zero. The two letters keep the 60 names apart:
            // bone 0 is "aa", bone 26 is "ab" and bone 27 is "bb".
            PutU32(stream, 3);
            stream.push_back(uint8_t('a' + b % 26));
            stream.push_back(uint8_t('a' + b / 26));
            stream.push_back(0);
            // Elements 0, 5, 10 and 15 are 1, which makes an identity matrix.
            for (int i = 0; i < 16; ++i)
                PutFloat(stream, i % 5 == 0 ? 1.0f : 0.0f);
        }
        // The parameter hides the member of the same name, so this-> is required.
        this->triangles = triangles;
    }

    // These values describe the stream written by the constructor, so its one material, two
    // weights and 60 bones have to change together with them.
    void Attributes(ZP_ATTRIBUTES& out) const
    {
        out.AddString("materials_num", "1");
        out.AddString("material0_triangles_num", std::to_string(triangles).c_str());
        out.AddString("weights_on_vertex", "2");
        out.AddString("bones_num", "60");
    }

    uint32_t vertices = 0;
    uint32_t triangles = 0;
    std::vector<uint8_t> stream;
};

bool BuildStrip(const StripMesh& mesh, std::vector<std::unique_ptr<RcMeshSplitter>>& parts)
{
    ZP_ATTRIBUTES attributes;
    mesh.Attributes(attributes);
    AttributeMemoryStream bytes(mesh.stream.data(), uint32_t(mesh.stream.size()));
    std::vector<MeshTextureSet> sets;
    std::vector<CString> names;
    std::vector<Matrix4> offsets;
    // The build record holds pointers to these locals and to the caller's parts, so they must all
    // last until BuildMeshParts returns. The texture sets, names and offsets are then dropped, and
    // the parts are what the caller keeps.
    MeshBuild build;
    build.attributes = &attributes;
    build.parts = &parts;
    build.stream = &bytes;
    build.header.vertexCount = mesh.vertices;
    build.header.triangleCount = mesh.triangles;
    build.textureSets = &sets;
    build.boneNames = &names;
    build.boneOffsets = &offsets;
    return BuildMeshParts(build);
}

void BM_MeshSplit100kTriangles60Bones(benchmark::State& state)
{
    StripMesh mesh(100000);
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS&) {
        ZP_ATTRIBUTES* statistics = g_kernel ? g_kernel->GetMemoryStatistics() : nullptr;
        // Must be set before the first build. The mesh uses bone indexes up to 59, well beyond the
        // 22 given here.
        if (statistics)
            statistics->SetInt("MaxVertexBlendMatrixIndex", 22);
        size_t parts = 0;
        for (auto _ : state)
        {
            // Declared inside the loop, so each build starts from an empty list, and destroying
            // the parts is included in the time.
            std::vector<std::unique_ptr<RcMeshSplitter>> built;
            if (!BuildStrip(mesh, built))
            {
                state.SkipWithError("the build failed");
                return;
            }
            // Carries the count out of the iteration for the counter below, since built is gone by
            // then.
            parts = built.size();
        }
        state.counters["parts"] = double(parts);
        state.SetItemsProcessed(int64_t(state.iterations()) * mesh.triangles);
    });
}
BENCHMARK(BM_MeshSplit100kTriangles60Bones)->Unit(benchmark::kMillisecond);

// A static part of `vertices` vertices uploaded on the service.
void MakeStaticPart(RcMeshSplitter& part, uint32_t vertices, uint32_t triangles, bool dynamic)
{
    part.format = MESH_FORMAT_STATIC;
    part.stride = 36;
    part.dynamic = dynamic;
    part.vertexCount = vertices;
    part.triangleCount = triangles;
    part.vertices.assign(size_t(vertices) * 36, 0);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        // The three moduli are different primes, so a position does not repeat before 97 * 89 * 83
        // = 716,539 vertices.
        float position[3] = {float(v % 97), float(v % 89), float(v % 83)};
        std::memcpy(part.vertices.data() + size_t(v) * 36, position, 12);
    }
    part.indices.resize(size_t(triangles) * 3);
    // Scatters the corners over the whole part instead of using neighbouring vertices: with 30,000
    // vertices, index 4 is 31,676 % 30,000 = 1,676. The product is formed in size_t and reduced
    // before it is narrowed.
    for (size_t i = 0; i < part.indices.size(); ++i)
        part.indices[i] = uint32_t((i * 7919) % vertices);
    // Comes last because the vertices and indexes have to be in place first. It also needs the
    // graphics service, so this helper is called from inside WithGraphicsService.
    part.Upload();
}

void BM_MeshMorphUpdate(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS&) {
        const uint32_t vertices = 5000, frames = 16;
        RcMeshSplitter part;
        MakeStaticPart(part, vertices, 1, true);
        // Three floats for each vertex of each frame, 16 * 5,000 * 3 = 240,000 in all; the sizes
        // here must match the counts given to the part.
        part.ownFrames.resize(size_t(frames) * vertices * 3);
        for (size_t i = 0; i < part.ownFrames.size(); ++i)
            part.ownFrames[i] = float(i % 1000) * 0.01f;
        part.morphFrameCount = frames;
        part.framesPerSecond = 30;
        part.cyclicBlend = 4;
        // With a fixed step the work does not depend on how fast the machine runs the loop. A step
        // of 0.01 s at 30 frames per second is 0.3 of a frame.
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = 0.01f;
        // Both values live outside the loop, so the animation can continue from one iteration to
        // the next.
        int32_t frame = 0;
        float clock = 0.0f;
        for (auto _ : state)
            benchmark::DoNotOptimize(AdvancePartMorph(part, frame, clock));
        // The switch belongs to the global kernel, so it is turned off again before other
        // benchmarks run.
        g_kernel->fixedStepEnabled = false;
        state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
    });
}
BENCHMARK(BM_MeshMorphUpdate);

void BM_MeshSortedDraw50kTriangles(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS& graphics) {
        RcMeshSplitter part;
        MakeStaticPart(part, 30000, 50000, false);
        IDirect3DDevice9* device = graphics.GetDevice();
        // One scene surrounds the whole loop, so its opening and closing stay out of the timing.
        device->BeginScene();
        for (auto _ : state)
            part.Draw(Matrix4(), nullptr, 0, true);
        device->EndScene();
        state.SetItemsProcessed(int64_t(state.iterations()) * 50000);
    });
}
BENCHMARK(BM_MeshSortedDraw50kTriangles)->Unit(benchmark::kMillisecond);

} // namespace
