// Reads any input as a town's save block, over a small game with one item
// and a town described with two build trees: nothing crashes, the loot never
// holds more names than the input has commas, and the block the town then
// writes reads back into a town of the same description as the same block.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fuzz_town_reader {

constexpr const char kDescription[] = "playside \"empire\" capital income gold, 5\n"
                                      "buildtree \"hall\" { building \"hall\" { default upgrade \"keep\" "
                                      "upgrade \"yard\" } building \"keep\" { } building \"yard\" { } }\n"
                                      "buildtree \"temple\" { building \"shrine\" { required \"keep\" } }\n";

MRVTOWN* DescribedTown(GMMRVCORE& core)
{
    auto* town = dynamic_cast<MRVTOWN*>(core.worldScene.CreateMapObject("town"));
    if (!town)
        std::abort();
    town->Init("fuzz_town", Vector3(0.0f, 0.0f, 0.0f));
    GMMRVActionClass::LoadDescText(*town, kDescription, "fuzz.town");
    return town;
}

void ReadBlock(MRVTOWN& town, const std::string& text)
{
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    SFLoadGameParserInit(parser);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz"));
    parser.SetLineMode(true);
    town.SaveIn(parser);
    parser.SetText(nullptr, 0);
}

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = text.substr(0, text.find('\0'));

    MRVTOWN* saved = DescribedTown(core);
    ReadBlock(*saved, clean);
    if (saved->loot.GetCount() > size_t(std::count(clean.begin(), clean.end(), ',')))
        std::abort();
    std::string withUnits;
    saved->WriteData(withUnits, false, true);
    std::string block;
    saved->WriteData(block, true, false);
    MRVTOWN* again = DescribedTown(core);
    ReadBlock(*again, "{ " + block + " }");
    std::string reread;
    again->WriteData(reread, true, false);
    if (reread != block)
        std::abort();

    core.worldScene.Clear();
    game.items.Clear();
    return 0;
}

} // namespace fuzz_town_reader

ZP_FUZZ_TARGET(fuzz_town_reader)
