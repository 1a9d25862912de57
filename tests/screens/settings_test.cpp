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

// One row of the expected table. The code says which one of integer, number and text holds the
// default; the Setting helpers leave the other two zero or null, so a check must branch on the
// code before it reads a default.
struct GameFileSetting
{
    const char* name;
    int32_t code;
    // Wider than the 32-bit setting, because the colours are written as unsigned hex: 0xFF00FF80
    // is above the largest int32_t and would be a narrowing error in a braced row of that type.
    int64_t integer;
    float number;
    const char* text;
    void* storage; // the variable the code reads; null where no header names it
};

// The typed storage parameter makes the compiler refuse a variable of another type before the
// pointer is turned into void*. The casts back in the second test rely on this pairing of type
// code and pointer type.
GameFileSetting SettingInt(const char* name, int64_t value, int32_t* storage = nullptr)
{
    return {name, GLOBAL_CODE_INT_REF, value, 0.0f, nullptr, storage};
}

GameFileSetting SettingFloat(const char* name, float value, float* storage = nullptr)
{
    return {name, GLOBAL_CODE_FLOAT_REF, 0, value, nullptr, storage};
}

// Unlike the two helpers above, storage has no default here: the second test dereferences it for
// text rows, so a text row has to name its CString.
GameFileSetting SettingText(const char* name, const char* value, CString* storage)
{
    return {name, GLOBAL_CODE_STRING_REF, 0, 0.0f, value, storage};
}

// Builds the table anew for each caller. A row without a variable, such as ArenaCameraPitchMin,
// takes part in the check of code and default but is passed over by the check that writes through
// the name. A row's position has no meaning, since both tests find their entry by name.
std::vector<GameFileSetting> GameFileSettings()
{
    using namespace ScreenSettings;
    using namespace BattleMessageSettings;
    return {
        SettingInt("ArenaCurrentUnitColor", 0xFF00FF80, &ArenaCurrentUnitColor),
        SettingInt("ArenaAllyUnitColor", 0xFF0080FF, &ArenaAllyUnitColor),
        SettingInt("ArenaEnemyUnitColor", 0xFFFF4000, &ArenaEnemyUnitColor),
        SettingFloat("BubleMaxAlpha", 0.9f, &BubleMaxAlpha),
        SettingFloat("BubleDistance", 200.0f, &BubleDistance),
        SettingFloat("BubleTime", 2.7f, &BubleTime),
        SettingFloat("BubleFadeOut", 0.3f, &BubleFadeOut),
        SettingFloat("BubleFadeIn", 1.0f, &BubleFadeIn),
        SettingFloat("BubleShake", 0.3f, &BubleShake),
        SettingFloat("BubleShakeAmplitude", 13.0f, &BubleShakeAmplitude),
        SettingFloat("BubleShakePeriod", 0.5f, &BubleShakePeriod),
        SettingFloat("BubleGap", 0.6f, &BubleGap),
        SettingFloat("BubleOffset", 1.0f, &BubleOffset),
        SettingInt("BubleScreenMargin", 20, &BubleScreenMargin),
        SettingFloat("CameraSpeedFactor", 1.0f, &CameraSpeedFactor),
        SettingFloat("ArenaCameraPitch", 0.4f, &ArenaCameraPitch),
        SettingFloat("ArenaCameraPitchMin", 0.35f),
        SettingFloat("ArenaCameraPitchMax", 1.5f),
        SettingFloat("ArenaCameraRot", 0.0f),
        SettingFloat("ArenaCameraRotMin", -1.0471976f),
        SettingFloat("ArenaCameraRotMax", 1.0471976f),
        SettingFloat("ArenaCameraDistance", 14.0f),
        SettingFloat("ArenaCameraDistanceMin", 0.7f),
        SettingFloat("ArenaCameraDistanceMax", 19.0f),
        SettingFloat("ArenaCameraRotateScaleMin", 0.01f),
        SettingFloat("ArenaCameraRotateScaleMax", 1.0f),
        SettingFloat("ArenaCameraSpeedMin", 1.0f),
        SettingFloat("ArenaCameraSpeedMax", 20.0f),
        SettingFloat("ArenaCameraAccelTime", 3.0f),
        SettingInt("ArenaCameraPreset", 0, &ArenaCameraPreset),
        SettingFloat("DaytimeChangePeriod", 3.0f, &DaytimeChangePeriod),
        SettingText("ArenaBattleMessageFont", "Linotype_32_border", &ArenaBattleMessageFont),
        SettingText("WorldmapBattleMessageFont", "Linotype_32_border", &WorldmapBattleMessageFont),
        SettingInt("DefaultBattleMessageColor", 0xFFEFEFE0, &DefaultBattleMessageColor),
        SettingInt("ErrorBattleMessageColor", 0xFFFF4040, &ErrorBattleMessageColor),
        SettingInt("HealBattleMessageColor", 0xFF40FF40, &HealBattleMessageColor),
        SettingInt("DamageBattleMessageColor", 0xFFFF4040, &DamageBattleMessageColor),
        SettingInt("BuffBattleMessageColor", 0xFF4040FF, &BuffBattleMessageColor),
        SettingInt("DebuffBattleMessageColor", 0xFFFF4040, &DebuffBattleMessageColor),
        SettingInt("SkillFailedBattleMessageColor", 0xFFFF4040, &SkillFailedBattleMessageColor),
        SettingInt("SkillSucceededBattleMessageColor", 0xFF4080FF, &SkillSucceededBattleMessageColor),
        SettingFloat("MinimapCameraFade", 0.75f, &MinimapCameraFade),
        SettingInt("WorldCurrentUnitColor", 0xFF00FF80, &WorldCurrentUnitColor),
        SettingInt("QuickReplayBattles", 0, &QuickReplayBattles),
        SettingInt("DamageAfterBattleDuration", 20, &DamageAfterBattleDuration),
        SettingInt("ExpDistributionReserve", 25, &ExpDistributionReserve),
        SettingInt("ExpDistributionRetreated", 25, &ExpDistributionRetreated),
        SettingInt("PlayNPCBattles", 0, &PlayNPCBattles),
        SettingInt("AutoResolveAllBattles", 0, &AutoResolveAllBattles),
        SettingFloat("AutoCloseDialogDelay", 3.0f, &AutoCloseDialogDelay),
        SettingFloat("fGEISVolume", 0.869834f, &fGEISVolume),
        SettingFloat("UnitViewCameraUp", 1.0f, &UnitViewCameraUp),
        SettingFloat("UnitViewDistance", 2.5f, &UnitViewDistance),
        SettingFloat("UnitViewDistanceMin", 1.0f, &UnitViewDistanceMin),
        SettingFloat("UnitViewDistanceMax", 5.9f, &UnitViewDistanceMax),
        SettingFloat("UnitViewHeightFactor", 1.5f, &UnitViewHeightFactor),
        SettingInt("InventoryBorder", 1, &InventoryBorder),
        SettingInt("SellPriceCoef", 25, &UnitRules::SellPriceCoef),
        SettingInt("BuyPriceCoef", 100, &UnitRules::BuyPriceCoef),
        SettingInt("ObjectivesOffsetX", 100, &ObjectivesOffsetX),
        SettingInt("ObjectivesOffsetY", 48, &ObjectivesOffsetY),
        SettingInt("ObjectivesArenaOffsetX", 170, &ObjectivesArenaOffsetX),
        SettingInt("ObjectivesArenaOffsetY", 50, &ObjectivesArenaOffsetY),
        SettingFloat("StartBattleCameraHeight", 10.0f, &StartBattleCameraHeight),
        SettingFloat("StartBattleCameraTime", 0.5f, &StartBattleCameraTime),
        SettingInt("HealCost", 1, &HealCost),
        SettingInt("ResurrectBaseCost", 200, &ResurrectBaseCost),
        SettingInt("ResurrectCostFactor", 6, &ResurrectCostFactor),
        SettingInt("ResurrectLeadershipFactor", 50, &ResurrectLeadershipFactor),
    };
}

