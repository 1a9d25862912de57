#pragma once
// The settings of the game's screens and of the game core's battle flow,
// registered under these names before main (the settings files and the
// console override them by name). Each lives in the file that reads it, or
// in gmMRVScreenSettings.cpp when several files share it. Colours are
// 0xAARRGGBB, times seconds, offsets pixels.
//
// Settings of these groups that lower libraries read are registered there:
// the cameras (scene), the daytime period, the battle-message fonts and
// colours, the event sound volume and the item prices (units).

#include <cstdint>

namespace ScreenSettings {

// The arena HUD (gmMRVArenaInterface.cpp): the marking of the acting unit of
// the side played here now, of that side's other units, and of every other
// side's units.
extern int32_t ArenaCurrentUnitColor;
extern int32_t ArenaAllyUnitColor;
extern int32_t ArenaEnemyUnitColor;

// Floating battle texts (bubbles), registered by the game core with the set
// it owns (game/core/gmMRVBattleBubbles.cpp).
extern float BubleMaxAlpha;
extern float BubleDistance;
extern float BubleTime;
extern float BubleFadeOut;
extern float BubleFadeIn;
extern float BubleShake;
extern float BubleShakeAmplitude;
extern float BubleShakePeriod;
extern float BubleGap;
extern float BubleOffset;
extern int32_t BubleScreenMargin;

// The game core.
extern float MinimapCameraFade;
extern int32_t WorldCurrentUnitColor;
extern int32_t QuickReplayBattles;
extern int32_t DamageAfterBattleDuration;
extern int32_t ExpDistributionReserve;
extern int32_t ExpDistributionRetreated;
extern int32_t PlayNPCBattles;
extern int32_t AutoResolveAllBattles;

// The dialog screen (gmMRVDialogInterface.cpp).
extern float AutoCloseDialogDelay;

// The unit-view camera of the inventory, stat and town screens.
extern float UnitViewCameraUp;
extern float UnitViewDistance;
extern float UnitViewDistanceMin;
extern float UnitViewDistanceMax;
extern float UnitViewHeightFactor;

// The inventory screen (gmMRVPartyInventory.cpp); nothing reads it.
extern int32_t InventoryBorder;

// The objectives list: on the world map and in a battle.
extern int32_t ObjectivesOffsetX;
extern int32_t ObjectivesOffsetY;
extern int32_t ObjectivesArenaOffsetX;
extern int32_t ObjectivesArenaOffsetY;

// The start-battle screen (gmMRVStartBattleInterface.cpp).
extern float StartBattleCameraHeight;
extern float StartBattleCameraTime;

// The town units screen (gmMRVTownUnitInterface.cpp): healing and
// resurrection prices.
extern int32_t HealCost;
extern int32_t ResurrectBaseCost;
extern int32_t ResurrectCostFactor;
extern int32_t ResurrectLeadershipFactor;

} // namespace ScreenSettings
