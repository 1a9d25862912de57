#pragma once
// Achievements: each profile file under "Resources\Profiles\Achievements"
// rates one side statistic of a mission in bronze, silver and gold, directly
// (range), as a percentage of the mission's maximum, or by its presence. The
// list counts the maxima while the mission runs, tallies the statistics
// once at its end and gives the 36 letters of the user profile.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;

constexpr int32_t ACHIEVEMENT_ROW_COUNT = 36;
constexpr int32_t ACHIEVEMENT_TYPE_COUNT = 45;
constexpr int32_t ACHIEVEMENT_MISSION_FLAG_COUNT = 19;
constexpr int32_t ACHIEVEMENT_SLOT_COUNT = 35;

// Levels.
constexpr int32_t ACHIEVEMENT_BRONZE = 0;
constexpr int32_t ACHIEVEMENT_SILVER = 1;
constexpr int32_t ACHIEVEMENT_GOLD = 2;
constexpr int32_t ACHIEVEMENT_NONE = 3;

// Type ids the game counts by name.
constexpr int32_t ACHIEVEMENT_UNIT_KILL = 0;
constexpr int32_t ACHIEVEMENT_FOG_OF_WAR = 1;
constexpr int32_t ACHIEVEMENT_TERRITORY = 2;
constexpr int32_t ACHIEVEMENT_CHEST = 3;
constexpr int32_t ACHIEVEMENT_QUEST_HERO = 4;
constexpr int32_t ACHIEVEMENT_HERO = 5;
constexpr int32_t ACHIEVEMENT_QUESTS = 6;
constexpr int32_t ACHIEVEMENT_BUILDINGS = 7;
constexpr int32_t ACHIEVEMENT_ALL_MISSIONS = 42;
constexpr int32_t ACHIEVEMENT_OBJECTIVES = 44;

struct AchievementTypeRow
{
    const char* name;
    int32_t typeId;
};

// The fixed rows, in the order of the profile's letters.
const AchievementTypeRow& GetAchievementTypeRow(int32_t row);
// The type id of a row name (any letter case), -1 for none.
int32_t FindAchievementTypeId(const char* name);

enum class AchievementRule : int32_t
{
    None,
    Range,
    Percentage,
    Presence,
};

struct Achievement
{
    CString name;
    CString file;
    int32_t typeId = -1;
    AchievementRule rule = AchievementRule::None;
    CString countText;
    CString icon[3];
    uint32_t threshold[3] = {};
    CString levelName[3];
    CString levelDescription[3];
    uint32_t maximum = 0;
    int32_t displayWindow = 0;
};

// What the mission start counts on the world map.
struct AchievementMissionStart
{
    uint32_t enemyUnits = 0;
    uint32_t storyUnits = 0;
    uint32_t otherUnits = 0;
    uint32_t itemObjects = 0;
};

// What the mission end counts on the world map.
struct AchievementMissionEnd
{
    int32_t beatenEnemyUnits = 0;
    uint32_t cells = 0;
    int32_t clearCells = 0;
    int32_t ownLandCells = 0;
};

class AchievementList
{
public:
    AchievementList() = default;
    AchievementList(const AchievementList&) = delete;
    AchievementList& operator=(const AchievementList&) = delete;

    // Every "achievement" file of the folder (not its subfolders); a file
    // that cannot be read is logged and ends the reading. The number of
    // files read.
    uint32_t Load(const char* folder = "Resources\\Profiles\\Achievements");
    // One file through the file service (preprocessor on); false (after its
    // log line) when it cannot be loaded.
    bool ReadFile(const char* fileName);
    // One file's text (text[length] is 0).
    void ReadText(const char* text, int32_t length, const char* fileName);

    Achievement* Find(int32_t typeId);
    const Achievement* Find(int32_t typeId) const;
    void AddProgress(int32_t typeId);
    void SetMaximum(int32_t typeId, uint32_t value);
    uint32_t GetMaximum(int32_t typeId) const;
    // The level of an achievement for the acting side's statistics (null:
    // no acting side, the value counts as 1).
    static int32_t Evaluate(const Achievement& achievement, const int32_t* statistics);

    // Mission start: the tally is open again, the unit maxima and "chest"
    // counted afresh.
    void StartMission(const AchievementMissionStart& counts);
    // Mission end, once per mission: the statistics of the acting side
    // (null: nothing counted) grow; false when the tally already ran.
    bool TallyMission(const AchievementMissionEnd& counts, int32_t* statistics);
    // 36 letters, "A" + level, "D" for a row without an achievement.
    CString LevelLetters(const int32_t* statistics) const;

    // "mission_maximums" and "mission_progress" of the save text.
    void WriteSaveLines(std::string& out) const;
    void ReadMaximums(const std::vector<uint32_t>& values);
    void ReadMissionFlags(const std::vector<int32_t>& values);

    uint32_t GetCount() const { return uint32_t(m_achievements.size()); }
    Achievement* Get(uint32_t index) const
    {
        return index < m_achievements.size() ? m_achievements[index].get() : nullptr;
    }
    void Clear() { m_achievements.clear(); }

    int32_t missionFlags[ACHIEVEMENT_MISSION_FLAG_COUNT] = {};
    bool tallied = false;
    Achievement* shownSlots[ACHIEVEMENT_SLOT_COUNT] = {};

private:
    bool ReadTokens(ZP_PARSER& parser, const char* fileName);

    std::vector<std::unique_ptr<Achievement>> m_achievements;
};
