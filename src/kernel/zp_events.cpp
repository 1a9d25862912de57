#include "kernel/zp_events.h"

#include "kernel/zp_log.h"

namespace {
// Where the kernel's event broadcast reports a re-entered event.
constexpr int kReentryCheckLine = 942;
} // namespace

void EventHooks::AddHook(ProcessHook hook)
{
    if (hook && m_hooks.Find(hook) < 0)
        m_hooks.Add(hook);
}

void EventHooks::RemoveHook(ProcessHook hook)
{
    int index = m_hooks.Find(hook);
    if (index >= 0)
        m_hooks.RemoveAt(uint32_t(index));
}

bool EventHooks::IsRunning(const char* eventName) const
{
    if (!eventName)
        return false;
    for (const CString& running : m_running)
        if (running == eventName)
            return true;
    return false;
}

void EventHooks::Declare(const char* eventName, const MessageArgs& args)
{
    if (!eventName)
        return;
    if (IsRunning(eventName))
    {
        LogError("ERROR: %s, %d", "zp_cpu", kReentryCheckLine);
        return;
    }
    uint32_t runningIndex = m_running.GetCount();
    m_running.Add(CString(eventName));
    // Hooks may add or remove hooks while they run: walk a copy and skip the
    // ones that are gone by the time their turn comes.
    CDynamicArray<ProcessHook> hooks(m_hooks);
    for (ProcessHook hook : hooks)
    {
        if (m_hooks.Find(hook) < 0)
            continue;
        MESSAGE message(args);
        hook(eventName, message);
    }
    m_running.RemoveAt(runningIndex);
}
