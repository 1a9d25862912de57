// A digest of the game state the computer opponent changes: two runs (or
// two machines) that took the same decisions print the same digest.
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"

#include <cstdio>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
// XOR before the multiply makes the result depend on byte order, and the product wraps modulo
// 2^64. Reading the text as unsigned char gives bytes from 0x80 up the same value whether or not
// the platform's char is signed.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Collects a unit and, recursively, its party. The failed insert of a unit already seen ends the
// recursion, so a party that leads back to itself stops, and a unit reached through several lists
// counts once.
void AddUnitWithParty(const ZPUID& unitId, std::set<const MRVUNIT*>& seen)
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || !seen.insert(unit).second)
        return;
    for (const ZPUID& memberId : unit->partyMembers)
        AddUnitWithParty(memberId, seen);
}

// Party members and items are written in list order, so two machines must hold these lists in the
// same order to agree. Ids that no longer resolve are left out.
std::string UnitText(const MRVUNIT& unit)
{
    std::string text = "unit " + std::string(unit.unitId.GetText()) + " " + unit.side.GetText() + " hex " +
                       std::to_string(unit.hex) + " hp " + std::to_string(unit.hp) + " exp " +
                       std::to_string(unit.experience) + " party";
    for (const ZPUID& memberId : unit.partyMembers)
        if (const MRVUNIT* member = MRVUNIT::FromId(memberId))
            text += " " + std::string(member->unitId.GetText());
    text += " items";
    for (const ZPUID& itemId : unit.inventory)
        if (const auto* item = static_cast<const MRVUNITITEM*>(IsLogicObjectValid(itemId) ? itemId.GetObject() : nullptr))
            text += " " + std::string(item->name.GetText()) + "=" + std::to_string(item->count);
    return text + "\n";
}
} // namespace

std::string ComputeLogicGameDigest()
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    // The same width as a real digest, so callers can print or compare it alike.
    if (!scene)
        return "0000000000000000";
    std::set<const MRVUNIT*> seen;
    for (const ZPUID& unitId : scene->Units)
        AddUnitWithParty(unitId, seen);
    for (const ZPUID& townId : scene->Towns)
        if (const MRVTOWN* town = MRVTOWN::FromId(townId))
        {
            for (const ZPUID& unitId : town->garrison)
                AddUnitWithParty(unitId, seen);
            AddUnitWithParty(town->leader, seen);
        }
    // Unique-id order; units of equal ids by their texts, so that the order
    // never depends on where the units lie in memory.
    std::vector<std::pair<std::string, std::string>> units;
    for (const MRVUNIT* unit : seen)
        units.emplace_back(unit->unitId.GetText(), UnitText(*unit));
    // Pairs compare by id first, then by text. For two units alike up to their hp, "hp 10" comes
    // before "hp 9", because the comparison is by character and not by number.
    std::sort(units.begin(), units.end());
    std::string all;
    for (const auto& [key, text] : units)
        all += text;
    // Sides, and the towns within them, are taken in the scene's own order, so unlike the units
    // their list order does affect the digest.
    for (uint32_t i = 0; i < scene->Sides.GetCount(); ++i)
    {
        const MRV_PLAYSIDE* side = scene->Sides.Get(i);
        if (!side)
            continue;
        all += "side " + std::string(side->raceName.GetText());
        for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
            all += " " + std::to_string(side->GetResourceAmount(int32_t(r)));
        // Unlearned spells are written too, with a minus, so learning one changes the text
        // although the list stays the same length.
        for (const MRVSIDESPELL& spell : side->spells)
            all += " " + std::string(spell.id.GetText()) + (spell.learned ? "+" : "-");
        all += "\n";
        for (const ZPUID& townId : scene->Towns)
        {
            const MRVTOWN* town = MRVTOWN::FromId(townId);
            // A town is listed under a side whose raceName matches its side, ignoring case. A town
            // that matches no side still contributes its garrison and leader to the unit lines
            // above.
            if (!town || !LogicNamesEqual(town->side.GetText(), side->raceName.GetText()))
                continue;
            all += " town " + std::string(town->name.GetText());
            for (const TownBuildTree& tree : town->buildTrees)
                for (const TownBuilding& building : tree.buildings)
                    if (building.built)
                        all += " " + std::string(building.name.GetText());
            // The garrison by formation slot: its list order is where each
            // machine happened to add a unit, the slots are the formation.
            std::vector<std::pair<int32_t, std::string>> garrison;
            // stackPosition {1, 2} gives slot 1 + 2 * 2 = 5. Units sharing a slot are ordered by
            // their unitId text.
            for (const ZPUID& unitId : town->garrison)
                if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
                    garrison.emplace_back(unit->stackPosition[0] + 2 * unit->stackPosition[1], unit->unitId.GetText());
            std::sort(garrison.begin(), garrison.end());
            all += " garrison";
            for (const auto& [slot, name] : garrison)
                all += " " + std::to_string(slot) + ":" + name;
            all += "\n";
        }
    }
    return DigestOfText(all);
}

std::string DigestOfText(const std::string& text)
{
    // Sixteen hex digits and the terminator; the zero padding keeps small hashes at full width.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
    return digest;
}
