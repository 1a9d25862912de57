// The calls of the Steam interface over the back end in use, and the
// callback registry.

#include "platform/steam/steam_api.h"

#include "platform/steam/steam_local_store.h"

#include <algorithm>
#include <vector>

namespace {

struct SteamState
{
    std::unique_ptr<SteamBackend> backend;
    std::vector<CCallbackBase*> listeners;
    void (*warn)(const char*) = nullptr;
};

SteamState& State()
{
    static SteamState state;
    return state;
}

const void* RecordOf(const SteamPendingCallback& callback)
{
    switch (callback.id)
    {
    case k_iUserStatsReceived: return &callback.received;
    case k_iUserStatsStored: return &callback.stored;
    case k_iUserAchievementStored: return &callback.achievement;
    default: return nullptr;
    }
}

} // namespace

void SteamAPI_SetBackend(std::unique_ptr<SteamBackend> backend)
{
    State().backend = std::move(backend);
}

SteamBackend* SteamAPI_GetBackend()
{
    return State().backend.get();
}

bool SteamAPI_Init(const std::string& storePath)
{
    if (State().backend)
        return true;
    if (storePath.empty())
        return false;
    State().backend = std::make_unique<SteamLocalStore>(storePath);
    return true;
}

void SteamAPI_Shutdown()
{
    State().backend.reset();
}

void SteamAPI_SetWarningHook(void (*hook)(const char* text))
{
    State().warn = hook;
}

void SteamAPI_Warn(const std::string& text)
{
    if (State().warn)
        State().warn(text.c_str());
}

bool SteamAPI_IsRunning()
{
    return State().backend != nullptr;
}

ISteamUser* SteamUser()
{
    return State().backend ? State().backend->User() : nullptr;
}

ISteamUserStats* SteamUserStats()
{
    return State().backend ? State().backend->UserStats() : nullptr;
}

ISteamUtils* SteamUtils()
{
    return State().backend ? State().backend->Utils() : nullptr;
}

void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id)
{
    if (!callback || callback->m_registered)
        return;
    callback->m_iCallback = id;
    callback->m_registered = true;
    State().listeners.push_back(callback);
}

void SteamAPI_UnregisterCallback(CCallbackBase* callback)
{
    if (!callback || !callback->m_registered)
        return;
    auto& listeners = State().listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), callback), listeners.end());
    callback->m_registered = false;
}

void SteamAPI_RunCallbacks()
{
    SteamBackend* backend = State().backend.get();
    if (!backend)
        return;
    // Only what was ready when the delivery began: a listener that makes a
    // new callback sees it on the next call.
    std::vector<SteamPendingCallback> ready;
    SteamPendingCallback callback;
    while (backend->NextCallback(callback))
        ready.push_back(callback);
    for (const SteamPendingCallback& one : ready)
    {
        const void* record = RecordOf(one);
        if (!record)
            continue;
        // A listener may unregister another while it runs.
        const std::vector<CCallbackBase*> listeners = State().listeners;
        for (CCallbackBase* listener : listeners)
        {
            const auto& current = State().listeners;
            if (listener->GetICallback() == one.id &&
                std::find(current.begin(), current.end(), listener) != current.end())
                listener->Run(record);
        }
    }
}
