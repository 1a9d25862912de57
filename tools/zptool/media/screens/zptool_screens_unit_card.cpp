// "zptool screens statline|training": the unit card's rules on their own:
// the stat lines of a unit made from a description, and the gold that
// training asks for the experience a unit lacks.
#include "zptool.h"
#include "core/zptool_core_game.h"
#include "zptool_screens_unit_card.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVUnitInfo.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes "--name VALUE" out of the words; false for a value that does not
// parse.
bool TakeOption(std::vector<std::string>& words, const char* name, std::string& value, bool& seen)
{
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == name)
        {
            if (i + 1 >= words.size())
                return false;
            value = words[i + 1];
            words.erase(words.begin() + long(i), words.begin() + long(i) + 2);
            seen = true;
            return true;
        }
    return true;
}

} // namespace

int ScreensStatlineCommand(const ZpToolArgs& args)
{
    // The command's own options come out first; the rest are the core's.
    std::vector<std::string> words(args.begin(), args.end());
    std::string desc, levelText, expText;
    bool haveDesc = false, haveLevel = false, haveExp = false;
    if (!TakeOption(words, "--unit", desc, haveDesc) || !TakeOption(words, "--level", levelText, haveLevel) ||
        !TakeOption(words, "--exp", expText, haveExp) || !haveDesc)
        return ToolUsage("screens");
    CoreOptions options;
    if (!ParseCoreOptions(words, options) || options.words.empty())
        return ToolUsage("screens");
    int32_t level = 0, experience = 0;
    if ((haveLevel && !ToolParseInt(levelText, 1, 1000000, level)) ||
        (haveExp && !ToolParseInt(expText, 0, INT32_MAX, experience)))
        return ToolUsage("screens");
    std::vector<int32_t> ids;
    for (const std::string& word : options.words)
    {
        int32_t id = 0;
        if (!ToolParseInt(word, 0, INT32_MAX, id))
            return ToolUsage("screens");
        ids.push_back(id);
    }
    CoreGame session;
    if (!session.Start(options))
        return 1;
    ZPUID made;
    if (!session.Core().CreateUnit(desc.c_str(), made, false, true, false))
    {
        std::fprintf(stderr, "no unit description %s\n", desc.c_str());
        session.Close();
        return 1;
    }
    std::unique_ptr<MRVUNIT> unit(MRVUNIT::FromId(made));
    if (haveLevel)
        unit->level = level;
    if (haveExp)
        unit->experience = experience;
    unit->statsDirty = true;
    unit->UpdateStats();
    int rc = 0;
    for (int32_t id : ids)
    {
        const UnitStatLine line = ComputeUnitStatLine(id, *unit, unit->Desc());
        if (!line.handled)
        {
            std::printf("line %d none\n", int(id));
            rc = 1;
            continue;
        }
        // Without keep-shown, a line that is not hidden shows.
        std::printf("line %d \"%s\" shown %d\n", int(id), line.hasText ? line.text.GetText() : "",
                    line.visibility == 0 ? 0 : 1);
    }
    unit.reset();
    session.Close();
    return rc;
}

int ScreensTrainingCommand(const ZpToolArgs& args)
{
    int32_t need = -1;
    float factor = -1.0f;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--need" && i + 1 < args.size() && ToolParseInt(args[i + 1], 0, INT32_MAX, need))
            ++i;
        else if (args[i] == "--factor" && i + 1 < args.size() && ToolParseFloat(args[i + 1], factor) && factor >= 0.0f)
            ++i;
        else
            return ToolUsage("screens");
    }
    if (need < 0 || factor < 0.0f)
        return ToolUsage("screens");
    // A factor of 0 is the screen's default before any price was given.
    const int64_t cost = CalcTrainingCost(need, factor == 0.0f ? 10.0f : factor);
    if (cost < 0)
    {
        std::printf("cost none\n");
        return 1;
    }
    std::printf("cost %lld\n", static_cast<long long>(cost));
    return 0;
}
