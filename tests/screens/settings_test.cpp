// The settings of the game files: each registered once, under its name, with
// its type code and default, bound to the variable the code reads.

#include "game/screens/gmMRVScreenSettings.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_unit_game.h"
#include "scene/zp_arena_camera.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct GameFileSetting
{
    const char* name;
    int32_t code;
    int64_t integer;
    float number;
    const char* text;
    void* storage; // the variable the code reads; null where no header names it
};

GameFileSetting Int(const char* name, int64_t value, int32_t* storage = nullptr)
{
    return {name, GLOBAL_CODE_INT_REF, value, 0.0f, nullptr, storage};
}

GameFileSetting Float(const char* name, float value, float* storage = nullptr)
{
    return {name, GLOBAL_CODE_FLOAT_REF, 0, value, nullptr, storage};
}

GameFileSetting Text(const char* name, const char* value, CString* storage)
{
    return {name, GLOBAL_CODE_STRING_REF, 0, 0.0f, value, storage};
}

std::vector<GameFileSetting> GameFileSettings()
{
    using namespace ScreenSettings;
    using namespace BattleMessageSettings;
    return {
        Int("ArenaCurrentUnitColor", 0xFF00FF80, &ArenaCurrentUnitColor),
        Int("ArenaAllyUnitColor", 0xFF0080FF, &ArenaAllyUnitColor),
        Int("ArenaEnemyUnitColor", 0xFFFF4000, &ArenaEnemyUnitColor),
        Float("BubleMaxAlpha", 0.9f, &BubleMaxAlpha),
        Float("BubleDistance", 200.0f, &BubleDistance),
        Float("BubleTime", 2.7f, &BubleTime),
        Float("BubleFadeOut", 0.3f, &BubleFadeOut),
        Float("BubleFadeIn", 1.0f, &BubleFadeIn),
        Float("BubleShake", 0.3f, &BubleShake),
        Float("BubleShakeAmplitude", 13.0f, &BubleShakeAmplitude),
        Float("BubleShakePeriod", 0.5f, &BubleShakePeriod),
        Float("BubleGap", 0.6f, &BubleGap),
        Float("BubleOffset", 1.0f, &BubleOffset),
        Int("BubleScreenMargin", 20, &BubleScreenMargin),
        Float("CameraSpeedFactor", 1.0f, &CameraSpeedFactor),
        Float("ArenaCameraPitch", 0.4f, &ArenaCameraPitch),
        Float("ArenaCameraPitchMin", 0.35f),
        Float("ArenaCameraPitchMax", 1.5f),
        Float("ArenaCameraRot", 0.0f),
        Float("ArenaCameraRotMin", -1.0471976f),
        Float("ArenaCameraRotMax", 1.0471976f),
        Float("ArenaCameraDistance", 14.0f),
        Float("ArenaCameraDistanceMin", 0.7f),
        Float("ArenaCameraDistanceMax", 19.0f),
        Float("ArenaCameraRotateScaleMin", 0.01f),
        Float("ArenaCameraRotateScaleMax", 1.0f),
        Float("ArenaCameraSpeedMin", 1.0f),
        Float("ArenaCameraSpeedMax", 20.0f),
        Float("ArenaCameraAccelTime", 3.0f),
        Int("ArenaCameraPreset", 0, &ArenaCameraPreset),
        Float("DaytimeChangePeriod", 3.0f, &DaytimeChangePeriod),
        Text("ArenaBattleMessageFont", "Linotype_32_border", &ArenaBattleMessageFont),
        Text("WorldmapBattleMessageFont", "Linotype_32_border", &WorldmapBattleMessageFont),
        Int("DefaultBattleMessageColor", 0xFFEFEFE0, &DefaultBattleMessageColor),
        Int("ErrorBattleMessageColor", 0xFFFF4040, &ErrorBattleMessageColor),
        Int("HealBattleMessageColor", 0xFF40FF40, &HealBattleMessageColor),
        Int("DamageBattleMessageColor", 0xFFFF4040, &DamageBattleMessageColor),
        Int("BuffBattleMessageColor", 0xFF4040FF, &BuffBattleMessageColor),
        Int("DebuffBattleMessageColor", 0xFFFF4040, &DebuffBattleMessageColor),
        Int("SkillFailedBattleMessageColor", 0xFFFF4040, &SkillFailedBattleMessageColor),
        Int("SkillSucceededBattleMessageColor", 0xFF4080FF, &SkillSucceededBattleMessageColor),
        Float("MinimapCameraFade", 0.75f, &MinimapCameraFade),
        Int("WorldCurrentUnitColor", 0xFF00FF80, &WorldCurrentUnitColor),
        Int("QuickReplayBattles", 0, &QuickReplayBattles),
        Int("DamageAfterBattleDuration", 20, &DamageAfterBattleDuration),
        Int("ExpDistributionReserve", 25, &ExpDistributionReserve),
        Int("ExpDistributionRetreated", 25, &ExpDistributionRetreated),
        Int("PlayNPCBattles", 0, &PlayNPCBattles),
        Int("AutoResolveAllBattles", 0, &AutoResolveAllBattles),
        Float("AutoCloseDialogDelay", 3.0f, &AutoCloseDialogDelay),
        Float("fGEISVolume", 0.869834f, &fGEISVolume),
        Float("UnitViewCameraUp", 1.0f, &UnitViewCameraUp),
        Float("UnitViewDistance", 2.5f, &UnitViewDistance),
        Float("UnitViewDistanceMin", 1.0f, &UnitViewDistanceMin),
        Float("UnitViewDistanceMax", 5.9f, &UnitViewDistanceMax),
        Float("UnitViewHeightFactor", 1.5f, &UnitViewHeightFactor),
        Int("InventoryBorder", 1, &InventoryBorder),
        Int("SellPriceCoef", 25, &UnitRules::SellPriceCoef),
        Int("BuyPriceCoef", 100, &UnitRules::BuyPriceCoef),
        Int("ObjectivesOffsetX", 100, &ObjectivesOffsetX),
        Int("ObjectivesOffsetY", 48, &ObjectivesOffsetY),
        Int("ObjectivesArenaOffsetX", 170, &ObjectivesArenaOffsetX),
        Int("ObjectivesArenaOffsetY", 50, &ObjectivesArenaOffsetY),
        Float("StartBattleCameraHeight", 10.0f, &StartBattleCameraHeight),
        Float("StartBattleCameraTime", 0.5f, &StartBattleCameraTime),
        Int("HealCost", 1, &HealCost),
        Int("ResurrectBaseCost", 200, &ResurrectBaseCost),
        Int("ResurrectCostFactor", 6, &ResurrectCostFactor),
        Int("ResurrectLeadershipFactor", 50, &ResurrectLeadershipFactor),
    };
}

