// The geometry service's passes beside the main scene on the null device:
// the shadow map over 1,000 casting boxes (Passes/ShadowMap1000CastersNull/
// engine), one contour, and a 64 x 64 height field. The shadow map beside its
// floor: the same target cleared and the built-in box's vertices drawn 1,000
// times straight to the device, one world matrix each, under the shadow
// technique.
#include "objects/model/zp_go_mesh.h"
#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "Headers/zp_mesh_part.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "geometry/zp_mesh_standin.h"
#include "mesh/zp_rc_mesh.h"
#include "platform/d3d9/d3d9.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Times the geometry service's extra passes, each benchmark inside a graphics service on the null
// backend with its own geometry service set in g_geometry. They share one scheme: make boxes on a
// grid, set up cameras or a request, then run the pass between graphics.Process(1) and
// graphics.Process(2), and delete the boxes while both services still exist. The shadow map comes
// in two forms, through RenderShadowMap and as direct device calls on the same target, so that the
// difference shows the cost of the engine's own handling.
constexpr uint32_t kCastsShadow = 1u << 20;

BenchServiceOptions NullOptions()
{
    BenchServiceOptions options;
    options.width = 256;
    options.height = 256;
    options.backend = "null";
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// count boxes on a grid in the scene, visible and casting shadows; empty
// when they cannot be made.
std::vector<ZPUID> MakeBoxes(ZP_GEOMETRY& geometry, int count)
{
    std::vector<ZPUID> ids;
    for (int i = 0; i < count; ++i)
    {
        ZPUID id;
        // An empty list is the only sign of failure, so one box that cannot be made gives up the
        // whole set, and callers test for emptiness.
        if (!geometry.CreateObject("ZPMesh", id, nullptr))
            return {};
        // The static cast relies on the object having just been created as "ZPMesh"; another type
        // name above would need another cast.
        auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
        if (!mesh->SetMesh("box", 0))
            return {};
        // Rows of 32 boxes, 1.5 apart, starting at -24 on both axes. Box 33 stands at x = -22.5, z
        // = -22.5; with 1,000 boxes the last row, at z = 22.5, holds only eight.
        mesh->SetPosition(Vector3(float(i % 32) * 1.5f - 24.0f, 0.0f, float(i / 32) * 1.5f - 24.0f));
        mesh->dwflags |= GOFLAG_VISIBLE | kCastsShadow;
        mesh->AddToScene();
        ids.push_back(id);
    }
    return ids;
}

void ShadowMap1000Casters(benchmark::State& state)
{
    WithGraphicsService(state, NullOptions(), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        // Installed before any box is made and undone when the body ends; declared after geometry,
        // so the global is given up before the object is destroyed.
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        const std::vector<ZPUID> ids = MakeBoxes(geometry, 1000);
        if (ids.empty() || !geometry.shadowMapTexture)
        {
            state.SkipWithError("no boxes or no shadow map");
            return;
        }
        graphics.SetCameraLookAt(Vector3(0.0f, 80.0f, -80.0f), Vector3(), Vector3(0.0f, 1.0f, 0.0f));
        geometry.SetShadowCamera(Vector3(10.0f, 60.0f, -10.0f), Vector3());
        geometry.SetShadowFrustumSize(60.0f, 60.0f, 100.0f);
        // One frame culls the main set the shadow pass draws.
        graphics.Process(1);
        geometry.Process(4);
        graphics.Process(2);
        for (auto _ : state)
        {
            // Both Process calls are inside the timing. The floor benchmark makes the same two
            // calls, so they weigh on both results alike.
            graphics.Process(1);
            benchmark::DoNotOptimize(geometry.RenderShadowMap());
            graphics.Process(2);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
        // The ids belong to this geometry service, so the boxes are deleted before it goes out of
        // scope.
        for (const ZPUID& id : ids)
            geometry.DeleteObject(id);
    });
}

void ShadowMap1000CastersFloor(benchmark::State& state)
{
    WithGraphicsService(state, NullOptions(), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        const std::vector<ZPUID> ids = MakeBoxes(geometry, 1000);
        // LoadMeshPart fills in this reference, and GetMeshResource then uses it to find the
        // resource, so the second call is made only if the first succeeds.
        int32_t ref[2] = {-1, 0};
        ZPMeshResource* box = geometry.LoadMeshPart("box", ref, false) ? geometry.GetMeshResource(ref) : nullptr;
        // Only the built-in part exposes the vertex and index arrays that the direct draw needs. A
        // draw part of another type gives null here and ends the benchmark at the check below.
        auto* part = box ? dynamic_cast<BuiltInMeshPart*>(box->GetDrawPart()) : nullptr;
        IDirect3DDevice9* device = graphics.GetDevice();
        if (ids.empty() || !geometry.shadowMapTexture || !part || part->indices.empty() || !device)
        {
            state.SkipWithError("no boxes, box part or shadow map");
            return;
        }
        // Matrices are copied out before the loop, so the floor pays for no object lookups while
        // drawing.
        std::vector<Matrix4> worlds;
        for (const ZPUID& id : ids)
            worlds.push_back(ZPIGObject::FromUid(id)->worldMatrix);
        const Vector3 up(0.0f, 1.0f, 0.0f);
        graphics.SetCameraLookAt(Vector3(0.0f, 80.0f, -80.0f), Vector3(), up);
        const int32_t inShadow = graphics.FindTechnique("in_shadow");
        const LONG w = LONG(geometry.shadowMapTexture->GetWidth()), h = LONG(geometry.shadowMapTexture->GetHeight());
        for (auto _ : state)
        {
            graphics.Process(1);
            // The current target is saved before it is replaced, and restored after the pass.
            // Camera and viewport are set back by hand below, so that each round starts from the
            // same state.
            graphics.SaveRenderTarget();
            graphics.SetRenderTarget(geometry.shadowMapTexture, geometry.shadowMapDepth, nullptr);
            graphics.Clear(7, 0xFFFFFFFFu, 1.0f, 0, nullptr);
            graphics.SetViewport(RECT{2, 2, w - 4, h - 4});
            graphics.SetCameraLookAt(Vector3(10.0f, 60.0f, -10.0f), Vector3(), up);
            graphics.BeginTechnique(nullptr, inShadow);
            // Without shaders Direct3D 9 uses its fixed-function pipeline, which takes the world
            // matrix from SetTransform and the vertex layout from SetFVF. The flags must therefore
            // describe BuiltInVertex exactly: position, normal and diffuse colour.
            graphics.SetVertexShader(nullptr);
            graphics.SetPixelShader(nullptr);
            device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
            for (const Matrix4& world : worlds)
            {
                device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(world.m));
                // Vertices and indices are passed from ordinary memory in every call, with no
                // buffers. The count is in triangles, three indices each, so 36 indices would make
                // 12; the format requires the indices to be 16 bits wide.
                device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(part->vertices.size()),
                                               uint32_t(part->indices.size() / 3), part->indices.data(),
                                               D3DFMT_INDEX16, part->vertices.data(), sizeof(BuiltInVertex));
            }
            graphics.EndTechnique(nullptr, inShadow);
            graphics.SetCameraLookAt(Vector3(0.0f, 80.0f, -80.0f), Vector3(), up);
            graphics.RestoreRenderTarget();
            RECT screen;
            graphics.GetScreenRect(screen);
            graphics.SetViewport(screen);
            graphics.Process(2);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
        for (const ZPUID& id : ids)
            geometry.DeleteObject(id);
    });
}

