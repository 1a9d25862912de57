#pragma once
// The game data of a program folder for the units commands: the folder's
// engine brought up through the staged start (the kernel with the folder's
// settings, then the --set overrides, in a private documents folder, and the
// file service), the texts and, on request, the effect profiles. The log
// lines are collected in their run.log form.

#include "zptool_engine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TRANSLATE;
class gmMRVEffectManager;
class gmMRVItemDatabase;
class gmMRVMapObjectDatabase;
class gmMRVRewardDatabase;
class gmMRVSkillDatabase;
class gmMRVSpellDatabase;
class gmMRVUnitDescDatabase;
class gmMRVUnitVoiceDatabase;
struct UnitNameLists;
struct MRVVOICEOVERRECORD;
struct MRVGEISRECORD;
template <class T>
class CDynamicArray;
class GMMRVCORE;
class GameDatabases;
class gmMRVPartyPatternDatabase;
class gmMRVShipDatabase;
template <class T>
class ScopedGlobal;

struct UnitsOptions
{
    std::string program = "data";
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> words;
    std::vector<std::string> flags;
    std::string movwmLimit;
    bool hasMovwmLimit = false;
    bool strict = false;
    bool bubble = false;
    std::string crit;
    std::string flee;
    std::string seed;
    bool hasCrit = false;
    bool hasFlee = false;
    bool hasSeed = false;
    std::string discount;
    bool hasDiscount = false;
    std::string exclude;
    bool hasExclude = false;
    std::string inlineText;
    bool hasInline = false;
    bool full = false;
    // "--unit PROFILE": a unit of that description for the texts.
    std::string unit;
    bool hasUnit = false;
};

// "--program DIR", "--set NAME=VALUE", "--flag NAME", "--movwm-limit N",
// "--crit C", "--flee F", "--seed S", "--discount D", "--exclude A,B",
// "--inline TEXT", "--strict", "--bubble", "--full"; other words go to
// words. False on a malformed option.
bool ParseUnitsOptions(const std::vector<std::string>& args, size_t first, UnitsOptions& options);

class UnitsData
{
public:
    UnitsData();
    ~UnitsData();
    UnitsData(const UnitsData&) = delete;
    UnitsData& operator=(const UnitsData&) = delete;

    // Enters the folder, brings up the kernel, the file service and the
    // settings, applies the overrides and starts the texts; false with a
    // message.
    bool Open(const UnitsOptions& options);
    // The game data over the kernel, file service and graphics service that
    // already run (a graphics session's, which entered the program folder):
    // only the texts start here; false with a message when no kernel runs.
    // The log lines stay with that session.
    bool OpenOverRunningKernel();
    // A window and the graphics service on the null back end (or the one
    // named), so that the profiles' icons load as in the game; false with a
    // message.
    bool OpenGraphics(const char* backend = "null");
    // Reads the effect profiles and builds their descriptions.
    gmMRVEffectManager& LoadEffects();
    // Every profile database in the game core's order: a core stand-in, the
    // effects and map objects of its construction, then skills, spells,
    // items, unit descriptions, name lists, the links, rewards, voices,
    // voice-over and interface sounds, then the effects' item names.
    void LoadGameData();
    gmMRVSkillDatabase& Skills();
    gmMRVSpellDatabase& Spells();
    // All of the game data LoadGameData read.
    GameDatabases& Databases() { return *m_databases; }
    gmMRVItemDatabase& Items();
    gmMRVRewardDatabase& Rewards();
    gmMRVMapObjectDatabase& MapObjects();
    gmMRVUnitDescDatabase& UnitDescs();
    UnitNameLists& NameLists();
    gmMRVUnitVoiceDatabase& Voices();
    CDynamicArray<MRVVOICEOVERRECORD>& VoiceOver();
    CDynamicArray<MRVGEISRECORD>& Geis();
    gmMRVPartyPatternDatabase& PartyPatterns();
    gmMRVShipDatabase& Ships();
    // The core stand-in of LoadGameData.
    GMMRVCORE& Core();
    void Close();

    std::vector<std::string>& Lines() { return m_lines; }
    // The engine of Open (over a running kernel: none of its own).
    EngineStart& Engine() { return m_tool.Engine(); }

private:
    static void Collect(const char* line, size_t length, void* user);

    std::vector<std::string> m_lines;
    ToolEngine m_tool;
    std::unique_ptr<TRANSLATE> m_translate;
    std::unique_ptr<gmMRVEffectManager> m_effects;
    std::unique_ptr<ScopedGlobal<gmMRVEffectManager>> m_useEffects;
    std::unique_ptr<GMMRVCORE> m_core;
    std::unique_ptr<GameDatabases> m_databases;
};
