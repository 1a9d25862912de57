#pragma once
// What the map objects of the item, resource, shop and mercenary kinds ask of
// the game core: screens, status lines, floating texts, effects at hexes,
// network notices, counters and summons. Every such request of these kinds
// goes through here to the units' view of the game, which carries out what
// it can and tells whoever watches it.

#include "game/units/zp_screen_notice.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class GMMRVActionClass;
class MRVUNIT;
struct MRV_PLAYSIDE;

namespace MapObjectCore {

// The floating text of map objects: font and colour.
constexpr const char* kPopupFont = "Linotype_32_border";
constexpr uint32_t kPopupColour = 0xff0000ffu;

// The world-map scene, null without a game.
GMMRV_ARENA_SCENE* WorldScene();
// The side of that race name (any case), null when none.
MRV_PLAYSIDE* FindSide(const char* sideName);
bool IsLocalTurn();
bool IsLocalSide(const char* sideName);
bool IsLocalUnit(const MRVUNIT& unit);
bool IsComputerUnit(const MRVUNIT& unit);
// Whether the side acting now is played by a human.
bool IsHumanTurn();
// Whether a human side sees the world-map hex.
bool IsHexSeenByHumanSide(int32_t hex);

// Screens: shown (force flag false) and told notices
// (game/units/zp_screen_notices.h); all of them closed.
bool ShowInterface(const char* screen);
void TellScreen(const ScreenNoticeCall& call);
template <ScreenNotice Notice>
void Tell(const Notice& notice)
{
    TellScreen(PackedNotice<Notice>(notice).Call());
}
void CloseAllInterfaces();
// Gives a screen the object it works on, when the screen exists; the shop
// screen also the shop's type and the buyer (null for none).
void SetInterfaceTarget(const char* screen, const ZPUID& object);
void SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer);

void ShowStatusLine(const char* text);
// A floating text at the hex's centre in the popup font and colour.
void ShowPopup(int32_t hex, const char* text);
void PlayFX(const char* fx, int32_t hex);
// The unit's use of the object, sent to the other machines of a network
// game (nothing outside one or off this machine's turn).
void Net_SendInteract(const MRVUNIT& unit, const GMMRVActionClass& object);
void Net_MarkObjectChanged(const ZPUID& id);
// The side counts one more picked-up item.
void CountPickedItem(const char* sideName);
// The resource (an index of the resource table) added to the side.
bool AddResourceToSide(const char* sideName, int32_t resource, int32_t amount);
// The shop's id goes on the core's list of changed shops (a shop already
// listed is not listed twice).
void AddChangedShop(const ZPUID& shop);
// A unit of the profile summoned for the side at the hex, facing angle
// (radians about the vertical axis); true when it was made.
bool SummonUnit(const char* profile, const char* sideName, int32_t hex, float angle);
void RefreshMinimap();

// The scene file of the running mission: asked of the query the core sets;
// empty without one.
CString MissionFile();
using MissionFileQuery = const char* (*)();
void SetMissionFileQuery(MissionFileQuery query);

} // namespace MapObjectCore
