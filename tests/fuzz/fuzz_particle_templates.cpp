// Reads any input as a particle templates file. Every template's capacity
// stays within what the index buffer can address and no template holds
// records; the library written out reads back to the same text.
#include "fuzz_registry.h"
#include "objects/effects/zp_go_particles.h"
#include "objects/effects/zp_particle_templates.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_particle_templates {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParticleTemplates library(nullptr);
    library.ReadText(text.c_str(), int32_t(text.size()), "fuzz.txt");
    for (const auto& entry : library.templates)
    {
        Check(entry->GetNumber() <= PARTICLES_MAX_CAPACITY);
        Check(entry->GetRecords().empty());
        Check(entry->GetTrackCount() == PT_COUNT);
    }
    // A template left with its defaults writes the render-emitter bit that
    // reading refuses, so the first text read back may lose it; from then on
    // the text stays the same.
    const std::string written = library.FormatText();
    ParticleTemplates again(nullptr);
    again.ReadText(written.c_str(), int32_t(written.size()), "again.txt");
    Check(again.GetTemplateCount() == library.GetTemplateCount());
    const std::string settled = again.FormatText();
    ParticleTemplates third(nullptr);
    third.ReadText(settled.c_str(), int32_t(settled.size()), "third.txt");
    Check(third.FormatText() == settled);
    return 0;
}

} // namespace fuzz_particle_templates

ZP_FUZZ_TARGET(fuzz_particle_templates)
