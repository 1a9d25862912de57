// Classes the kernel's registry knows by name before their own subsystems
// exist: the start entity (zp_game_core_standin.h), the FX manager and the network service, each as
// the least that the kernel relies on (the entities join "MRV_MainChain"; the
// network service asks for phase 2). Each stand-in goes when the class of its
// subsystem registers the name. "TestClass" and "TestClass0" show the
// registration pattern; nothing creates them.

#include "kernel/zp_chains.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_game_core_standin.h"
#include "kernel/zp_globals.h"

#include <cstdarg>

namespace {

constexpr const char* kMainChain = "MRV_MainChain";

// Joins the main chain (group 0), enabling it, so it is stepped each frame.
bool JoinMainChain(ZP_MEL_OBJECT& entity)
{
    if (!g_kernel)
        return false;
    ZP_CHAIN* chain = g_kernel->GetChainsManager()->CreateChain(kMainChain, 0);
    if (!chain)
        return false;
    chain->SetEnabled(true);
    return chain->Add(entity.GetHandle());
}

class GMMRVFXMANAGER final : public ZP_MEL_OBJECT
{
public:
    bool Init() override { return JoinMainChain(*this); }
};

class ZP_NET_STEAM final : public ZP_MEL_SERVICE
{
public:
    uint32_t GetFlags() override { return 4; }
};

class TestClass0 final : public ZP_MEL_OBJECT
{
};

// Counts its steps; drawing a rectangle with the "default" technique comes
// with the graphics service.
class TestClass final : public ZP_MEL_OBJECT
{
public:
    int32_t Process(int32_t) override { return int32_t(++m_calls); }

private:
    uint32_t m_calls = 0;
};

ZP_MEL_REGISTER_CLASS(ZP_NET_STEAM, "ZP_NET_STEAM");
ZP_MEL_REGISTER_CLASS(TestClass, "TestClass");
ZP_MEL_REGISTER_CLASS(TestClass0, "TestClass0");
ZP_MEL_REGISTER_CLASS(GMMRVCORE, "GMMRVCORE");
ZP_MEL_REGISTER_CLASS(GMMRVFXMANAGER, "GMMRVFXMANAGER");

GMMRVCORE* s_gameCore = nullptr;

} // namespace

GMMRVCORE::GMMRVCORE()
{
    if (!s_gameCore)
        s_gameCore = this;
}

GMMRVCORE::~GMMRVCORE()
{
    if (s_gameCore == this)
        s_gameCore = nullptr;
}

bool GMMRVCORE::Init()
{
    LoadResourceStrings("system\\resources.ini");
    return JoinMainChain(*this);
}

GMMRVCORE* GMMRVCORE::Get()
{
    return s_gameCore;
}

void GMMRVCORE::PlayGEISSound(int32_t event, float volume)
{
    InterfaceSoundRecord record;
    record.event = event;
    record.volume = volume;
    m_sounds.Add(record);
}

void GMMRVCORE::SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value)
{
    ScriptEventRecord record;
    record.first = first ? first : "";
    record.second = second ? second : "";
    record.eventName = eventName ? eventName : "";
    record.value = value;
    m_events.Add(record);
}

void GMMRVCORE::ShowInterface(const char* name, int32_t)
{
    InterfaceCallRecord record;
    record.call = "show";
    record.screen = name ? name : "";
    m_calls.Add(record);
}

void GMMRVCORE::CloseAllInterfaces(const char* keep)
{
    InterfaceCallRecord record;
    record.call = "close-all";
    record.screen = keep ? keep : "";
    m_calls.Add(record);
}

void GMMRVCORE::SetGameMode(int32_t mode)
{
    gameMode = mode;
    InterfaceCallRecord record;
    record.call = "mode";
    record.mode = mode;
    m_calls.Add(record);
}

intptr_t GMMRVCORE::SendInterfaceMessage(const char* screen, const char* format, ...)
{
    InterfaceCallRecord record;
    record.call = "msg";
    record.screen = screen ? screen : "";
    record.format = format ? format : "";
    va_list args;
    va_start(args, format);
    for (const char* f = format; f && *f; ++f)
    {
        InterfaceValue value;
        value.type = *f;
        switch (*f)
        {
        case 'b': value.number = va_arg(args, int) != 0; break;
        case 'u': value.number = va_arg(args, uint32_t); break;
        case 's':
        {
            const char* text = va_arg(args, const char*);
            value.text = text ? text : "";
            break;
        }
        case 'n':
        {
            const ZPUID* id = va_arg(args, const ZPUID*);
            if (id)
                value.id = *id;
            break;
        }
        case 'p': value.number = reinterpret_cast<uintptr_t>(va_arg(args, const void*)); break;
        default: break; // an unknown letter takes no value
        }
        record.values.Add(value);
        if (*f != 'b' && *f != 'u' && *f != 's' && *f != 'n' && *f != 'p')
            break;
    }
    va_end(args);
    m_calls.Add(record);
    for (uint32_t i = 0; i < m_answers.GetCount(); ++i)
        if (m_answers[i].screen == record.screen)
            return m_answers[i].answer;
    return 0;
}

void GMMRVCORE::SetScreenAnswer(const char* screen, intptr_t answer)
{
    for (uint32_t i = 0; i < m_answers.GetCount(); ++i)
        if (m_answers[i].screen == CString(screen ? screen : ""))
        {
            m_answers[i].answer = answer;
            return;
        }
    ScreenAnswerRecord record;
    record.screen = screen ? screen : "";
    record.answer = answer;
    m_answers.Add(record);
}

void GMMRVCORE::RecordItemInfo(const ZPUID& item)
{
    InterfaceCallRecord record;
    record.call = "item-info";
    record.id = item;
    m_calls.Add(record);
}

bool IsCurrentPlaySideHuman()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return !core || core->sideHuman;
}

void ShowItemInfo(const ZPUID& item, const ZPUID&, int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->RecordItemInfo(item);
}
