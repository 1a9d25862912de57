#pragma once
// GameDatabases: the profile databases of the game core, loaded in the
// core's order: the map objects with its construction (after the effect
// manager's profiles), then at its initialisation skills, spells, items,
// unit descriptions, name lists, the effect descriptions, spell and item
// links, rewards, voices, the voice-over and interface sound tables, and last
// the ships, and last the effect manager's item names. The skill and item databases are
// published in their globals while the object lives.

#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "kernel/zp_array.h"

#include <memory>

class gmMRVEffectManager;
class gmMRVItemDatabase;
class gmMRVMapObjectDatabase;
class gmMRVPartyPatternDatabase;
class gmMRVRewardDatabase;
class gmMRVShipDatabase;
class gmMRVSkillDatabase;
class gmMRVSpellDatabase;
class gmMRVUnitDescDatabase;
class gmMRVUnitVoiceDatabase;
struct UnitNameLists;

class GameDatabases
{
public:
    GameDatabases();
    ~GameDatabases();
    GameDatabases(const GameDatabases&) = delete;
    GameDatabases& operator=(const GameDatabases&) = delete;

    // The construction's part: the effect manager's profiles are read
    // (effects->Load) and the map objects loaded.
    void Construct(gmMRVEffectManager& effects);
    // The initialisation's part, in the core's order.
    void Init();

    gmMRVSkillDatabase& Skills() { return *m_skills; }
    gmMRVSpellDatabase& Spells() { return *m_spells; }
    gmMRVItemDatabase& Items() { return *m_items; }
    gmMRVUnitDescDatabase& UnitDescs() { return *m_unitDescs; }
    UnitNameLists& NameLists() { return *m_names; }
    gmMRVRewardDatabase& Rewards() { return *m_rewards; }
    gmMRVUnitVoiceDatabase& Voices() { return *m_voices; }
    CDynamicArray<MRVVOICEOVERRECORD>& VoiceOver() { return *m_voiceOver; }
    CDynamicArray<MRVGEISRECORD>& Geis() { return *m_geis; }
    gmMRVMapObjectDatabase& MapObjects() { return *m_mapObjects; }
    gmMRVPartyPatternDatabase& PartyPatterns() { return *m_partyPatterns; }
    gmMRVShipDatabase& Ships() { return *m_ships; }

private:
    gmMRVEffectManager* m_effects = nullptr;
    std::unique_ptr<gmMRVSkillDatabase> m_skills;
    std::unique_ptr<gmMRVSpellDatabase> m_spells;
    std::unique_ptr<gmMRVItemDatabase> m_items;
    std::unique_ptr<gmMRVUnitDescDatabase> m_unitDescs;
    std::unique_ptr<UnitNameLists> m_names;
    std::unique_ptr<gmMRVRewardDatabase> m_rewards;
    std::unique_ptr<gmMRVUnitVoiceDatabase> m_voices;
    std::unique_ptr<CDynamicArray<MRVVOICEOVERRECORD>> m_voiceOver;
    std::unique_ptr<CDynamicArray<MRVGEISRECORD>> m_geis;
    std::unique_ptr<gmMRVMapObjectDatabase> m_mapObjects;
    std::unique_ptr<gmMRVPartyPatternDatabase> m_partyPatterns;
    std::unique_ptr<gmMRVShipDatabase> m_ships;
};
