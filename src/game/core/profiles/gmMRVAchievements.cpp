// The achievement list: profile files, evaluation and the mission counting.

#include "game/core/profiles/gmMRVAchievements.h"

#include "files/zp_modifications.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

// Reads achievement profiles into a list and rates them against a side's statistics. Load hands
// each found file to ReadFile, which lets ReadTokens build one entry per header; ReadText does the
// same from memory. The type id ties things together: it indexes the statistics array, finds the
// entry whose maximum is counted, and is looked up by name in this table. StartMission has to run
// before TallyMission, which adds the end counts once, and Evaluate then turns statistic, maximum
// and thresholds into a level. The row order here is also the letter order of LevelLetters, so
// moving a row changes what stored letters mean.
const AchievementTypeRow kAchievementRows[ACHIEVEMENT_ROW_COUNT] = {
    {"all_missions_accomplished", 42},
    {"unit_kill", 0},
    {"fog_of_war", 1},
    {"territory", 2},
    {"chest", 3},
    {"quest_hero", 4},
    {"hero", 5},
    {"quests", 6},
    {"buildings", 7},
    {"game_loads", 8},
    {"defeats", 9},
    {"magic_use", 10},
    {"potion_use", 11},
    {"hero_hire", 12},
    {"gold_gather", 13},
    {"stone_gather", 14},
    {"mhell_gather", 15},
    {"mearth_gather", 16},
    {"mlife_gather", 17},
    {"long_way", 20},
    {"dungeons", 21},
    {"heal", 22},
    {"ressurect", 23},
    {"damage", 24},
    {"wolves_killed", 25},
    {"peasants_killed", 26},
    {"goblins_killed", 27},
    {"trolls_killed", 28},
    {"green_dragon_killed", 29},
    {"red_dragon_killed", 30},
    {"black_dragon_killed", 31},
    {"bone_dragon_killed", 32},
    {"undeads_killed", 33},
    {"empires_killed", 34},
    {"demons_killed", 35},
    {"elves_killed", 36},
};

// Parser token numbers of the profile directives. NAMEID to GOLD_ICON must stay one unbroken
// range, because ReadTokens recognises a directive with a value by testing against these two ends;
// a new directive numbered outside them would be skipped silently.
enum AchievementToken : int32_t
{
    ACHIEVEMENTPROFILE_USER = 50,
    ACHIEVEMENTPROFILE_NAMEID = 51,
    ACHIEVEMENTPROFILE_DESCID = 52,
    ACHIEVEMENTPROFILE_TYPE = 53,
    ACHIEVEMENTPROFILE_COUNT_NAME = 54,
    ACHIEVEMENTPROFILE_BRONZE_LEVEL = 55,
    ACHIEVEMENTPROFILE_BRONZE_ICON = 56,
    ACHIEVEMENTPROFILE_SILVER_LEVEL = 57,
    ACHIEVEMENTPROFILE_SILVER_ICON = 58,
    ACHIEVEMENTPROFILE_GOLD_LEVEL = 59,
    ACHIEVEMENTPROFILE_GOLD_ICON = 60,
};

