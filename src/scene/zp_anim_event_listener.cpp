/*
 * Turns three named animation events into sound and effect calls; other names are ignored and the
 * result is 0 either way. The sound service is looked up once, at construction, but the FX manager
 * again for each "Fx" event. Order matters: bones taken by "SetCasterBones" stay in the shared
 * target record for later "Fx" events.
 */
#include "scene/zp_anim_event_listener.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "sound/zp_sound_service.h"

#include <cstring>

namespace {

constexpr const char* kFxManagerClass = "GMMRVFXMANAGER";

FxPlayerInterface* FindFxManager()
{
    if (!g_kernel)
        return nullptr;
    MelHandle handle = g_kernel->FindFirstObject(kFxManagerClass);
    // The cast gives null for a missing object and for one without this interface alike, so one
    // test covers both.
    return dynamic_cast<FxPlayerInterface*>(g_kernel->GetObject(handle));
}

// The process's sound service (start-up sets it to the kernel's), else the
// kernel's service of that name.
SoundService* FindSoundService()
{
    if (g_soundService || !g_kernel)
        return g_soundService;
    return dynamic_cast<SoundService*>(g_kernel->FindService("SoundService"));
}

} // namespace

AnimEventListener::AnimEventListener() : m_sound(FindSoundService())
{
    if (g_kernel && !g_kernel->GetObject(g_kernel->FindFirstObject(kFxManagerClass)))
        g_kernel->CreateObject(kFxManagerClass);
}

AnimEventListener::~AnimEventListener() = default;

int32_t AnimEventListener::OnMessage(const char* eventName, const ZPUID*, MESSAGE& message)
{
    if (!eventName)
        return 0;
    if (std::strcmp(eventName, "Sound") == 0)
    {
        const char* file = message.GetString();
        if (m_sound)
            m_sound->PlayOnce(file ? file : "", 1.0f);
    }
    else if (std::strcmp(eventName, "Fx") == 0)
    {
        const char* file = message.GetString();
        // The record outlives the event, so the offset is cleared while the stored bones stay.
        for (float& part : m_target.offset)
            part = 0.0f;
        if (FxPlayerInterface* manager = FindFxManager())
            manager->PlayFxForObject(file ? file : "", "lighting", m_target);
    }
    else if (std::strcmp(eventName, "SetCasterBones") == 0)
        message.GetUid(m_target.casterBones);
    return 0;
}
