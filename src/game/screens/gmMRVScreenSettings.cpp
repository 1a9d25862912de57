// The screen and game-core settings that no single screen owns: the core's
// battle flow, the unit-view camera the inventory,
// stat and town screens share, and the objectives list.

#include "game/screens/gmMRVScreenSettings.h"

#include "script/zp_global_variables.h"

namespace ScreenSettings {

float MinimapCameraFade = 0.75f;
int32_t WorldCurrentUnitColor = int32_t(0xFF00FF80u);
int32_t QuickReplayBattles = 0;
int32_t DamageAfterBattleDuration = 20;
int32_t ExpDistributionReserve = 25;
int32_t ExpDistributionRetreated = 25;
int32_t PlayNPCBattles = 0;
int32_t AutoResolveAllBattles = 0;

ZP_SETTING(MinimapCameraFade);
ZP_SETTING(WorldCurrentUnitColor);
ZP_SETTING(QuickReplayBattles);
ZP_SETTING(DamageAfterBattleDuration);
ZP_SETTING(ExpDistributionReserve);
ZP_SETTING(ExpDistributionRetreated);
ZP_SETTING(PlayNPCBattles);
ZP_SETTING(AutoResolveAllBattles);

float UnitViewCameraUp = 1.0f;
float UnitViewDistance = 2.5f;
float UnitViewDistanceMin = 1.0f;
float UnitViewDistanceMax = 5.9f;
float UnitViewHeightFactor = 1.5f;

ZP_SETTING(UnitViewCameraUp);
ZP_SETTING(UnitViewDistance);
ZP_SETTING(UnitViewDistanceMin);
ZP_SETTING(UnitViewDistanceMax);
ZP_SETTING(UnitViewHeightFactor);

// The objectives panel's offsets live with the panel, in the core.

} // namespace ScreenSettings
