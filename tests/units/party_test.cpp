// The party and reserve of a leader, the formation rules, party patterns and
// the unit's save block and battle line.
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVPartySlots.h"
#include "script/zp_parser.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A world whose units all belong to the fixture: parties are broken up
// before the units go, so no leader deletes a member.
struct PartyWorld : UnitWorld
{
    ~PartyWorld()
    {
        for (auto& unit : units)
            unit->DisbandParty(false);
    }
    MRVUNIT& Unit(const char* unitId, int32_t cost = 1, bool guardian = false)
    {
        std::string descId = std::string("d_") + unitId;
        MRVUNITDESC& desc = AddDesc(descId.c_str());
        desc.leadership_cost = cost;
        desc.landguardian = guardian ? 1 : 0;
        desc.stats.stats[MRV_STAT_HP] = 100;
        desc.stats.stats[MRV_STAT_LEADERSHIP] = 10;
        MRVUNIT& unit = Make(descId.c_str(), unitId);
        unit.hp = unit.GetMaxHp();
        return unit;
    }
};

TEST(PartyTokens, Debug)
{
    ZP_PARSER p;
    SFLoadGameParserInit(p);
    std::string t = "\nunit_data {\nprofile \"empire_leader\",\"empire\",-1,0.000000,0,0;\nunit_id \"lord\";\n leader;stackpos -1,-1;\n}\n";
    p.SetText(t.c_str(), int(t.size()), CString("x"));
    for (int i = 0; i < 30; i++)
    {
        int tok = p.GetToken();
        printf("%d '%s'\n", tok, p.GetTokenText());
        if (tok == 1)
            break;
    }
    p.SetText(nullptr, 0);
}

} // namespace
