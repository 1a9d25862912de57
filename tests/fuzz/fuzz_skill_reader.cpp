// Reads any input as a skill or grid file, as the skill database does, then
// builds the test grid and every skill's description. Every placed cell lies
// on the board with a cost of 0..10, and the board names only cells that
// exist. "main.skill" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_skill_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.skill", data, size);
    gmMRVEffectManager effects;
    gmMRVSkillDatabase db;
    db.SetEffects(&effects);
    ZP_PARSER parser(true);
    gmMRVSkillDatabase::SFSkillParserInit(parser);
    parser.SetLineMode(true);
    ReadSkillProfile(db, "main.skill", parser);
    db.BuildTestGrid();
    for (uint32_t g = 0; g < db.GetGridCount(); ++g)
    {
        const MRVSKILLGRID& grid = *db.GetGrid(g);
        for (const MRVSKILLGRIDCELL& cell : grid.cells)
            if (cell.x < 0 || cell.x > 31 || cell.y < 0 || cell.cost < 0 || cell.cost > 10 || !cell.skill)
                std::abort();
        for (int32_t entry : grid.cell_map)
            if (entry < -1 || entry >= int32_t(grid.cells.GetCount()))
                std::abort();
    }
    for (uint32_t i = 0; i < db.GetSkillCount(); ++i)
    {
        const MRVSKILL& skill = *db.GetSkill(i);
        if (skill.on_health < 0 || skill.on_health > 101 || skill.cast_type < 0 || skill.cast_type > 5 ||
            skill.cast_target < 0 || skill.cast_target > 4)
            std::abort();
        CString text;
        skill.BuildDescription(text, nullptr);
        skill.GetSelectTargetMessage();
    }
    return 0;
}

} // namespace fuzz_skill_reader

ZP_FUZZ_TARGET(fuzz_skill_reader)
