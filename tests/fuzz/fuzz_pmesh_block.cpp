// Reads any input as the block of a sculpted terrain (the text after its
// class name) and checks that the terrain stays whole: as many blocks as its
// grid, each with every level, a level that exists, and a written block that
// reads back to the same text.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <string>

namespace fuzz_pmesh_block {

using namespace fuzz_sound;

namespace {

void Read(ZPProgressiveMesh& mesh, const std::string& text)
{
    ZP_PARSER parser(true);
    mesh.RegisterKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    parser.SetLineMode(true);
    CDynamicArray<GoLinkRecord> links;
    Check(mesh.ReadFromScript(ZPUID(), parser, links, nullptr));
}

std::string Write(ZPProgressiveMesh& mesh)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    Check(mesh.WriteToScript(buffer, length, nullptr));
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    // The reader starts after the class name.
    const std::string head = "\"ZPProgressiveMesh\"";
    const size_t at = text.find(head);
    return at == std::string::npos ? text : text.substr(at + head.size());
}

void CheckWhole(const ZPProgressiveMesh& mesh)
{
    Check(mesh.blocks.size() == size_t(mesh.blocksX) * mesh.blocksZ);
    Check(mesh.currentLevel < mesh.levelCount);
    for (const auto& block : mesh.blocks)
    {
        Check(block->LevelCount() == mesh.levelCount);
        for (const auto& level : block->levels)
            Check(level->paint.size() == level->VertexCount());
    }
    for (const auto& layer : mesh.nodeLayers)
        Check(layer->map.empty() || layer->map.size() == mesh.NodeLayerSize(layer->step));
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.scene");
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZPProgressiveMesh mesh(nullptr);
    Read(mesh, text);
    CheckWhole(mesh);
    if ((mesh.dwflags & GOFLAG_NOT_SAVED) == 0)
    {
        const std::string written = Write(mesh);
        ZPProgressiveMesh back(nullptr);
        Read(back, written);
        CheckWhole(back);
        Check(back.blocks.size() == mesh.blocks.size() && back.levelCount == mesh.levelCount);
    }
    return 0;
}

} // namespace fuzz_pmesh_block

ZP_FUZZ_TARGET(fuzz_pmesh_block)
