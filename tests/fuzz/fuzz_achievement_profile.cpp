// Reads any input as an achievement profile file (see fuzz_input_files.h).
// A second read gives the same achievements; each has a type id of the
// table or -1, and every evaluation answers a level for statistics of any
// value, also without an acting side.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/core/profiles/gmMRVAchievements.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_achievement_profile {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Fields(const Achievement& a)
{
    std::string text = std::string(a.name.GetText()) + "|" + std::to_string(a.typeId) + "|" +
                       std::to_string(int(a.rule)) + "|" + a.countText.GetText();
    for (int32_t level = 0; level < 3; ++level)
        text += "|" + std::string(a.icon[level].GetText()) + "|" + std::to_string(a.threshold[level]) + "|" +
                a.levelName[level].GetText();
    return text;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    FuzzInputFiles files("test.achievement", data, size);
    AchievementList first, second;
    const bool read = first.ReadFile("test.achievement");
    Check(second.ReadFile("test.achievement") == read);
    Check(first.GetCount() == second.GetCount());
    int32_t statistics[ACHIEVEMENT_TYPE_COUNT];
    for (int32_t i = 0; i < ACHIEVEMENT_TYPE_COUNT; ++i)
        statistics[i] = int32_t(uint32_t(size) * 2654435761u + uint32_t(i) * 40503u);
    for (uint32_t i = 0; i < first.GetCount(); ++i)
    {
        Achievement& a = *first.Get(i);
        Check(Fields(a) == Fields(*second.Get(i)));
        Check(a.typeId == FindAchievementTypeId(a.name.GetText()));
        for (uint32_t maximum : {0u, 1u, uint32_t(size), 0xFFFFFFFFu})
        {
            a.maximum = maximum;
            for (const int32_t* stats : {static_cast<const int32_t*>(statistics), static_cast<const int32_t*>(nullptr)})
            {
                const int32_t level = AchievementList::Evaluate(a, stats);
                Check(level >= ACHIEVEMENT_BRONZE && level <= ACHIEVEMENT_NONE);
            }
        }
    }
    const std::string letters = first.LevelLetters(statistics).GetText();
    Check(letters.size() == size_t(ACHIEVEMENT_ROW_COUNT) && letters.find_first_not_of("ABCD") == std::string::npos);
    return 0;
}

} // namespace fuzz_achievement_profile

ZP_FUZZ_TARGET(fuzz_achievement_profile)
