// Model meshes on the null device: building the model meshes of a 30,000
// vertex grid under a static description (ModelMeshes/BuildStatic30000/engine)
// and of the sample bones45 under the one-bone skinned description (vertices
// per second), and the flag's morph frame updates (vertices written per
// second). The static build beside its floor: the grid's positions, normals
// and texture coordinates interleaved straight into a vertex buffer of the
// device and its triangles into a 16-bit index buffer.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "mesh/zp_xmesh_manager.h"
#include "platform/d3d9/d3d9.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A grid of side x side vertices with normals and one texture-coordinate set.
void MakeGrid(XMeshModel& model, uint32_t side)
{
    model.uniqueName = "grid";
    model.vertexnum = side * side;
    model.positions.resize(model.vertexnum);
    model.normals.assign(model.vertexnum, Vector3(0.0f, 1.0f, 0.0f));
    std::vector<float> uv(size_t(model.vertexnum) * 2);
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t i = 0; i < side; ++i)
        {
            const uint32_t v = j * side + i;
            model.positions[v] = Vector3(float(i), 0.0f, float(j));
            uv[2 * v] = float(i) / float(side);
            uv[2 * v + 1] = float(j) / float(side);
        }
    model.uvSets.emplace_back("uv0", std::move(uv));
    for (uint32_t j = 0; j + 1 < side; ++j)
        for (uint32_t i = 0; i + 1 < side; ++i)
        {
            const uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            model.triangles.push_back({a, c, b});
            model.triangles.push_back({b, c, d});
        }
    model.trianglesnum = uint32_t(model.triangles.size());
}

void Describe(MeshEffectDescription& description, const char* text)
{
    ApplyMeshEffectText(description, text, int32_t(std::strlen(text)), false);
}

// Builds and releases the meshes of one model each iteration.
void BuildMeshes(benchmark::State& state, ModelLibrary& library, const ZPUID& model, const ZPUID& description,
                 uint32_t vertices)
{
    std::vector<ZPUID> meshes;
    for (auto _ : state)
    {
        meshes.clear();
        if (!library.MakeModelMeshes(model, description, meshes) || meshes.empty())
        {
            state.SkipWithError("no model meshes");
            return;
        }
        state.PauseTiming();
        for (const ZPUID& id : meshes)
            library.ReleaseModelMeshPart(id);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
}

void BM_ModelMeshBuildStatic(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ModelLibrary library;
        XMeshModel model;
        MakeGrid(model, 174);
        MeshEffectDescription description;
        Describe(description, "normal = 1\nvertex_uv 0 = uv0");
        BuildMeshes(state, library, model.id.uid, description.id.uid, model.vertexnum);
    });
}
BENCHMARK(BM_ModelMeshBuildStatic)->Name("ModelMeshes/BuildStatic30000/engine")->Unit(benchmark::kMillisecond);

void BM_ModelMeshBuildStaticPlain(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        XMeshModel model;
        MakeGrid(model, 174);
        IDirect3DDevice9* device = graphics.GetDevice();
        const uint32_t stride = 32;
        const std::vector<float>& uv = model.uvSets.front().second;
        for (auto _ : state)
        {
            IDirect3DVertexBuffer9* vertices = nullptr;
            IDirect3DIndexBuffer9* indices = nullptr;
            void* data = nullptr;
            if (FAILED(device->CreateVertexBuffer(model.vertexnum * stride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                  &vertices, nullptr)) ||
                FAILED(vertices->Lock(0, 0, &data, 0)))
            {
                state.SkipWithError("no vertex buffer");
                return;
            }
            float* out = static_cast<float*>(data);
            for (uint32_t v = 0; v < model.vertexnum; ++v, out += 8)
            {
                std::memcpy(out, &model.positions[v].x, 12);
                std::memcpy(out + 3, &model.normals[v].x, 12);
                out[6] = uv[2 * size_t(v)];
                out[7] = uv[2 * size_t(v) + 1];
            }
            vertices->Unlock();
            if (FAILED(device->CreateIndexBuffer(model.trianglesnum * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                 D3DPOOL_DEFAULT, &indices, nullptr)) ||
                FAILED(indices->Lock(0, 0, &data, 0)))
            {
                vertices->Release();
                state.SkipWithError("no index buffer");
                return;
            }
            uint16_t* index = static_cast<uint16_t*>(data);
            for (const auto& triangle : model.triangles)
                for (uint32_t corner : {triangle[0], triangle[1], triangle[2]})
                    *index++ = uint16_t(corner);
            indices->Unlock();
            state.PauseTiming();
            vertices->Release();
            indices->Release();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(model.vertexnum));
    });
}
BENCHMARK(BM_ModelMeshBuildStaticPlain)->Name("ModelMeshes/BuildStatic30000/floor")->Unit(benchmark::kMillisecond);

void BM_ModelMeshBuildSkinned(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ModelLibrary library;
        const ZPUID file = library.LoadModel("Resources\\Test\\bones45.mdl", false);
        std::vector<ZPUID> models;
        library.GetModelGroupAt(file, 0, models, nullptr);
        const ZPUID description = library.LoadEffectDescription("Resources\\Test\\skinned1.mfx");
        const XMeshModel* model = models.empty() ? nullptr : ModelLibrary::ResolveModel(models[0]);
        if (!model)
        {
            state.SkipWithError("bones45 did not load");
            return;
        }
        BuildMeshes(state, library, model->id.uid, description, model->vertexnum);
    });
}
BENCHMARK(BM_ModelMeshBuildSkinned)->Unit(benchmark::kMicrosecond);

void BM_ModelMorphFrameUpdate(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ModelLibrary library;
        const ZPUID file = library.LoadModel("Resources\\Models\\Flag\\flag.mdl", false);
        std::vector<ZPUID> models, meshes;
        library.GetModelGroupAt(file, 0, models, nullptr);
        const ZPUID description = library.LoadEffectDescription("Resources\\Models\\Flag\\flag.mfx");
        const ZPUID frames = library.LoadVertexFrames("Resources\\Models\\Flag\\flag.vfr");
        if (models.empty() || !library.MakeModelMeshes(models[0], description, meshes) || meshes.empty() ||
            !library.AttachVertexFrames(meshes[0], 0, frames))
        {
            state.SkipWithError("the flag did not load");
            return;
        }
        const uint32_t vertices = ModelLibrary::ResolveMesh(meshes[0])->vertexCount;
        uint32_t frame = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i, ++frame)
            {
                library.SetModelMeshFrames(meshes[0], 0, frame % 10, (frame + 1) % 10, 0.0f);
                library.UpdateMorphFrames(meshes[0]);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * 1000 * int64_t(vertices));
    });
}
BENCHMARK(BM_ModelMorphFrameUpdate)->Unit(benchmark::kMillisecond);

} // namespace