// Finds a setting the way a script would, by name in the shared table, rather than through the C++
// variable. The lookup result goes straight into GetEntry, and the caller tests the pointer before
// using it.
ZP_GLOBAL_VARIABLE* SettingEntry(const char* name)
{
    const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    return table->GetEntry(FindGlobalVariable(table, name));
}

} // namespace

// Reads the live values, so it holds only while nothing in the same process has changed a setting
// for good. That is why the other test puts back each number it writes.
TEST(GameFileSettings, EachIsRegisteredWithItsTypeCodeAndDefault)
{
    const std::vector<GameFileSetting> settings = GameFileSettings();
    // Notices a row dropped from the table above, which the loop alone would pass in silence.
    // Adding a setting means adding its row and raising this count.
    EXPECT_EQ(settings.size(), 69u);
    for (const GameFileSetting& s : settings)
    {
        SCOPED_TRACE(s.name);
        const ZP_GLOBAL_VARIABLE* entry = SettingEntry(s.name);
        // Fatal on purpose, as the next lines dereference the entry. The first name that is not
        // found therefore ends the whole test, and the rows after it are not checked in that run.
        ASSERT_NE(entry, nullptr);
        // The stored name is compared letter by letter, so a lookup that matched loosely or landed
        // on a neighbouring entry does not pass.
        EXPECT_STREQ(entry->name.GetText(), s.name);
        EXPECT_EQ(entry->type, s.code);
        // Only the settings files mark a setting user-settable or saved.
        EXPECT_EQ(entry->value->userSettable, 0);
        EXPECT_EQ(entry->value->save, 0);
        // The integer goes through uint32_t to keep its bit pattern: 0xFF00FF80 is 4278255488 in
        // the row and -16711808 as the int32_t the setting holds. Floats are compared with a
        // tolerance of a few units in the last place, and what is neither int nor float is taken
        // as text.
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
    // The temporary table lives until the loop ends, so the references into it stay valid. Numbers
    // are proved by writing through the name and reading the variable; texts are proved by
    // comparing buffer addresses, which changes nothing and needs no restoring.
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
            // Exclusive or with a nonzero constant gives a different value whatever the old one
            // was, so an unchanged variable cannot pass. A setting of 0 becomes 23130 and one of
            // 20 becomes 23118.
            value->SetInt(old ^ 0x5A5A);
            EXPECT_EQ(variable, old ^ 0x5A5A);
            // Restored through the variable itself, not through the name, so the old number comes
            // back even if the name turned out to be bound elsewhere.
            variable = old;
        }
        else if (s.code == GLOBAL_CODE_FLOAT_REF)
        {
            float& variable = *static_cast<float*>(s.storage);
            const float old = variable;
            // The step is far larger than the tolerance of the float comparison, so a variable
            // that did not move fails: 0.9 has to become 8.15.
            value->SetFloat(old + 7.25f);
            EXPECT_FLOAT_EQ(variable, old + 7.25f);
            variable = old;
        }
        else // the same text buffer: the entry reads the variable itself
            EXPECT_EQ(static_cast<const void*>(GetScriptText(*value)),
                      static_cast<const void*>(static_cast<CString*>(s.storage)->GetText()));
    }
}
