// Reads any input as an animation-state definition and walks what it holds.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_animation.h"
#include "support/log_capture.h"

namespace fuzz_state_definition {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.states");
    static ObjectRegistry registry;
    g_objectRegistry = &registry;
    folder.Write(data, size);
    {
        AnimationLibrary library;
        ZPUID id;
        Check(library.LoadStateDefinition("in.states", id));
        StateDefinition* definition = library.ResolveStateDefinition(id);
        Check(definition != nullptr);
        for (uint32_t i = 0; i < definition->GetStateCount(); ++i)
        {
            AnimationState* state = definition->GetState(int32_t(i));
            Check(definition->FindState(state->name.GetText()) <= int32_t(i));
            int32_t blend = 0;
            int32_t link = state->FindFollowUpLink(blend);
            Check(link < int32_t(state->links.size()));
        }
        library.ReleaseStateDefinition(id);
        Check(library.GetStateDefinitionCount() == 0);
    }
    g_objectRegistry = nullptr;
    return 0;
}

} // namespace fuzz_state_definition

ZP_FUZZ_TARGET(fuzz_state_definition)
