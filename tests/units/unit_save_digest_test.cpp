// The unit block reader over blocks of every statement, broken ones among
// them: the units read (as they write themselves again) and the log lines are
// those kept in tests/data/keywords/, which the reader gave before it read
// through its keyword table.
#include "unit_test_support.h"

#include "game/units/gmMRVUnitItem.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace unit_save_digest {

std::string ExpectedText(const std::string& name)
{
    std::ifstream in(SourceDir() + "/tests/data/keywords/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* kBlocks[] = {
    "unit_data {\n profile \"knight\",\"EmPire\",12,1.5,2,0;\n unit_id \"sir\";\n unit_network_id 42;\n"
    " unit_rand_state \"1 2 3\";\n name \"Sir \\\"Knight\\\"\";\n unit_dialog \"talk\";\n item \"sword\",1,1;\n"
    " item \"sword\",2,0;\n item \"nothing\",1,0;\n level 5;\n exp 120;\n aggro_radius 3;\n movwm_limit 4;\n"
    " skillgrid_freepoint 2;\n actionpoints 1;\n unit_hexmap_flag 6;\n prev_hex 11;\n hp 7;\n summon;\n"
    " wmsummon;\n immortal;\n story;\n leader;\n noloot;\n locked_profile;\n off_on_arena_out;\n"
    " stackpos 3,4;\n was_battle_with \"orc\" \"troll\";\n landguardian_data 0;\n skillgrid2 2 1 1;\n"
    " skills_uses \"strike\" 2;\n effect none,3;\n unit_battle_parameters \"1 2 3\";\n"
    " unit_state_info \"ignored\";\n mystery 1 2 3;\n"
    " unit_data { profile \"knight\",\"empire\",13,0,0,0; unit_id \"squire\"; level 2; }\n"
    " unit_reserve { profile \"knight\",\"empire\",14,0,0,0; unit_id \"page\"; }\n"
    "}\n",
    "unit_data { net_profile \"knight\",\"Legions\",9,1,0; unit_id \"net\"; unit_net_subunits -1 1 0, 5; }",
    "unit_data { profile \"nobody\",\"x\",1,0,0,0; hp 5; item \"nothing\",1,0; effect none,3; }",
    "unit_data { profile \"knight\",\"x\"; level 3; }",
    "unit_data { net_profile 1; item; effect; level -4000000000; exp 4294967296; }",
    "unit_data { unit_net_subunits 1 99 0; level 6; }",
    "unit_data { skillgrid2 99 1 2 3; level 4;",
    "unit_data { profile ; unit_data { unit_reserve {",
};

// A loaded unit with the members and reserve units its blocks made, theirs too.
void DeleteWithMembers(MRVUNIT* unit)
{
    std::vector<MRVUNIT*> members;
    for (const CDynamicArray<ZPUID>* list : {&unit->partyMembers, &unit->reserve})
        for (const ZPUID& id : *list)
            if (MRVUNIT* member = MRVUNIT::FromId(id))
                members.push_back(member);
    unit->DisbandParty(false);
    for (MRVUNIT* member : members)
        DeleteWithMembers(member);
    delete unit;
}

TEST(UnitSaveDigest, BlocksOfEveryStatementReadAsBefore)
{
    UnitWorld world;
    MRVUNITDESC& desc = world.AddDesc("knight");
    desc.stats.stats[MRV_STAT_HP] = 30;
    world.AddItem("sword", MRV_ITEM_WEAPON);
    world.AddSkill("strike");
    LogCapture log;
    std::string read;
    for (const char* block : kBlocks)
    {
        read += "== block\n";
        MRVUNIT* unit = LoadUnitFromText(block, "save");
        if (!unit)
        {
            read += "no unit\n";
            continue;
        }
        // Without the ids: a unit that reads no random state draws a new one.
        unit->WriteUnit(read, false, false, false);
        read += "network id " + std::to_string(unit->networkId) + "\n";
        unit->WriteArenaUnit(read);
        read += "\n";
        DeleteWithMembers(unit);
    }
    read += "== log\n" + log.Text();
    EXPECT_EQ(read, ExpectedText("unit_save.txt"));
}

} // namespace unit_save_digest
