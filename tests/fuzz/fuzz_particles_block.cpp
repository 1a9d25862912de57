// Reads any input as the body of a particle system's block, then runs the
// system for a few frames and fills its quads. The records never outnumber
// the capacity cap, every record query past the capacity answers false, and
// the block written reads back to the same text once settled.
#include "fuzz_registry.h"
#include "kernel/zp_heap.h"
#include "objects/effects/zp_go_particles.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_particles_block {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ReadWrite(const std::string& body)
{
    const std::string text = "\"fuzz\" \n{\n" + body + "\n}\n";
    ZP_PARSER parser(false);
    RegisterSceneKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    ZPParticlesSystem system(nullptr);
    CDynamicArray<GoLinkRecord> links;
    system.ReadFromScript(ZPUID(), parser, links, nullptr);
    Check(system.GetRecords().size() <= PARTICLES_MAX_CAPACITY);
    Check(system.GetNumber() <= PARTICLES_MAX_CAPACITY);
    // A bounded run: a huge emission speed is still cut by the records.
    for (int i = 0; i < 3; ++i)
        system.Update(0.05f);
    system.FillVertices(Matrix4());
    Check(system.GetDrawnCount() <= system.GetNumber());
    Vector3 p;
    Check(!system.IsParticleAlive(system.GetNumber()));
    Check(!system.GetParticlePosition(p, system.GetNumber()));
    char* buffer = nullptr;
    uint32_t length = 0;
    system.dwflags &= ~(1u << 22);
    system.WriteToScript(buffer, length, nullptr);
    std::string written(buffer ? buffer : "", length);
    MemFree(buffer);
    return written;
}

// The written block without its header and closing brace.
std::string Body(const std::string& written)
{
    const size_t open = written.find('{');
    const size_t close = written.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::string();
    return written.substr(open + 1, close - open - 1);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 14))
        return 0;
    // Once read back (the render-emitter bit of the defaults is refused on
    // reading), the written block reads back to itself.
    const std::string written = ReadWrite(std::string(reinterpret_cast<const char*>(data), size));
    const std::string settled = ReadWrite(Body(written));
    Check(ReadWrite(Body(settled)) == settled);
    return 0;
}

} // namespace fuzz_particles_block

ZP_FUZZ_TARGET(fuzz_particles_block)
