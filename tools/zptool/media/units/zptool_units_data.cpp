// The units commands' view of a program folder (zptool_units_data.h).
#include "zptool_units_data.h"

#include "zptool.h"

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
#include "kernel/zp_globals.h"
#include "kernel/zp_settings_store.h"
#include "kernel/zp_translate.h"
#include "platform/d3d9/d3d9.h"

#include <cstdio>

// Turns command words into a UnitsOptions and brings up a program folder's engine, texts and game
// databases for the commands that read them. Open uses the parsed folder and overrides, while
// OpenOverRunningKernel borrows a kernel that already runs; one of them comes before any load.
// OpenGraphics may follow Open, and then LoadEffects or LoadGameData builds the objects that the
// accessors hand out. With Open, log lines flow through Collect into m_lines, which both loads
// clear first so that it holds the messages of that load. Close releases everything in an order
// that the objects' dependencies set.
bool ParseUnitsOptions(const std::vector<std::string>& args, size_t first, UnitsOptions& options)
{
    for (size_t i = first; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // The three switches without a value are handled before the test for a following word, so
        // they may stand last.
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
        // Just a leading "--" marks an option; a word such as "-5" counts as a plain word and goes
        // to words in the order given.
        if (arg.compare(0, 2, "--") != 0)
        {
            options.words.push_back(arg);
            continue;
        }
        // Every remaining option takes a value, so one that ends the line is malformed.
        if (i + 1 >= args.size())
            return false;
        // The next argument is taken as the value whatever it looks like, which lets "--crit -5"
        // through. The increment makes the loop skip it afterwards.
        const std::string& value = args[++i];
        if (arg == "--program")
            options.program = value;
        else if (arg == "--set")
        {
            // Splits at the first '=', so "a=b=c" sets a to "b=c" and "a=" gives an empty value,
            // while "=b" is refused. Repeated overrides pile up and are applied in order.
            size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (arg == "--flag")
            options.flags.push_back(value);
        else if (arg == "--movwm-limit")
        {
            // Numbers stay text here, with a flag that tells a given option from an absent one;
            // each command parses them with its own range. If such an option is repeated, the last
            // value wins, whereas --flag and --set collect all of theirs.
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
    // The first read that succeeds tells the setting's kind, and its branch returns at once. A
    // word given for an integer setting therefore fails and is not tried as a string. The value
    // read is then overwritten by the parsed one.
    if (store->ReadInt(name.c_str(), i))
        return ToolParseInt(value, INT32_MIN, INT32_MAX, i) && store->WriteInt(name.c_str(), i);
    if (store->ReadFloat(name.c_str(), f))
        return ToolParseFloat(value, f) && store->WriteFloat(name.c_str(), f);
    if (store->ReadString(name.c_str(), s))
        return store->WriteString(name.c_str(), value.c_str());
    return false;
}

} // namespace

UnitsData::UnitsData() : m_tool("units") {}

UnitsData::~UnitsData() { Close(); }

// The log sink's callback; user is the UnitsData that Open registered. Line ends are cut by
// length, so "abc\r\n" is stored as "abc", and a bare line end is stored as an empty line.
void UnitsData::Collect(const char* line, size_t length, void* user)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    static_cast<UnitsData*>(user)->m_lines.emplace_back(line, length);
}

// Applies no options and installs no log sink, because the running session's settings and log
// belong to its owner.
bool UnitsData::OpenOverRunningKernel()
{
    if (!g_kernel || !g_ioService)
    {
        ToolFail("no kernel runs");
        return false;
    }
    m_translate = std::make_unique<TRANSLATE>();
    return true;
}

bool UnitsData::Open(const UnitsOptions& options)
{
    // The process store: the settings registered before main live there.
    m_tool.UseProcessSettings();
    // Installed before the kernel starts, so that lines logged during the start are collected too.
    m_tool.SetLogSink(&Collect, this);
    if (!m_tool.OpenKernel(options.program))
        return false;
    // Overrides wait for the kernel, because ApplySet reads each setting to learn its kind. The
    // first failure stops the loop, with the earlier overrides already written.
    for (const auto& [name, value] : options.sets)
        if (!ApplySet(name, value))
        {
            ToolFail("cannot set '%s' to '%s'", name.c_str(), value.c_str());
            return false;
        }
    // The texts start after the overrides, so they see the changed settings.
    m_translate = std::make_unique<TRANSLATE>();
    return true;
}

bool UnitsData::OpenGraphics(const char* backend)
{
    if (!IsD3DBackendRegistered(backend) || !SetD3DBackend(backend))
    {
        ToolFail("the %s Direct3D back end is not available", backend);
        return false;
    }
    // Continues the engine that Open began; the options must be filled in before the Window stage
    // starts.
    EngineStart& engine = m_tool.Engine();
    EngineStartOptions& start = engine.Options();
    start.backend = backend;
    start.services = EngineServices::Own;
    start.windowWidth = 640;
    start.windowHeight = 480;
    if (!engine.Start(EngineStage::Window))
    {
        ToolFail("%s", engine.Error().c_str());
        return false;
    }
    // The service publishes itself in g_graphics while it runs.
    if (!engine.Start(EngineStage::Graphics))
    {
        // The collected log goes to stderr ahead of the short message, since the reason for a
        // failed graphics start is found there.
        for (const std::string& line : m_lines)
            std::fprintf(stderr, "%s\n", line.c_str());
        ToolFail("the graphics service does not start");
        return false;
    }
    return true;
}

gmMRVEffectManager& UnitsData::LoadEffects()
{
    m_effects = std::make_unique<gmMRVEffectManager>();
    // The manager is published in g_effectManager before Load, so code that goes through the
    // global during loading reaches this one.
    m_useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, m_effects.get());
    m_lines.clear();
    m_effects->Load();
    m_effects->BuildDescriptions();
    return *m_effects;
}

