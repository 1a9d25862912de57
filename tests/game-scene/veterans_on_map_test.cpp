// Veterans placed on a new map: a kept unit takes the place, side, hex and
// party of the first map unit of its name; a map unit without a name is
// never replaced and a second unit of the same name stays.
#include "game/core/gmMRVCore.h"
#include "game-scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VeteransOnMap : public WorldMapSceneTest
{
};

std::vector<std::string> UnitNames(const CDynamicArray<ZPUID>& ids)
{
    std::vector<std::string> names;
    for (const ZPUID& id : ids)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        names.push_back(unit ? std::string(unit->unitId.GetText()) + "@" + std::to_string(unit->hex) + ":" +
                                   unit->side.GetText()
                             : "?");
    }
    return names;
}

} // namespace

TEST_F(VeteransOnMap, TheFirstUnitOfItsNameGivesWayToTheVeteran)
{
    for (const char* profile : {"old_guard", "archer"})
        world.AddDesc(profile);
    // The veteran, kept from an earlier mission with a party of its own.
    MRVUNIT& veteran = world.Make("hero", "aldric", "empire", 0);
    veteran.level = 7;
    ASSERT_NE(veteran.NewPartyMember("old_guard"), nullptr);
    veteran.DisbandParty(true);
    ASSERT_TRUE(world.core.Kept().AddVeteranUnit(veteran.id));

    MRVUNIT& unnamed = Place("peasant", "empire", 3);
    unnamed.UnregisterUnitId();
    unnamed.unitId = "";
    MRVUNIT& first = Place("knight", "elves", 5);
    first.UnregisterUnitId();
    first.unitId = "ALDRIC";
    MRVUNIT* member = first.NewPartyMember("archer");
    ASSERT_NE(member, nullptr);
    MRVUNIT& second = Place("squire", "empire", 7);
    second.UnregisterUnitId();
    second.unitId = "aldric";
    scene().ActiveUnitId = first.id;

    world.core.Kept().PlaceVeteransOnMap();
    EXPECT_EQ(UnitNames(scene().Units), (std::vector<std::string>{"@3:empire", "aldric@5:elves", "aldric@7:empire"}));
    ASSERT_EQ(scene().Units[1], veteran.id);
    EXPECT_EQ(veteran.level, 7);
    EXPECT_TRUE(veteran.leader);
    EXPECT_FALSE(veteran.hidden);
    EXPECT_EQ(scene().ActiveUnitId, veteran.id);
    ASSERT_EQ(veteran.partyMembers.GetCount(), 1u);
    EXPECT_EQ(veteran.partyMembers[0], member->id);
    EXPECT_EQ(veteran.hp, veteran.GetMaxHp());
    EXPECT_EQ(world.core.Kept().GetVeteranList().GetCount(), 0u);
    EXPECT_EQ(MRVUNIT::FromId(scene().Units[2]), &second);
}