void OneContour(benchmark::State& state)
{
    WithGraphicsService(state, NullOptions(), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        const std::vector<ZPUID> ids = MakeBoxes(geometry, 1);
        if (ids.empty())
        {
            state.SkipWithError("no box");
            return;
        }
        ZPIGObject::FromUid(ids[0])->SetAlpha(1.0f, false);
        // The camera looks at (-24, 0, -24), which is where the grid formula in MakeBoxes puts box
        // 0.
        graphics.SetCameraLookAt(Vector3(0.0f, 2.0f, -4.0f), Vector3(-24.0f, 0.0f, -24.0f),
                                 Vector3(0.0f, 1.0f, 0.0f));
        for (auto _ : state)
        {
            graphics.Process(1);
            // The contour is added and cleared within each round. Without the clear the list would
            // grow by one every time, and later rounds would draw more than earlier ones.
            geometry.AddContour(ids[0], 0xFFFF8000u);
            for (uint32_t i = 0; i < geometry.contourList.GetCount(); ++i)
                geometry.DrawContour(geometry.contourList[i]);
            geometry.ClearContours();
            graphics.Process(2);
        }
        geometry.DeleteObject(ids[0]);
    });
}

void HeightField64(benchmark::State& state)
{
    WithGraphicsService(state, NullOptions(), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        // 64 boxes fill two rows of the grid, at z = -24 and z = -22.5.
        const std::vector<ZPUID> ids = MakeBoxes(geometry, 64);
        HeightFieldRequest request;
        request.eye = Vector3(0.0f, 40.0f, 0.0f);
        request.target = Vector3();
        // An area of 48 by 48 units over 64 by 64 values makes each value stand for 0.75 units.
        request.areaWidth = request.areaHeight = 48.0f;
        request.width = request.height = 64;
        for (auto _ : state)
        {
            graphics.Process(1);
            float* values = geometry.RenderHeightField(&request);
            benchmark::DoNotOptimize(values);
            // The caller owns the returned values and frees them in every round; a null result has
            // nothing to free.
            if (values)
                MemFree(values);
            graphics.Process(2);
        }
        // Items are height values, 4,096 for each round, so the rate reads as values per second.
        state.SetItemsProcessed(state.iterations() * 64 * 64);
        for (const ZPUID& id : ids)
            geometry.DeleteObject(id);
    });
}

} // namespace

// The shared prefix with /engine and /floor lists the two shadow map results together, and one
// filter on the prefix runs both.
BENCHMARK(ShadowMap1000Casters)->Name("Passes/ShadowMap1000CastersNull/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShadowMap1000CastersFloor)->Name("Passes/ShadowMap1000CastersNull/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(OneContour)->Name("Passes/OneContourNull")->Unit(benchmark::kMicrosecond);
BENCHMARK(HeightField64)->Name("Passes/HeightField64x64Null")->Unit(benchmark::kMicrosecond);