void UnitsData::LoadGameData()
{
    // Skills read their time of day only while a game core exists.
    m_core = std::make_unique<GMMRVCORE>();
    m_effects = std::make_unique<gmMRVEffectManager>();
    m_useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, m_effects.get());
    m_lines.clear();
    m_databases = std::make_unique<GameDatabases>();
    // Construct must come before Init and takes the effect manager made above, which therefore has
    // to outlive the databases.
    m_databases->Construct(*m_effects);
    m_databases->Init();
}

// This and the accessors below dereference m_databases, so they may be called just between
// LoadGameData and Close.
gmMRVSkillDatabase& UnitsData::Skills() { return m_databases->Skills(); }
gmMRVSpellDatabase& UnitsData::Spells() { return m_databases->Spells(); }
gmMRVItemDatabase& UnitsData::Items() { return m_databases->Items(); }
gmMRVRewardDatabase& UnitsData::Rewards() { return m_databases->Rewards(); }
gmMRVMapObjectDatabase& UnitsData::MapObjects() { return m_databases->MapObjects(); }
gmMRVUnitDescDatabase& UnitsData::UnitDescs() { return m_databases->UnitDescs(); }
UnitNameLists& UnitsData::NameLists() { return m_databases->NameLists(); }
gmMRVUnitVoiceDatabase& UnitsData::Voices() { return m_databases->Voices(); }
CDynamicArray<MRVVOICEOVERRECORD>& UnitsData::VoiceOver() { return m_databases->VoiceOver(); }
CDynamicArray<MRVGEISRECORD>& UnitsData::Geis() { return m_databases->Geis(); }

// Valid after LoadGameData; LoadEffects alone makes no core.
GMMRVCORE& UnitsData::Core() { return *m_core; }

// The databases go first, since they were built over the effects. The scoped global goes before
// the manager it points at, and the core outlives both. Plain member destruction would release the
// core before the effects, so the destructor calls this instead.
void UnitsData::Close()
{
    m_databases.reset();
    m_useEffects.reset();
    m_effects.reset();
    m_core.reset();
    m_translate.reset();
    // Over a running kernel the engine and the log sink stay their owner's.
    m_tool.Close();
}

gmMRVPartyPatternDatabase& UnitsData::PartyPatterns()
{
    return m_databases->PartyPatterns();
}

gmMRVShipDatabase& UnitsData::Ships()
{
    return m_databases->Ships();
}
