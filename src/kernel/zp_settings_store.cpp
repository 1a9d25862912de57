/*
 * Lets kernel settings and their store turn up in either order. While g_settingsStore is null, a
 * registrar's entry is queued. RegisterProcessSettings sets the store and binds the queue in
 * registration order; later registrars bind directly.
 */
#include "kernel/zp_settings_store.h"

#include "kernel/zp_globals.h"

#include <vector>

namespace {

// Only pointers are held, so the name and the storage must outlive the wait in the queue.
struct PendingSetting
{
    const char* name;
    SettingKind kind;
    void* storage;
};

// Settings registered before the store; static registrations run before main
// on one thread.
std::vector<PendingSetting>& Pending()
{
    static std::vector<PendingSetting> s_pending;
    return s_pending;
}

void Bind(const char* name, SettingKind kind, void* storage)
{
    if (g_settingsStore)
        g_settingsStore->BindSetting(name, kind, storage);
    else
        Pending().push_back({name, kind, storage});
}

} // namespace

void RegisterProcessSettings(SettingsStore* store)
{
    g_settingsStore = store;
    if (!store)
        return;
    for (const PendingSetting& setting : Pending())
        store->BindSetting(setting.name, setting.kind, setting.storage);
    // Emptied so that a second store is not given these again.
    Pending().clear();
}

KernelSettingRegistrar::KernelSettingRegistrar(const char* name, int32_t& storage)
{
    Bind(name, SettingKind::Int, &storage);
}

KernelSettingRegistrar::KernelSettingRegistrar(const char* name, float& storage)
{
    Bind(name, SettingKind::Float, &storage);
}

KernelSettingRegistrar::KernelSettingRegistrar(const char* name, CString& storage)
{
    Bind(name, SettingKind::String, &storage);
}