// Has to run on each new parser before tokens are read, since ReadTokens compares only token
// numbers and would pass over the directives as plain words.
void AddAchievementKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(ACHIEVEMENTPROFILE_USER, "achievement", "ACHIEVEMENTPROFILE_USER");
    parser.AddKeyword(ACHIEVEMENTPROFILE_NAMEID, "nameid", "ACHIEVEMENTPROFILE_NAMEID");
    parser.AddKeyword(ACHIEVEMENTPROFILE_DESCID, "descid", "ACHIEVEMENTPROFILE_DESCID");
    parser.AddKeyword(ACHIEVEMENTPROFILE_TYPE, "type", "ACHIEVEMENTPROFILE_TYPE");
    parser.AddKeyword(ACHIEVEMENTPROFILE_COUNT_NAME, "count_name", "ACHIEVEMENTPROFILE_COUNT_NAME");
    parser.AddKeyword(ACHIEVEMENTPROFILE_BRONZE_LEVEL, "level_bronze", "ACHIEVEMENTPROFILE_BRONZE_LEVEL");
    parser.AddKeyword(ACHIEVEMENTPROFILE_BRONZE_ICON, "icon_bronze", "ACHIEVEMENTPROFILE_BRONZE_ICON");
    parser.AddKeyword(ACHIEVEMENTPROFILE_SILVER_LEVEL, "level_silver", "ACHIEVEMENTPROFILE_SILVER_LEVEL");
    parser.AddKeyword(ACHIEVEMENTPROFILE_SILVER_ICON, "icon_silver", "ACHIEVEMENTPROFILE_SILVER_ICON");
    parser.AddKeyword(ACHIEVEMENTPROFILE_GOLD_LEVEL, "level_gold", "ACHIEVEMENTPROFILE_GOLD_LEVEL");
    parser.AddKeyword(ACHIEVEMENTPROFILE_GOLD_ICON, "icon_gold", "ACHIEVEMENTPROFILE_GOLD_ICON");
}

bool AtEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// A missing translation service gives a fixed text instead of a call through the null global, so
// profiles can still be read without it.
CString Translated(const std::string& id)
{
    if (!g_translate)
        return CString("translate service was not found");
    return CString(TranslateText(id.c_str(), nullptr));
}

// 32-bit threshold from the number token's text (negative values wrap as
// the unsigned field they fill).
uint32_t ThresholdOf(const char* text)
{
    // Base 0 lets the text choose its own base: "100" gives 100, "0x10" gives 16 and "010" gives
    // 8. A "-1" wraps to 4294967295, and text that is no number gives 0, which the presence rule
    // takes as a level not offered.
    return uint32_t(std::strtoll(text ? text : "0", nullptr, 0));
}

} // namespace

// An index out of range is clamped rather than refused: -3 gives the first row and 40 gives row
// 35. The reference points into the constant table and stays valid for the whole run.
const AchievementTypeRow& GetAchievementTypeRow(int32_t row)
{
    return kAchievementRows[std::clamp(row, 0, ACHIEVEMENT_ROW_COUNT - 1)];
}

// Gives the type id, not the row index: "unit_kill" stands in row 1 but gives 0. A null name is
// compared as an empty text and matches no row.
int32_t FindAchievementTypeId(const char* name)
{
    for (const AchievementTypeRow& row : kAchievementRows)
        if (strcasecmp(row.name, name ? name : "") == 0)
            return row.typeId;
    return -1;
}

// Entries are appended to what the list already holds, so call Clear first for a fresh list.
// Entries from files read before a failure stay.
uint32_t AchievementList::Load(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "achievement", files, false);
    uint32_t read = 0;
    for (const CString& file : files)
    {
        if (!ReadFile(file.GetText()))
            break;
        ++read;
    }
    return read;
}

// Each file gets its own parser, so no state carries over from the previous file. True means that
// the file was loaded, not that its directives were valid: errors inside are only logged.
bool AchievementList::ReadFile(const char* fileName)
{
    ZP_PARSER parser(true);
    AddAchievementKeywords(parser);
    char* buffer = nullptr;
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        LogError("achievement profile \"%s\" failed to load", fileName ? fileName : "");
        return false;
    }
    parser.SetLineMode(true);
    ReadTokens(parser, fileName);
    // The buffer came from LoadFile and belongs to this method. It is released only after
    // ReadTokens has finished with the parser that works on it.
    MemFree(buffer);
    return true;
}

// Same reading as ReadFile for text the caller owns; nothing is released here. The file name
// serves only for messages and the entry's file field.
void AchievementList::ReadText(const char* text, int32_t length, const char* fileName)
{
    ZP_PARSER parser(true);
    AddAchievementKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text, length, CString(fileName ? fileName : ""));
    ReadTokens(parser, fileName);
}

