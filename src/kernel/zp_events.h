#pragma once
// Event broadcast: the kernel's process hooks and the guard against
// re-entering an event whose broadcast is still in progress.
//
// ZP_CPU holds one EventHooks and forwards to it:
//   ZP_CPU::AddProcessHook    -> EventHooks::AddHook
//   ZP_CPU::RemoveProcessHook -> EventHooks::RemoveHook
//   ZP_CPU::DeclareEvent      -> EventHooks::Declare (its arguments packed
//                                with PackMessage, zp_message.h)

#include "kernel/zp_array.h"
#include "kernel/zp_message.h"
#include "kernel/zp_string.h"

// A receiver of broadcasts; the message is valid only during the call.
using ProcessHook = void (*)(const char* eventName, MESSAGE& message);

class EventHooks
{
public:
    // Appends unless present; a null hook is ignored.
    void AddHook(ProcessHook hook);
    // Removes the first equal entry. A hook removed during a broadcast is not
    // called by it any more; the hooks after it still are.
    void RemoveHook(ProcessHook hook);

    // Calls every hook in list order, each with a fresh message over the
    // arguments. A null name does nothing; a name whose broadcast is in
    // progress logs an error and is dropped. Hooks added during a broadcast
    // first hear the next one.
    void Declare(const char* eventName, const MessageArgs& args);

    template <class... A>
    void Declare(const char* eventName, const char* signature, const A&... args)
    {
        auto pack = PackMessage(signature, args...);
        Declare(eventName, pack.Args());
    }

    bool IsRunning(const char* eventName) const;
    uint32_t GetHookCount() const { return m_hooks.GetCount(); }

private:
    CDynamicArray<ProcessHook> m_hooks;
    CDynamicArray<CString> m_running;
};
