// The battle record and the small helpers of the arena tables.
#include "game/core/battle/gmMRVBattleInfo.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"

#include <cstring>

namespace {

// A map object's place in the world scene's list, -1 without.
int32_t MapObjectNumber(const GMMRV_ARENA_SCENE* world, const GMMRVActionClass* object)
{
    if (!world || !object)
        return -1;
    return IndexOfUid(world->MapObjects, object->GetId());
}

// A null unit gives an empty text, so the saved line still gets its quoted "" and the fields after
// it keep their places.
const char* BattleUnitName(const MRVUNIT* unit)
{
    return unit ? unit->unitId.GetText() : "";
}

} // namespace

// Units, town, target, hexes and flags keep their values here; Reset is the call that puts those
// back too.
void BattleInfo::Clear()
{
    arenaName = "";
    neutralsSide = "";
    netSides.RemoveAll();
    netReady.RemoveAll();
}

void BattleInfo::Assign(const BattleInfo& other)
{
    // Without this check a self-assignment would empty netSides and netReady before their loops
    // could copy them.
    if (&other == this)
        return;
    attacker = other.attacker;
    defender = other.defender;
    town = other.town;
    node = other.node;
    attackerHex = other.attackerHex;
    arenaName = other.arenaName;
    for (uint32_t i = 0; i < 4; ++i)
        flags[i] = other.flags[i];
    target = other.target;
    neutralsSide = other.neutralsSide;
    netSides.RemoveAll();
    for (const CString& side : other.netSides)
        netSides.Add(side);
    netReady.RemoveAll();
    for (const uint8_t ready : other.netReady)
        netReady.Add(ready);
}

void BattleInfo::Reset()
{
    Assign(BattleInfo());
}

std::string BattleInfo::FormatStartBattle(const GMMRV_ARENA_SCENE* world) const
{
    const auto quoted = [](const char* text) { return std::string("\"") + (text ? text : "") + "\""; };
    std::string line = "start_battle " + quoted(BattleUnitName(attacker)) + " " + quoted(BattleUnitName(defender)) +
                       " " + std::to_string(node) + " " + quoted(arenaName.GetText());
    // The flags go out in BattleInfoFlag order, so a plain duel writes " 1 1 0 0"; reordering the
    // enum would change the meaning of saved lines.
    for (const bool flag : flags)
        line += flag ? " 1" : " 0";
    line += " " + std::to_string(MapObjectNumber(world, town));
    line += " " + std::to_string(MapObjectNumber(world, target));
    line += " " + std::to_string(attackerHex) + " " + quoted(neutralsSide.GetText()) + ";";
    return line;
}

int32_t ArenaSplashKind(const char* word)
{
    // A null word skips both comparisons and ends as 3, like an unmatched one.
    if (word && std::strcmp(word, "plane") == 0)
        return 0;
    if (word && std::strcmp(word, "town") == 0)
        return 2;
    return 3;
}

uint32_t RandIndex(int32_t randValue, uint32_t count)
{
    // The mask keeps the value in 0 to 32767, so even a negative draw gives an index below count.
    // With count 5, 16384 gives 81920 / 32768 = 2 and 32767 gives 4. The 64-bit product keeps a
    // large count from overflowing.
    const uint32_t value = uint32_t(randValue) & 0x7FFFu;
    return uint32_t(uint64_t(value) * count / 32768u);
}
