// The units commands' view of a program folder (zptool_units_session.h).
#include "zptool_units_session.h"

#include "zptool.h"

#include "files/zp_io_service.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "game/core/gmMRVCore.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "kernel/zp_translate.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/win_window.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Sets up what the units commands need to work on a program folder, and takes it down again.
// ParseUnitsOptions sorts the command line into a UnitsOptions; Open enters the folder and starts
// the log sink, kernel, setting overrides, file service and translation in that order.
// OpenGraphics and the two loaders build on a session that Open has started, and the database
// accessors work after LoadGameData. Log lines arrive through Collect and gather in m_lines, which
// each loader empties first. Close undoes it all in roughly the reverse order, and the destructor
// calls it too.
bool ParseUnitsOptions(const std::vector<std::string>& args, size_t first, UnitsOptions& options)
{
    for (size_t i = first; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--strict")
        {
            options.strict = true;
            continue;
        }
        if (arg == "--bubble")
        {
            options.bubble = true;
            continue;
        }
        if (arg == "--full")
        {
            options.full = true;
            continue;
        }
        // A single dash does not make an option, so "-5" is kept as a word.
        if (arg.compare(0, 2, "--") != 0)
        {
            options.words.push_back(arg);
            continue;
        }
        // The options left all take a value, so a last argument such as "--unit" with nothing
        // after it fails here, before its name is looked at.
        if (i + 1 >= args.size())
            return false;
        // Stepping i here keeps the value from being read as an argument of its own. A value may
        // itself begin with dashes: "--unit --full" makes the unit "--full" and leaves full unset.
        const std::string& value = args[++i];
        if (arg == "--program")
            options.program = value;
        else if (arg == "--set")
        {
            size_t equals = value.find('=');
            // The first '=' splits the pair: "a=b=c" sets "a" to "b=c", "a=" gives an empty value,
            // and "=c" is refused for want of a name.
            if (equals == std::string::npos || equals == 0)
                return false;
            options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (arg == "--flag")
            options.flags.push_back(value);
        else if (arg == "--movwm-limit")
        {
            // The value stays text here, unparsed; the has-flag tells an option given with an
            // empty value from one not given.
            options.movwmLimit = value;
            options.hasMovwmLimit = true;
        }
        else if (arg == "--crit")
        {
            options.crit = value;
            options.hasCrit = true;
        }
        else if (arg == "--flee")
        {
            options.flee = value;
            options.hasFlee = true;
        }
        else if (arg == "--discount")
        {
            options.discount = value;
            options.hasDiscount = true;
        }
        else if (arg == "--exclude")
        {
            options.exclude = value;
            options.hasExclude = true;
        }
        else if (arg == "--inline")
        {
            options.inlineText = value;
            options.hasInline = true;
        }
        else if (arg == "--unit")
        {
            options.unit = value;
            options.hasUnit = true;
        }
        else if (arg == "--seed")
        {
            options.seed = value;
            options.hasSeed = true;
        }
        else
            return false;
    }
    return true;
}

namespace {

// An override of the variable's own kind; false for a name that is no int,
// float or string setting, or a value of the wrong form.
bool ApplySet(const std::string& name, const std::string& value)
{
    SettingsStore* store = g_settingsStore;
    int32_t i = 0;
    float f = 0.0f;
    const char* s = nullptr;
    // The read that succeeds settles the kind, and its result is then overwritten by the parsed
    // value. There is no falling through to another kind: "1.5" for an int setting is an error,
    // not a float.
    if (store->ReadInt(name.c_str(), i))
        return ToolParseInt(value, INT32_MIN, INT32_MAX, i) && store->WriteInt(name.c_str(), i);
    if (store->ReadFloat(name.c_str(), f))
        return ToolParseFloat(value, f) && store->WriteFloat(name.c_str(), f);
    if (store->ReadString(name.c_str(), s))
        return store->WriteString(name.c_str(), value.c_str());
    return false;
}

} // namespace

UnitsSession::UnitsSession() = default;

// Close clears each handle and flag it acts on, so running it again after an explicit Close does
// nothing more.
UnitsSession::~UnitsSession() { Close(); }

// The log sink; user is the session that Open passed to LogSetSink. A line of nothing but line
// breaks is stored as an empty one.
void UnitsSession::Collect(const char* line, size_t length, void* user)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    static_cast<UnitsSession*>(user)->m_lines.emplace_back(line, length);
}

// Borrows the kernel and file service already published in the globals. m_kernel and m_entered
// stay unset, so Close leaves the log sink and the current folder alone; OpenGraphics needs Open
// instead, since it uses m_kernel.
bool UnitsSession::OpenOverRunningKernel()
{
    if (!g_kernel || !g_ioService)
    {
        ToolFail("no kernel runs");
        return false;
    }
    m_translate = std::make_unique<TRANSLATE>();
    return true;
}

// A false return leaves whatever has started in place, for Close to undo.
bool UnitsSession::Open(const UnitsOptions& options)
{
    // An empty m_here tells Close that there is no folder to go back to.
    if (!getcwd(m_here, sizeof m_here))
        m_here[0] = 0;
    if (chdir(options.program.c_str()) != 0)
    {
        ToolFail("cannot enter the program folder '%s'", options.program.c_str());
        return false;
    }
    m_entered = true;
    if (!m_documents.Enter("units"))
    {
        ToolFail("cannot make a temporary folder");
        return false;
    }
    // Set before the kernel is made, so lines logged while it starts are collected as well. The
    // sink keeps this pointer, so the session must stay where it is until Close.
    LogSetSink(&Collect, this);
    // The process store: the settings registered before main live there.
    m_kernel = std::make_unique<ZP_CPU>();
    LogSetFile("");
    m_useKernel = std::make_unique<ScopedGlobal<ZP_CPU>>(g_kernel, m_kernel.get());
    m_kernel->Init(nullptr);
    // After Init and before the file service is made, so the service starts with the overrides
    // applied. The first bad one stops the loop; those before it stay set.
    for (const auto& [name, value] : options.sets)
        if (!ApplySet(name, value))
        {
            ToolFail("cannot set '%s' to '%s'", name.c_str(), value.c_str());
            return false;
        }
    char folder[4096];
    // The folder was entered above, so getcwd gives the program folder as an absolute path even
    // where the option was relative.
    m_files = std::make_unique<ZP_IO_SERVICE>(getcwd(folder, sizeof folder) ? folder : ".");
    m_useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, m_files.get());
    m_translate = std::make_unique<TRANSLATE>();
    return true;
}

