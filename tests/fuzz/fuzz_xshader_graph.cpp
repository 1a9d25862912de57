// Reads the input as an xshader graph file for two variants, links it into
// the two program texts (no compile: there is no device) and runs the draw
// calls of its blocks. Any text must give a graph; connections that loop
// must end the walks; the texts must be as long as they say.

#include "fuzz_registry.h"
#include "kernel/zp_log.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_shaderlinker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace fuzz_xshader_graph {

namespace {

void Quiet(const char*, size_t, void*) {}

void Check(const char* text, uint32_t length)
{
    if ((text == nullptr) != (length == 0) || (text && std::strlen(text) != length))
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    // Each block costs a few bytes of text; a bounded file keeps the walks,
    // which are linear in the blocks, fast.
    if (size > 1 << 14)
        return 0;
    LogSetSink(&Quiet, nullptr);
    static ZP_XSHADER_MANAGER manager;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int32_t wov : {0, size > 0 ? int32_t(data[0] % 5) : 3})
    {
        ZPXShaderParams params;
        params.Wov = wov;
        params.Lp = wov & 1;
        bool extension = false;
        std::unique_ptr<ZPModelShader> model;
        std::unique_ptr<ZPXShaderGraph> graph(
            manager.ParseXShaderGraph("system\\xshader\\fuzz.xshader", text.c_str(), params, extension, model));
        if (!graph || extension != (graph->FindBlock("Extension") != nullptr))
            std::abort();
        Check(graph->VertexText, graph->VertexTextLength);
        Check(graph->PixelText, graph->PixelTextLength);
        // A second link of the same graph, as a reload would.
        GenerateHlslText(*graph);
        Check(graph->VertexText, graph->VertexTextLength);
        graph->Apply(&manager);
        graph->Unapply(&manager);
    }
    LogSetSink(nullptr, nullptr);
    return 0;
}

} // namespace fuzz_xshader_graph

ZP_FUZZ_TARGET(fuzz_xshader_graph)
