#pragma once
// The unit scripts of "zptool unit run": one command a line, run against the
// live game core (its databases, sides and scenes). Output lines, the core's
// records, FX plays included ("core <Operation> <args>"), and the log lines
// the caller collects ("log <text>") are gathered in order, line by line.

#include <memory>
#include <string>
#include <vector>

class GMMRVCORE;
struct UnitsOptions;

// Loads the game data (world map, morning), runs the script text and prints
// its output; the tool's exit code.
int RunUnitScript(const std::string& text, const UnitsOptions& options);
class MRVUNIT;
class MRVTOWN;
#include "kernel/zp_uid.h"
#include <utility>
class gmMRVItemDatabase;
class gmMRVUnitDescDatabase;
class gmMRVPartyPatternDatabase;
class gmMRVShipDatabase;
class HexGraph;

class UnitScript
{
public:
    // The databases the units take (set on the core); the caller's sink
    // collects the log lines into logLines (may be null).
    UnitScript(GMMRVCORE& core, gmMRVUnitDescDatabase* unitDescs, gmMRVItemDatabase* items,
               std::vector<std::string>* logLines);
    ~UnitScript();
    UnitScript(const UnitScript&) = delete;
    UnitScript& operator=(const UnitScript&) = delete;

    // Runs the lines in order; false at the first bad line, with error naming
    // it ("line N: ...").
    bool Run(const std::string& text, std::string& error);
    // One line (blank lines and "#" comments do nothing); false with a
    // reason for a bad line.
    bool RunLine(const std::string& line, std::string& error);

    const std::vector<std::string>& Output() const { return m_output; }
    // The patterns that "makeparty" resolves.
    void SetPartyPatterns(const gmMRVPartyPatternDatabase* patterns) { m_patterns = patterns; }
    // The ships that "ship" and "shipscene" choose from.
    void SetShips(gmMRVShipDatabase* ships);
    // Whether save, load, arenasave and arenaload may touch files (on by
    // default).
    void SetFilesAllowed(bool allowed) { m_filesAllowed = allowed; }

private:
    MRVUNIT* Unit(const std::string& id, std::string& error) const;
    MRVUNIT* NewUnit(const std::string& id, const std::string& profile, const std::string& side, std::string& error);
    void Show(MRVUNIT& unit);
    void Drain();

    GMMRVCORE& m_core;
    std::vector<std::string>* m_logLines;
    bool RunBattleLine(const std::vector<std::string>& w, MRVUNIT& unit, std::string& error);
    void ShowEffects(MRVUNIT& unit);
    // The party verbs; handled is false for any other verb.
    bool RunPartyLine(const std::vector<std::string>& w, bool& handled, std::string& error);
    void ShowParty(MRVUNIT& unit);
    // The scene verbs (scene, release, anim, fade, fading, bodyset, ship,
    // shipscene) on a unit.
    static bool IsSceneVerb(const std::string& verb);
    // The walking verbs (map, block, water, place, points, order, push, pop,
    // reset, states, path, frames, where, ship set|switch, morph); handled
    // is false for any other verb.
    bool RunWalkLine(const std::vector<std::string>& w, bool& handled, std::string& error);
    void DropMap();
    // The attack verbs (arenamap, zone, start, skillattack, event, targets,
    // valid, hostile, zoc, classname); handled is false for any other verb.
    bool RunAttackLine(const std::vector<std::string>& w, bool& handled, std::string& error);
    void JoinArena();
    // The arena bar verbs (barmode, barshown, bar); handled is false for
    // any other verb. Frames step the bars and show them.
    bool RunBarLine(const std::vector<std::string>& w, bool& handled, std::string& error);
    void StepBars(float dt);
    void ShowBars();
    std::unique_ptr<HexGraph> m_graph;
    bool RunSceneLine(const std::vector<std::string>& w, MRVUNIT& unit, std::string& error);
    // Takes a unit made by the game (a pattern's party, a loaded block) and
    // its members into the script's units.
    void Adopt(MRVUNIT* unit);
    const gmMRVPartyPatternDatabase* m_patterns = nullptr;
    const gmMRVShipDatabase* m_ships = nullptr;
    bool m_filesAllowed = true;
    // A holder named in a script: a unit's id, else a town's.
    ZPUID Holder(const std::string& name) const;
    std::vector<std::pair<std::string, std::unique_ptr<MRVTOWN>>> m_towns;

    std::vector<std::unique_ptr<MRVUNIT>> m_units;
    // Units handed to a leader's party or reserve (the leader deletes them).
    std::vector<const MRVUNIT*> m_members;
    std::vector<std::string> m_output;
    size_t m_coreSeen = 0;
};
