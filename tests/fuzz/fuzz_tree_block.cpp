// Reads the input as the block of a procedural tree (the text after its
// class name) and grows it: the first byte picks the class (even: the
// branching tree, odd: the track-shaped tree). Whatever the block asks for,
// the growth stays within the tree limits, and the written block read back
// and written again grows the same bytes and the same text. Each tree grows
// with a small step budget.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "kernel/zp_heap.h"
#include "objects/scenery/zp_go_tree.h"
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_tree_block {

using namespace fuzz_sound;

// A failed check names its line before the target stops.
#define TREE_CHECK(condition)                                                                                     \
    do                                                                                                             \
    {                                                                                                              \
        if (!(condition))                                                                                          \
        {                                                                                                          \
            std::fprintf(stderr, "tree check failed at line %d\n", __LINE__);                                      \
            std::abort();                                                                                          \
        }                                                                                                          \
    } while (0)

namespace {

void Read(ZPIGObject& tree, const std::string& text)
{
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    tree.RegisterKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    parser.SetLineMode(true);
    CDynamicArray<GoLinkRecord> links;
    TREE_CHECK(tree.ReadFromScript(ZPUID(), parser, links, nullptr));
}

std::string Write(ZPIGObject& tree, const char* className)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    TREE_CHECK(tree.WriteToScript(buffer, length, nullptr));
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    const std::string head = std::string("\"") + className + "\"";
    const size_t at = text.find(head);
    return at == std::string::npos ? text : text.substr(at + head.size());
}

template <typename V> bool SameBytes(const std::vector<V>& a, const std::vector<V>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(V)) == 0);
}

// Each tree grows at most this many branches, leaves and steps.
constexpr uint32_t kBudget = 4096;

void Branching(const std::string& text)
{
    ZPTree tree(nullptr);
    tree.SetGrowthBudget(kBudget);
    Read(tree, text);
    TREE_CHECK(tree.CountBranches() <= TREE_MAX_ITEMS && tree.GetLeafCount() <= TREE_MAX_ITEMS);
    TREE_CHECK(tree.GetTrunkVertices().size() <= 65536 && tree.Root().rings >= 2);
    if (tree.dwflags & GOFLAG_NOT_SAVED)
        return;
    ZPTree once(nullptr), twice(nullptr);
    once.SetGrowthBudget(kBudget);
    twice.SetGrowthBudget(kBudget);
    Read(once, Write(tree, "ZPTree"));
    const std::string written = Write(once, "ZPTree");
    Read(twice, written);
    TREE_CHECK(Write(twice, "ZPTree") == written);
    TREE_CHECK(SameBytes(once.GetTrunkVertices(), twice.GetTrunkVertices()));
    TREE_CHECK(SameBytes(once.GetLeafVertices(), twice.GetLeafVertices()));
}

void Shaped(const std::string& text)
{
    ZPGoTree2 tree(nullptr);
    tree.SetGrowthBudget(kBudget);
    Read(tree, text);
    TREE_CHECK(tree.CountBranches() <= TREE_MAX_ITEMS && tree.GetLeafCount() <= TREE_MAX_ITEMS);
    TREE_CHECK(tree.GetTrunkVertices().size() <= TREE_MAX_TRUNK_VERTICES && tree.levelTrunks >= 1);
    if (tree.dwflags & GOFLAG_NOT_SAVED)
        return;
    ZPGoTree2 once(nullptr), twice(nullptr);
    once.SetGrowthBudget(kBudget);
    twice.SetGrowthBudget(kBudget);
    Read(once, Write(tree, "ZPGoTree2"));
    const std::string written = Write(once, "ZPGoTree2");
    Read(twice, written);
    TREE_CHECK(Write(twice, "ZPGoTree2") == written);
    TREE_CHECK(SameBytes(once.GetTrunkVertices(), twice.GetTrunkVertices()));
    TREE_CHECK(SameBytes(once.GetLeafVertices(), twice.GetLeafVertices()));
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        Branching(text);
    else
        Shaped(text);
    return 0;
}

} // namespace fuzz_tree_block

ZP_FUZZ_TARGET(fuzz_tree_block)