// Two variables carry the state: current is the entry named by the last header, open tells whether
// its brace was seen. Entries join the list as soon as their name is read, so a text that ends in
// the middle of a directive returns false but leaves the entries and values read so far.
bool AchievementList::ReadTokens(ZP_PARSER& parser, const char* fileName)
{
    const char* file = fileName ? fileName : "";
    Achievement* current = nullptr;
    bool open = false;
    static const char* const kLevelSuffix[3] = {"_bronze", "_silver", "_gold"};
    for (int32_t token = parser.GetToken(); !AtEnd(token); token = parser.GetToken())
    {
        if (token == ACHIEVEMENTPROFILE_USER)
        {
            if (AtEnd(parser.GetToken()))
                return false;
            auto achievement = std::make_unique<Achievement>();
            achievement->name = parser.GetTokenText();
            achievement->file = file;
            // The achievement's name doubles as its type name. An unknown one is logged and still
            // kept with id -1, for which Evaluate gives no level.
            achievement->typeId = FindAchievementTypeId(achievement->name.GetText());
            if (achievement->typeId < 0)
                LogError("unknown achievement type id (file %s)", file);
            // The raw pointer is taken before the move. It stays valid because the list owns the
            // entry through a unique_ptr, so growth of the vector moves the pointers and not the
            // entry.
            current = achievement.get();
            m_achievements.push_back(std::move(achievement));
            open = false;
            continue;
        }
        if (token == BLOCK_IN)
        {
            // A brace without a header before it does not open a block, so directives inside it
            // are reported instead of being written through a null pointer.
            open = current != nullptr;
            continue;
        }
        if (token == BLOCK_OUT)
        {
            if (!open)
                LogError("expected { (file %s)", file);
            // Dropping the entry here keeps later stray directives from changing a finished
            // achievement.
            current = nullptr;
            open = false;
            continue;
        }
        // Handled before the range check because this directive needs only a header, not an open
        // brace: it may stand between the name and the block.
        if (token == ACHIEVEMENTPROFILE_COUNT_NAME)
        {
            if (!current)
                continue;
            if (AtEnd(parser.GetToken()))
                return false;
            current->countText = Translated(parser.GetTokenText());
            continue;
        }
        if (token < ACHIEVEMENTPROFILE_NAMEID || token > ACHIEVEMENTPROFILE_GOLD_ICON)
            continue;
        if (!current || !open)
        {
            // The directive's value is not consumed here; it comes round the loop as the next
            // token and is judged on its own.
            LogError("`%s' directive can appear only inside { and } (file %s)", parser.GetTokenText(), file);
            continue;
        }
        if (AtEnd(parser.GetToken()))
            return false;
        const std::string value = parser.GetTokenText();
        switch (token)
        {
        case ACHIEVEMENTPROFILE_NAMEID:
            // One id yields three texts: "wolf" looks up "wolf_bronze", "wolf_silver" and
            // "wolf_gold". The suffix order has to match the level constants 0, 1 and 2.
            for (int32_t level = 0; level < 3; ++level)
                current->levelName[level] = Translated(value + kLevelSuffix[level]);
            break;
        case ACHIEVEMENTPROFILE_DESCID:
            for (int32_t level = 0; level < 3; ++level)
                current->levelDescription[level] = Translated(value + kLevelSuffix[level]);
            break;
        case ACHIEVEMENTPROFILE_TYPE:
            // An unknown word leaves the rule as it was. For an entry without an earlier valid
            // type that is None, which never earns a level.
            if (strcasecmp(value.c_str(), "range") == 0)
                current->rule = AchievementRule::Range;
            else if (strcasecmp(value.c_str(), "percentage") == 0)
                current->rule = AchievementRule::Percentage;
            else if (strcasecmp(value.c_str(), "presence") == 0)
                current->rule = AchievementRule::Presence;
            else
                LogError("invalid type (expected 'range', 'percentage' or 'presence' (file %s)", file);
            break;
        case ACHIEVEMENTPROFILE_BRONZE_LEVEL: current->threshold[0] = ThresholdOf(value.c_str()); break;
        case ACHIEVEMENTPROFILE_SILVER_LEVEL: current->threshold[1] = ThresholdOf(value.c_str()); break;
        case ACHIEVEMENTPROFILE_GOLD_LEVEL: current->threshold[2] = ThresholdOf(value.c_str()); break;
        case ACHIEVEMENTPROFILE_BRONZE_ICON: current->icon[0] = value.c_str(); break;
        case ACHIEVEMENTPROFILE_SILVER_ICON: current->icon[1] = value.c_str(); break;
        case ACHIEVEMENTPROFILE_GOLD_ICON: current->icon[2] = value.c_str(); break;
        default: break;
        }
    }
    return true;
}