namespace {
constexpr const char* kWindowTitle = "zptool units";

LRESULT UnitsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

bool UnitsSession::OpenGraphics(const char* backend)
{
    if (!IsD3DBackendRegistered(backend) || !SetD3DBackend(backend))
    {
        ToolFail("the %s Direct3D back end is not available", backend);
        return false;
    }
    if (!WinPlatformInit())
    {
        ToolFail("the window layer does not start");
        return false;
    }
    // Remembers that WinPlatformInit succeeded, so that Close shuts the layer down once and only
    // then.
    m_platform = true;
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = UnitsWindowProc;
    windowClass.lpszClassName = kWindowTitle;
    RegisterClassA(&windowClass);
    // Chosen before CreateWindowExA, so the window is made under the right mode.
    SetWindowsUseGl(std::string(backend) == "gl");
    m_window = CreateWindowExA(0, kWindowTitle, kWindowTitle, WS_POPUP, 0, 0, 640, 480);
    m_kernel->SetWindow(m_window);
    // Set by hand: UnitsWindowProc passes each message to the default handler and marks nothing
    // active.
    g_processFlags.windowActive = true;
    // The service publishes itself in g_graphics while it runs.
    m_graphics = std::make_unique<ZP_GRAPHICS>();
    if (!m_graphics->Init())
    {
        // The sink kept these lines from the terminal, so the cause of the failure is printed from
        // m_lines.
        for (const std::string& line : m_lines)
            std::fprintf(stderr, "%s\n", line.c_str());
        ToolFail("the graphics service does not start");
        return false;
    }
    return true;
}

// The manager is published in g_effectManager before Load runs. The session owns what is returned:
// the reference ends with Close or with the next load.
gmMRVEffectManager& UnitsSession::LoadEffects()
{
    m_effects = std::make_unique<gmMRVEffectManager>();
    m_useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, m_effects.get());
    m_lines.clear();
    m_effects->Load();
    m_effects->BuildDescriptions();
    return *m_effects;
}

void UnitsSession::LoadGameData()
{
    // Skills read their time of day only while a game core exists.
    m_core = std::make_unique<GMMRVCORE>();
    // Unlike LoadEffects, this does not call Load on the manager; it hands the manager to the
    // databases through Construct, which must come before Init.
    m_effects = std::make_unique<gmMRVEffectManager>();
    m_useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, m_effects.get());
    m_lines.clear();
    m_databases = std::make_unique<GameDatabases>();
    m_databases->Construct(*m_effects);
    m_databases->Init();
}

// This and the accessors below read through m_databases, which is null until LoadGameData has run.
gmMRVSkillDatabase& UnitsSession::Skills() { return m_databases->Skills(); }
gmMRVSpellDatabase& UnitsSession::Spells() { return m_databases->Spells(); }
gmMRVItemDatabase& UnitsSession::Items() { return m_databases->Items(); }
gmMRVRewardDatabase& UnitsSession::Rewards() { return m_databases->Rewards(); }
gmMRVMapObjectDatabase& UnitsSession::MapObjects() { return m_databases->MapObjects(); }
gmMRVUnitDescDatabase& UnitsSession::UnitDescs() { return m_databases->UnitDescs(); }
UnitNameLists& UnitsSession::NameLists() { return m_databases->NameLists(); }
gmMRVUnitVoiceDatabase& UnitsSession::Voices() { return m_databases->Voices(); }
CDynamicArray<MRVVOICEOVERRECORD>& UnitsSession::VoiceOver() { return m_databases->VoiceOver(); }
CDynamicArray<MRVGEISRECORD>& UnitsSession::Geis() { return m_databases->Geis(); }

GMMRVCORE& UnitsSession::Core() { return *m_core; }

void UnitsSession::Close()
{
    // The databases go first, as they were constructed over the effect manager released below.
    m_databases.reset();
    m_useEffects.reset();
    m_effects.reset();
    m_core.reset();
    m_translate.reset();
    // Graphics ends while its window still exists.
    m_graphics.reset();
    if (m_window)
        DestroyWindow(m_window);
    m_window = nullptr;
    if (m_platform)
        WinPlatformShutdown();
    m_platform = false;
    // Each scoped global is dropped before the object it points to, so the global never names a
    // destroyed one.
    m_useFiles.reset();
    m_files.reset();
    m_useKernel.reset();
    // Over a running kernel the log sink stays its owner's.
    if (m_kernel)
        LogSetSink(nullptr, nullptr);
    m_kernel.reset();
    if (m_entered && m_here[0] && chdir(m_here) != 0)
        std::fprintf(stderr, "zptool: cannot return to '%s'\n", m_here);
    m_entered = false;
}

gmMRVPartyPatternDatabase& UnitsSession::PartyPatterns()
{
    return m_databases->PartyPatterns();
}

gmMRVShipDatabase& UnitsSession::Ships()
{
    return m_databases->Ships();
}
