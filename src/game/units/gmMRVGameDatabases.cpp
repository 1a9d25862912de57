// The game core's profile databases and their loading order.
#include "game/units/gmMRVGameDatabases.h"

#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVShipDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "kernel/zp_globals.h"

GameDatabases::GameDatabases()
    : m_skills(std::make_unique<gmMRVSkillDatabase>()), m_spells(std::make_unique<gmMRVSpellDatabase>()),
      m_items(std::make_unique<gmMRVItemDatabase>()), m_unitDescs(std::make_unique<gmMRVUnitDescDatabase>()),
      m_names(std::make_unique<UnitNameLists>()), m_rewards(std::make_unique<gmMRVRewardDatabase>()),
      m_voices(std::make_unique<gmMRVUnitVoiceDatabase>()),
      m_voiceOver(std::make_unique<CDynamicArray<MRVVOICEOVERRECORD>>()),
      m_geis(std::make_unique<CDynamicArray<MRVGEISRECORD>>()),
      m_mapObjects(std::make_unique<gmMRVMapObjectDatabase>()),
      m_partyPatterns(std::make_unique<gmMRVPartyPatternDatabase>()),
      m_ships(std::make_unique<gmMRVShipDatabase>())
{
    g_skillDatabase = m_skills.get();
    g_itemDatabase = m_items.get();
}

GameDatabases::~GameDatabases()
{
    if (g_skillDatabase == m_skills.get())
        g_skillDatabase = nullptr;
    if (g_itemDatabase == m_items.get())
        g_itemDatabase = nullptr;
}

void GameDatabases::Construct(gmMRVEffectManager& effects)
{
    m_effects = &effects;
    effects.Load();
    m_mapObjects->SetEffects(&effects);
    gmMRVMapObjectDatabase::Load("resources\\profiles\\mapobjects\\", *m_mapObjects);
}

void GameDatabases::Init()
{
    gmMRVEffectManager* effects = m_effects;
    m_skills->Load(effects);
    m_spells->Load(effects);
    m_items->Load(effects, m_skills.get());
    m_unitDescs->Load(m_items.get(), m_skills.get());
    gmMRVUnitDescDatabase::LoadNames(*m_names, *m_unitDescs);
    if (effects)
        effects->BuildDescriptions();
    m_spells->LinkSpells();
    m_items->LinkItems();
    m_partyPatterns->Load(m_unitDescs.get());
    m_rewards->Load();
    m_voices->Load();
    gmMRVGameEventUnitSoundDatabase::LoadVoiceOver("resources\\profiles\\sound\\unit_voiceover\\unit_voiceover.ini",
                                                   *m_voiceOver);
    gmMRVGameEventUnitSoundDatabase::LoadGeisInfo("resources\\profiles\\geis\\info.ini", *m_geis);
    m_ships->Load();
    if (effects)
        effects->ResolveItems(*m_items);
}
