#pragma once
// Hook records: the seams of one subsystem that the process fills at start-up
// (src/main, InstallSubsystemHooks), gathered in one plain struct per
// subsystem with a getter and a setter. A test swaps one subsystem's record for
// a scope and gets the one before back on every way out:
//
//     KernelHooks hooks = GetKernelHooks();
//     hooks.input = &testDevice;
//     ScopedHooks<KernelHooks> useHooks(GetKernelHooks, SetKernelHooks, hooks);

template <class Record>
class ScopedHooks
{
public:
    using Getter = const Record& (*)();
    using Setter = void (*)(const Record&);

    ScopedHooks(Getter get, Setter set, const Record& hooks) : m_set(set), m_previous(get()) { set(hooks); }
    ~ScopedHooks() { m_set(m_previous); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    Setter m_set;
    Record m_previous;
};