// The first entry with the id wins, so a second profile of the same type does not receive maxima
// through SetMaximum or AddProgress.
Achievement* AchievementList::Find(int32_t typeId)
{
    for (const auto& achievement : m_achievements)
        if (achievement->typeId == typeId)
            return achievement.get();
    return nullptr;
}

const Achievement* AchievementList::Find(int32_t typeId) const
{
    // The cast is harmless because the other overload only searches and changes nothing.
    return const_cast<AchievementList*>(this)->Find(typeId);
}

// Raises the maximum, the divisor of the percentage rule, and not the side's statistic. An id
// without a profile is ignored.
void AchievementList::AddProgress(int32_t typeId)
{
    if (Achievement* achievement = Find(typeId))
        ++achievement->maximum;
}

void AchievementList::SetMaximum(int32_t typeId, uint32_t value)
{
    if (Achievement* achievement = Find(typeId))
        achievement->maximum = value;
}

uint32_t AchievementList::GetMaximum(int32_t typeId) const
{
    const Achievement* achievement = Find(typeId);
    // Zero for a missing profile lets WriteSaveLines put a number at each id, which keeps the
    // positions fixed.
    return achievement ? achievement->maximum : 0;
}

// First turns the statistic into x, either as it is or as a percentage, then compares x with the
// thresholds. Presence is decided without that comparison.
int32_t AchievementList::Evaluate(const Achievement& achievement, const int32_t* statistics)
{
    // The id indexes the statistics array below, so an unknown type must leave before that access.
    if (achievement.typeId < 0 || achievement.typeId >= ACHIEVEMENT_TYPE_COUNT)
        return ACHIEVEMENT_NONE;
    const uint32_t value = statistics ? uint32_t(statistics[achievement.typeId]) : 1u;
    const uint32_t bronze = achievement.threshold[0];
    const uint32_t silver = achievement.threshold[1];
    const uint32_t gold = achievement.threshold[2];
    uint64_t x = value;
    switch (achievement.rule)
    {
    case AchievementRule::None: return ACHIEVEMENT_NONE;
    case AchievementRule::Presence:
        if (statistics && value == 0)
            return ACHIEVEMENT_NONE;
        // Presence gives the highest level with a nonzero threshold; the size of the threshold
        // does not matter. With 1, 1, 0 the result is silver.
        return gold ? ACHIEVEMENT_GOLD : silver ? ACHIEVEMENT_SILVER : bronze ? ACHIEVEMENT_BRONZE : ACHIEVEMENT_NONE;
    case AchievementRule::Percentage:
        // Nothing was counted as possible, so there is no percentage, and the division below would
        // be by zero.
        if (achievement.maximum == 0)
            return ACHIEVEMENT_NONE;
        // In 64 bits: a statistic above 42,949,672 would wrap a 32-bit product.
        x = std::min<uint64_t>(x * 100u / achievement.maximum, 100u);
        break;
    case AchievementRule::Range: break;
    }
    // Rising thresholds are tested from gold down, so the highest one reached wins: with 10, 20,
    // 30 a value of 25 gives silver.
    if (gold > silver)
        return x >= gold ? ACHIEVEMENT_GOLD : x >= silver ? ACHIEVEMENT_SILVER : x >= bronze ? ACHIEVEMENT_BRONZE
                                                                                            : ACHIEVEMENT_NONE;
    // Otherwise the test starts at bronze. With falling thresholds bronze is the largest and must
    // come first, or smaller ones would match before it: with 30, 20, 10 a value of 25 gives
    // silver.
    return x >= bronze ? ACHIEVEMENT_BRONZE : x >= silver ? ACHIEVEMENT_SILVER : x >= gold ? ACHIEVEMENT_GOLD
                                                                                          : ACHIEVEMENT_NONE;
}

