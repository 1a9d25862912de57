// The procedural trees: growing each sample template (hierarchy, tubes,
// twig sprites and leaf cards, without a device) from its scene block; one
// frame of a forest of 500 such trees (each updated and drawn) against the
// same triangles drawn as one plain static mesh, on the null device.
#include "bench_graphics_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The template's tree block read into a tree of its own.
std::unique_ptr<ZPGoTree2> LoadTemplate(const char* name)
{
    std::ifstream in(std::string(ZP_SOURCE_DIR "/data/Resources/TreesTemplate/") + name + ".scene");
    std::stringstream text;
    text << in.rdbuf();
    std::string block = text.str();
    const std::string head = "\"ZPGoTree2\"";
    const size_t at = block.find(head);
    if (at == std::string::npos)
        return nullptr;
    block = block.substr(at + head.size());
    auto tree = std::make_unique<ZPGoTree2>(nullptr);
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    tree->RegisterKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(block.c_str(), int32_t(block.size()));
    CDynamicArray<GoLinkRecord> links;
    tree->ReadFromScript(ZPUID(), parser, links, nullptr);
    return tree;
}

void TreeTemplateGrow(benchmark::State& state)
{
    const char* name = state.range(0) == 0 ? "oak" : "pine";
    std::unique_ptr<ZPGoTree2> tree = LoadTemplate(name);
    if (!tree)
    {
        state.SkipWithError("the template cannot be read");
        return;
    }
    for (auto _ : state)
    {
        tree->Rebuild();
        benchmark::DoNotOptimize(tree->GetTrunkVertices().data());
    }
    state.SetLabel(name);
    state.counters["branches"] = double(tree->CountBranches());
    state.counters["trunk_vertices"] = double(tree->GetTrunkVertices().size());
    state.counters["leaves"] = double(tree->GetLeafCount());
}
BENCHMARK(TreeTemplateGrow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 500 trees, the two templates in turn, on a grid in front of the camera.
std::vector<std::unique_ptr<ZPGoTree2>> PlantForest()
{
    std::vector<std::unique_ptr<ZPGoTree2>> trees;
    for (int i = 0; i < 500; ++i)
    {
        std::unique_ptr<ZPGoTree2> tree = LoadTemplate(i % 2 ? "pine" : "oak");
        if (!tree)
            return {};
        tree->SetPosition(Vector3(float(i % 25) * 4.0f - 48.0f, 0.0f, float(i / 25) * 4.0f + 5.0f));
        trees.push_back(std::move(tree));
    }
    return trees;
}

void ForestFrame(benchmark::State& state)
{
    const bool trees = state.range(0) == 1;
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        graphics.SetCameraLookAt(Vector3(0.0f, 20.0f, -30.0f), Vector3(0.0f, 0.0f, 40.0f), Vector3(0.0f, 1.0f, 0.0f));
        std::vector<std::unique_ptr<ZPGoTree2>> forest = PlantForest();
        if (forest.empty())
        {
            state.SkipWithError("the templates cannot be read");
            return;
        }
        // The same triangles as one mesh: every trunk and every leaf card.
        std::vector<Tree2TrunkVertex> vertices;
        std::vector<uint32_t> indices;
        for (const auto& tree : forest)
        {
            const uint32_t base = uint32_t(vertices.size());
            vertices.insert(vertices.end(), tree->GetTrunkVertices().begin(), tree->GetTrunkVertices().end());
            for (uint32_t index : tree->GetTrunkIndices())
                indices.push_back(base + index);
            const uint32_t leaves = uint32_t(vertices.size());
            for (const Tree2LeafVertex& v : tree->GetLeafVertices())
                vertices.push_back(Tree2TrunkVertex{v.x, v.y, v.z, 0.0f, 1.0f, 0.0f, v.u, v.v});
            for (uint32_t k = 0; k < tree->GetLeafCount(); ++k)
                for (uint32_t index : {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k})
                    indices.push_back(leaves + index);
        }
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        void* out = nullptr;
        const uint32_t vbBytes = uint32_t(vertices.size() * sizeof(Tree2TrunkVertex));
        const uint32_t ibBytes = uint32_t(indices.size() * sizeof(uint32_t));
        if (FAILED(graphics.CreateVertexBuffer(vbBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vb, "bench", 0)) ||
            FAILED(graphics.CreateIndexBuffer(ibBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, ib, "bench",
                                              0)) ||
            !vb || !ib)
        {
            state.SkipWithError("the static mesh cannot be made");
            return;
        }
        if (SUCCEEDED(vb->Lock(0, vbBytes, &out, 0)) && out)
        {
            std::memcpy(out, vertices.data(), vbBytes);
            vb->Unlock();
        }
        if (SUCCEEDED(ib->Lock(0, ibBytes, &out, 0)) && out)
        {
            std::memcpy(out, indices.data(), ibBytes);
            ib->Unlock();
        }
        for (auto _ : state)
        {
            graphics.Process(1);
            if (trees)
                for (auto& tree : forest)
                {
                    tree->Process();
                    tree->Render();
                }
            else
            {
                graphics.BeginTechnique("model", -1);
                graphics.GetDevice()->SetStreamSource(0, vb, 0, sizeof(Tree2TrunkVertex));
                graphics.GetDevice()->SetIndices(ib);
                graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(vertices.size()), 0,
                                              uint32_t(indices.size() / 3));
                graphics.EndTechnique("model", -1);
            }
            graphics.Process(2);
        }
        state.counters["triangles"] = double(indices.size() / 3);
        graphics.ReleaseVertexBuffer(vb);
        graphics.ReleaseIndexBuffer(ib);
        forest.clear();
    });
}
BENCHMARK(ForestFrame)->Arg(1)->ArgName("five_hundred_trees")->Unit(benchmark::kMicrosecond);
BENCHMARK(ForestFrame)->Arg(0)->ArgName("one_static_mesh")->Unit(benchmark::kMicrosecond);

} // namespace
