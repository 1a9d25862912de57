/*
 * Stores what a core reports and finds or installs the trace that listens to it. Static
 * initialisation registers MakeTrace with GMMRVCORE, and the mutable TraceOf falls back step by
 * step from the current listener to the core's own one and then to a new trace.
 */
#include "kit/core_trace.h"

#include <memory>

namespace {

std::unique_ptr<GameListener> MakeTrace()
{
    return std::make_unique<CoreTrace>();
}

// Every core made in a program that links the trace starts with one.
const bool s_tracesMade = []
{
    GMMRVCORE::SetListenerMaker(&MakeTrace);
    return true;
}();

} // namespace

void CoreTrace::AddRecord(const char* operation, const std::string& args)
{
    m_records.push_back({operation ? operation : "", args});
    // The callback gets a reference into m_records, which a later append may invalidate.
    if (onRecord)
        onRecord(m_records.back());
}

void CoreTrace::SetScreenAnswer(const char* screen, intptr_t answer)
{
    // A null name counts as the empty one, here and in GetScreenAnswer, so both find the same
    // entry.
    const CString name(screen ? screen : "");
    for (uint32_t i = 0; i < m_answers.GetCount(); ++i)
        if (m_answers[i].screen == name)
        {
            m_answers[i].answer = answer;
            return;
        }
    ScreenAnswer record;
    record.screen = name;
    record.answer = answer;
    m_answers.Add(record);
}

intptr_t CoreTrace::GetScreenAnswer(const char* screen) const
{
    const CString name(screen ? screen : "");
    for (uint32_t i = 0; i < m_answers.GetCount(); ++i)
        if (m_answers[i].screen == name)
            return m_answers[i].answer;
    return 0;
}

CoreTrace& TraceOf(GMMRVCORE& core)
{
    (void)s_tracesMade;
    if (CoreTrace* trace = dynamic_cast<CoreTrace*>(core.GetListener()))
        return *trace;
    // A detached core's own trace is attached again.
    if (!core.GetListener())
        if (CoreTrace* own = dynamic_cast<CoreTrace*>(core.GetOwnListener()))
        {
            core.AttachListener(own);
            return *own;
        }
    // The reference is taken before the move, as the pointer is empty afterwards.
    auto trace = std::make_unique<CoreTrace>();
    CoreTrace& kept = *trace;
    core.AdoptListener(std::move(trace));
    return kept;
}

const CoreTrace& TraceOf(const GMMRVCORE& core)
{
    // Shared by all cores without a trace; reading never attaches one.
    static const CoreTrace s_empty;
    const CoreTrace* trace = dynamic_cast<const CoreTrace*>(core.GetListener());
    return trace ? *trace : s_empty;
}
