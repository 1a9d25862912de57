// The scene at 10,000 objects: a scene text read into the tree, the tree
// written back, and a search by name that walks the whole tree.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;

// 100 groups of 99 groups each below the root: 10,000 objects.
std::string LargeSceneText()
{
    std::string text = "group \"Scene Root\" \r\n{\r\n\tdwflags 1\r\n";
    for (int g = 0; g < kGroups; ++g)
    {
        text += "\tchild group \"group " + std::to_string(g) + "\" \r\n{\r\n\tcoords " + std::to_string(g) +
                ",0,0,0,0,0\r\n\tdwflags 1\r\n\tattr \"index\" \"" + std::to_string(g) + "\"\r\n";
        for (int c = 0; c < kPerGroup; ++c)
            text += "\tchild group \"item " + std::to_string(g) + "." + std::to_string(c) +
                    "\" \r\n{\r\n\tcoords 0,1,0,0,0,0\r\n\tdwflags 1\r\n}\r\n";
        text += "}\r\n";
    }
    return text + "}\r\n";
}

struct SceneWorld
{
    SceneWorld()
    {
        // Unknown lines and the load's notes stay out of the timing.
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        scene.Start();
    }
    ~SceneWorld()
    {
        LogSetSink(nullptr, nullptr);
        scene.Shutdown();
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }
    bool Load(const std::string& text)
    {
        return scene.LoadSceneText(text.c_str(), int32_t(text.size()), "large.scene");
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
};

void SceneLoad10000(benchmark::State& state)
{
    const std::string text = LargeSceneText();
    SceneWorld world;
    for (auto _ : state)
        if (!world.Load(text))
            state.SkipWithError("the scene did not load");
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

// The same scene in its binary form, tokenised as the converter does.
std::string LargeSceneBinary(SceneWorld& world)
{
    const std::string text = LargeSceneText();
    ZP_PARSER& parser = world.scene.GetParser();
    parser.SetBinaryMode(false);
    parser.SetLineMode(false);
    parser.SetText(text.c_str(), int32_t(text.size()));
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    ConvertTokensToBinary(parser, out);
    parser.SetText("", 0);
    parser.SetLineMode(true);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Against SceneLoad10000: the text scanning the binary form skips.
void SceneLoadBinary10000(benchmark::State& state)
{
    SceneWorld world;
    const std::string binary = LargeSceneBinary(world);
    for (auto _ : state)
        if (!world.Load(binary))
            state.SkipWithError("the scene did not load");
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

void SceneSave10000(benchmark::State& state)
{
    SceneWorld world;
        state.SkipWithError("the scene did not load");
    for (auto _ : state)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        world.scene.WriteSceneBlock(buffer, length, nullptr);
        benchmark::DoNotOptimize(length);
        MemFree(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

void SceneFindObject10000(benchmark::State& state)
{
    SceneWorld world;
    if (!world.Load(LargeSceneText()))
        state.SkipWithError("the scene did not load");
    ZPUID found;
    for (auto _ : state)
    {
        // The last object in pre-order: the whole tree is walked.
        world.scene.FindObject(found, "item 99.98", nullptr);
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(SceneLoad10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadBinary10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneSave10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneFindObject10000)->Unit(benchmark::kMicrosecond);
