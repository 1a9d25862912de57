// Reads the input as a technique file, writes the technique and reads the
// written text back: the second reading must give the same states in the
// same order (values may differ where the writer cannot say them again, as
// for a number where a keyword belongs).

#include "fuzz_registry.h"
#include "graphics/zp_technique_manager.h"
#include "kernel/zp_log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_technique_file {

namespace {

void Quiet(const char*, size_t, void*) {}

bool SameStates(const std::vector<ZPTechniqueStageState>& a, const std::vector<ZPTechniqueStageState>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Type != b[i].Type || a[i].TypeToken != b[i].TypeToken)
            return false;
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    LogSetSink(&Quiet, nullptr);
    ZP_TECHNIQUE_MANAGER manager;
    // The bytes as they come: no NUL after them, so a read past the end is
    // the sanitizer's to see.
    const int32_t id = manager.LoadTechniqueText(-1, "fuzz", reinterpret_cast<const char*>(data), uint32_t(size));
    if (id != 0 || manager.GetCount() != 1)
        std::abort();
    const ZPTechnique& technique = manager.Get(id);
    const std::string written = manager.WriteTechniqueText(technique);
    const ZPTechnique& again = manager.Get(manager.LoadTechniqueText(-1, "again", written.data(), uint32_t(written.size())));
    if (again.RenderStates.size() != technique.RenderStates.size())
        std::abort();
    for (size_t i = 0; i < technique.RenderStates.size(); ++i)
        if (again.RenderStates[i].State != technique.RenderStates[i].State ||
            again.RenderStates[i].StateToken != technique.RenderStates[i].StateToken)
            std::abort();
    if (!SameStates(again.StageStates, technique.StageStates) || !SameStates(again.SamplerStates, technique.SamplerStates))
        std::abort();
    LogSetSink(nullptr, nullptr);
    return 0;
}

} // namespace fuzz_technique_file

ZP_FUZZ_TARGET(fuzz_technique_file)