// Maxima of types not set here keep their present value.
void AchievementList::StartMission(const AchievementMissionStart& counts)
{
    tallied = false;
    SetMaximum(ACHIEVEMENT_UNIT_KILL, counts.enemyUnits);
    SetMaximum(ACHIEVEMENT_QUEST_HERO, counts.storyUnits);
    SetMaximum(ACHIEVEMENT_HERO, counts.otherUnits);
    SetMaximum(ACHIEVEMENT_CHEST, counts.itemObjects);
}

bool AchievementList::TallyMission(const AchievementMissionEnd& counts, int32_t* statistics)
{
    if (tallied)
        return false;
    // Set before the null check, so a call without statistics uses up the mission's tally too. The
    // guard matters because the sums below would otherwise be added twice.
    tallied = true;
    // Both maxima are the whole map: with 1200 cells and a statistic of 300, the percentage rule
    // works on 25.
    SetMaximum(ACHIEVEMENT_FOG_OF_WAR, counts.cells);
    SetMaximum(ACHIEVEMENT_TERRITORY, counts.cells);
    if (!statistics)
        return true;
    statistics[ACHIEVEMENT_UNIT_KILL] += counts.beatenEnemyUnits;
    statistics[ACHIEVEMENT_FOG_OF_WAR] += counts.clearCells;
    statistics[ACHIEVEMENT_TERRITORY] += counts.ownLandCells;
    bool all = true;
    // A single zero flag is enough to withhold the count.
    for (int32_t flag : missionFlags)
        all = all && flag != 0;
    if (all)
        statistics[ACHIEVEMENT_ALL_MISSIONS] += 1;
    return true;
}

CString AchievementList::LevelLetters(const int32_t* statistics) const
{
    std::string letters;
    // Walks the table and not the loaded list, so the length and the meaning of each position do
    // not depend on which profiles exist. The first letter belongs to type 42; gold gives "C".
    for (const AchievementTypeRow& row : kAchievementRows)
    {
        const Achievement* achievement = Find(row.typeId);
        const int32_t level = achievement ? Evaluate(*achievement, statistics) : ACHIEVEMENT_NONE;
        letters += char('A' + level);
    }
    return CString(letters.c_str());
}

// Each line holds its count, the values and a closing semicolon. The maxima are written by type
// id, not by table row, and ReadMaximums relies on that.
void AchievementList::WriteSaveLines(std::string& out) const
{
    out += "mission_maximums " + std::to_string(ACHIEVEMENT_TYPE_COUNT) + " ";
    for (int32_t id = 0; id < ACHIEVEMENT_TYPE_COUNT; ++id)
        out += " " + std::to_string(GetMaximum(id));
    out += ";\r\nmission_progress " + std::to_string(ACHIEVEMENT_MISSION_FLAG_COUNT) + " ";
    for (int32_t flag : missionFlags)
        out += " " + std::to_string(flag);
    out += ";\r\n";
}

// The profiles must be loaded first, since a value whose id has no entry is dropped. A short list
// leaves the remaining maxima alone, and surplus values are ignored.
void AchievementList::ReadMaximums(const std::vector<uint32_t>& values)
{
    for (size_t id = 0; id < values.size() && id < size_t(ACHIEVEMENT_TYPE_COUNT); ++id)
        SetMaximum(int32_t(id), values[id]);
}

void AchievementList::ReadMissionFlags(const std::vector<int32_t>& values)
{
    // Bounded by both sizes, so a longer list cannot write past the array and a shorter one leaves
    // the later flags unchanged.
    for (size_t i = 0; i < values.size() && i < size_t(ACHIEVEMENT_MISSION_FLAG_COUNT); ++i)
        missionFlags[i] = values[i];
}