ZP_GLOBAL_VARIABLE* Entry(const char* name)
{
    const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    return table->GetEntry(FindGlobalVariable(table, name));
}

} // namespace

TEST(GameFileSettings, EachIsRegisteredWithItsTypeCodeAndDefault)
{
    const std::vector<GameFileSetting> settings = GameFileSettings();
    EXPECT_EQ(settings.size(), 69u);
    for (const GameFileSetting& s : settings)
    {
        SCOPED_TRACE(s.name);
        const ZP_GLOBAL_VARIABLE* entry = Entry(s.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name.GetText(), s.name);
        EXPECT_EQ(entry->type, s.code);
        EXPECT_EQ(entry->value->userSettable, s.name == std::string("CameraSpeedFactor") ? 1 : 0);
        if (s.code == GLOBAL_CODE_INT_REF)
            EXPECT_EQ(entry->value->GetInt(), int32_t(uint32_t(s.integer)));
        else if (s.code == GLOBAL_CODE_FLOAT_REF)
            EXPECT_FLOAT_EQ(entry->value->GetFloat(), s.number);
        else
            EXPECT_STREQ(GetScriptText(*entry->value), s.text);
    }
}

// A second registration of a name elsewhere would leave the table bound to
// that other variable: a value set by name must reach the one the code reads.
TEST(GameFileSettings, ValuesSetByNameReachTheVariablesTheCodeReads)
{
    for (const GameFileSetting& s : GameFileSettings())
    {
        if (!s.storage)
            continue;
        SCOPED_TRACE(s.name);
        ZP_SCRIPT_VALUE* value = GetGlobalVariable(GetScriptGlobals(), s.name);
        ASSERT_NE(value, nullptr);
        if (s.code == GLOBAL_CODE_INT_REF)
        {
            int32_t& variable = *static_cast<int32_t*>(s.storage);
            const int32_t old = variable;
            value->SetInt(old ^ 0x5A5A);
            EXPECT_EQ(variable, old ^ 0x5A5A);
            variable = old;
        }
        else if (s.code == GLOBAL_CODE_FLOAT_REF)
        {
            float& variable = *static_cast<float*>(s.storage);
            const float old = variable;
            value->SetFloat(old + 7.25f);
            EXPECT_FLOAT_EQ(variable, old + 7.25f);
            variable = old;
        }
        else // the same text buffer: the entry reads the variable itself
            EXPECT_EQ(static_cast<const void*>(GetScriptText(*value)),
                      static_cast<const void*>(static_cast<CString*>(s.storage)->GetText()));
    }
}
