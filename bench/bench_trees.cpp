// The procedural trees: growing each sample template (hierarchy, tubes,
// twig sprites and leaf cards, without a device) from its scene block.
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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

} // namespace
