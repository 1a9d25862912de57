// The player side record: resources and income, statistics, revealed areas,
// view sources, the unit script, hiring, the network side block and the race
// names.

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"

#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_hexgrid.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps the state of one player side and the name tables used to look up races and statistics.
// Positive resource changes also feed the statistics unless they are silent, and later sums
// saturate instead of wrapping. A view refresh calls BeginViewUpdate, then AddViewSource for each
// source, then ApplyRadiusChanges; UpdateViewFade afterwards moves the visibility along with time.
// Save writes the side as keyword statements, and Load reads them back through a parser prepared
// by AddPlaySideKeywords, clamping the turn fields at the end.
struct RaceNameRow
{
    const char* name;
    MRV_RACE_ID race;
};

// GetRaceName indexes this table by race id, so the leading rows must stay in id order. Other
// names for a race, such as "demons", go after them, where only the search by name reaches them.
const RaceNameRow kRaceNames[] = {
    {"neutral", MRV_RACE_NEUTRAL}, {"empire", MRV_RACE_EMPIRE},   {"elves", MRV_RACE_ELVES},
    {"legions", MRV_RACE_LEGIONS}, {"dwarves", MRV_RACE_DWARVES}, {"undead", MRV_RACE_UNDEAD},
    {"demons", MRV_RACE_LEGIONS},  {"neutrals", MRV_RACE_NEUTRAL},
};

// The names are lookup keys that FindSideStatistic matches exactly, case included.
const MRVSIDESTATNAME kStatNames[] = {
    {"game_turns", 39},
    {"golg_gathered", 13},
    {"stone_gathered", 14},
    {"towns_controlled", 40},
    {"terrain_controlled", 2},
    {"explored_dungeons", 21},
    {"treasures_found", 3},
    {"damage_inflicted", 24},
    {"battles_lost", 9},
    {"terrain_explored", 1},
    {"load_games", 8},
    {"hp_healed", 22},
    {"leaders_healed", 12},
    {"hexes_passed", 20},
    {"magic_used", 10},
    {"elves_mana_gathered", 16},
    {"demons_mana_gathered", 15},
    {"empire_mana_gathered", 17},
    {"undead_mana_gathered", 17},
    {"potions_used", 11},
    {"ressurected", 23},
    {"leaders_killed", 0},
    {"buildings_built", 7},
};

// The gathered statistic of each resource in table order; mira counts into
// none.
const int32_t kGatheredSlot[MRV_RESOURCE_COUNT] = {13, 14, -1, 16, 15, 17, 19, 18};

// Splits cell numbers into row and column and measures on a plain square grid. With width 10,
// cells 12 and 35 are 2 rows and 3 columns apart, which gives 13. The width must not be zero.
int64_t SquaredDistance(uint32_t a, uint32_t b, uint32_t width)
{
    const int64_t dr = int64_t(a / width) - int64_t(b / width);
    const int64_t dc = int64_t(a % width) - int64_t(b % width);
    return dr * dr + dc * dc;
}


// The end of data and an invalid token count as an end too, so the reading loops stop on cut-off
// or unreadable text.
bool BlockEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA || token == INVALID_TOKEN;
}

} // namespace

// An integer token (a number, or a minus and a number) read as the parser
// reads numbers (saturated); anything else is left for the reader's loop, so
// a missing value never swallows the next statement's keyword.
bool ReadOptionalInt(ZP_PARSER& parser, int32_t& out)
{
    const char* at = parser.GetPosition();
    int32_t token = parser.GetToken();
    if (token == MINUS)
        token = parser.GetToken();
    // Rewound in both cases: GetInt has to read the sign itself, and a token that is no number
    // stays for the caller. On false, out keeps its value.
    parser.SetPosition(at);
    if (token != NUMBER)
        return false;
    out = parser.GetInt();
    return true;
}

// The length is passed in, so the text needs no terminator. Lengths must be equal, so "emp" does
// not match "empire"; case is ignored.
MRV_RACE_ID GetRaceIdByNameRef(const char* text, uint32_t length)
{
    if (!text)
        return MRV_RACE_NONE;
    for (const RaceNameRow& row : kRaceNames)
        if (std::strlen(row.name) == length && strncasecmp(row.name, text, length) == 0)
            return row.race;
    return MRV_RACE_NONE;
}

MRV_RACE_ID GetRaceIdByName(const char* text)
{
    return text ? GetRaceIdByNameRef(text, uint32_t(std::strlen(text))) : MRV_RACE_NONE;
}

const char* GetRaceName(int32_t race)
{
    return race >= 0 && race < MRV_RACE_COUNT ? kRaceNames[race].name : "";
}

CString GetRaceSignTexture(int32_t race)
{
    if (race < 0)
        return CString();
    // A race named "elves" gives a path ending in "sign_common_signelves.t".
    CString path = "resources\\interface\\signs\\sign_common_sign";
    path += GetRaceName(race);
    path += ".t";
    return path;
}

const MRVSIDESTATNAME* GetSideStatisticNames(uint32_t& count)
{
    count = uint32_t(sizeof kStatNames / sizeof kStatNames[0]);
    return kStatNames;
}

int32_t FindSideStatistic(const char* name)
{
    if (!name)
        return -1;
    for (const MRVSIDESTATNAME& row : kStatNames)
        if (std::strcmp(row.name, name) == 0)
            return row.slot;
    return -1;
}

// Must run on a parser before Load uses it, as Load recognises statements by these tokens. The
// lower-case words are the ones Save writes, so the two have to change together.
void AddPlaySideKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(PLAYSIDE_IN_MISSION, "playsideinmission", "LOADGAME_PLAYSIDE_IN_MISSION");
    parser.AddKeyword(PLAYSIDE_RES_NUM, "playside_res_num", "LOADGAME_PLAYSIDE_RES_NUM");
    parser.AddKeyword(PLAYSIDE_SPELL_STUDENT, "playside_spell_student", "LOADGAME_PLAYSIDE_SPELL_STUDENT");
    parser.AddKeyword(PLAYSIDE_LORD, "playside_lord", "LOADGAME_PLAYSIDE_LORD");
    parser.AddKeyword(PLAYSIDE_DATA_END, "playside_data_end", "LOADGAME_PLAYSIDE_DATA_END");
    parser.AddKeyword(PLAYSIDE_PLAYER_TYPE, "playside_player_type", "LOADGAME_PLAYSIDE_PLAYER_TYPE");
    parser.AddKeyword(PLAYSIDE_BUILD_TURN, "build_turn", "LOADGAME_BUILD_TURN");
    parser.AddKeyword(PLAYSIDE_NEXT_TEAM_TURN, "next_team_turn", "LOADGAME_NEXT_TEAM_TURN");
    parser.AddKeyword(PLAYSIDE_NEXT_SPELL_TURN, "next_spell_turn", "LOADGAME_NEXT_SPELL_TURN");
    parser.AddKeyword(PLAYSIDE_SPELLS_STATE, "spells_state", "LOADGAME_SPELLS_STATE");
}

// Adds an id once, ignoring case, and only if the game's descriptions know it. Without a game or
// its descriptions nothing is added.
void AddUnitIdIfKnown(std::vector<CString>& list, const char* id)
{
    const char* text = id ? id : "";
    for (const CString& known : list)
        if (known.EqualNoCase(text))
            return;
    const UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    if (!descs || !descs->Find(text))
        return;
    list.emplace_back(text);
}

MRV_PLAYSIDE::MRV_PLAYSIDE(const char* sideName)
{
    // Without a registry the id stays null, and the destructor then has nothing to remove.
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, MRV_PLAYSIDE_KIND);
    SetName(sideName);
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        resources[r].name = GetResourceName(r);
}

MRV_PLAYSIDE::~MRV_PLAYSIDE()
{
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
}

void MRV_PLAYSIDE::SetName(const char* sideName)
{
    // The lower-case name is what Save writes and what the unit script's path is built from. An
    // unknown name is kept as text while race becomes MRV_RACE_NONE.
    raceName = sideName ? sideName : "";
    raceName.MakeLower();
    race = GetRaceIdByName(raceName.GetText());
}

bool MRV_PLAYSIDE::ChangeResource(const char* resource, int32_t amount, bool silent, int32_t* index)
{
    const int32_t r = resource ? GetResourceIdByName(resource) : -1;
    // Written even on failure, where it is -1.
    if (index)
        *index = r;
    if (r < 0 || r >= MRV_RESOURCE_COUNT)
        return false;
    int32_t& held = resources[r].amount;
    if (amount > 0)
    {
        // Added in 64 bits and held at INT32_MAX, so a large gain cannot wrap to a negative
        // amount.
        held = int32_t(std::min<int64_t>(int64_t(held) + amount, INT32_MAX));
        // The statistic counts the full gain even if the stock was capped. Mira's slot of -1 is
        // refused by AddStatistic, so it goes uncounted.
        if (!silent)
            AddStatistic(kGatheredSlot[r], amount);
    }
    else if (amount < 0)
        held = int32_t(std::max<int64_t>(int64_t(held) + amount, 0));
    // Spending stops at zero and still succeeds: 30 held and -50 leaves 0. A caller that must know
    // whether the side can pay has to check first.
    return true;
}

bool MRV_PLAYSIDE::AddResource(const char* resource, int32_t amount)
{
    int32_t r = -1;
    if (!ChangeResource(resource, amount, false, &r))
        return false;
    // The event carries the new total, not the amount added.
    if (UnitGame* game = GetUnitGame())
        game->SendScriptEvent(raceName.GetText(), resources[r].name.GetText(), "GetResource", resources[r].amount);
    return true;
}

// An unknown name gives -1, which tells it from an empty stock; GetResourceAmount gives 0 for a
// bad index.
int32_t MRV_PLAYSIDE::GetResource(const char* resource) const
{
    const int32_t r = resource ? GetResourceIdByName(resource) : -1;
    return r < 0 || r >= MRV_RESOURCE_COUNT ? -1 : resources[r].amount;
}

int32_t MRV_PLAYSIDE::GetResourceAmount(int32_t index) const
{
    return index >= 0 && index < MRV_RESOURCE_COUNT ? resources[index].amount : 0;
}

// Stores the amount as given, with no limit and no statistic.
void MRV_PLAYSIDE::SetResourceAmount(int32_t index, int32_t amount)
{
    if (index >= 0 && index < MRV_RESOURCE_COUNT)
        resources[index].amount = amount;
}

int32_t MRV_PLAYSIDE::GetIncome(uint32_t index, bool raw) const
{
    if (index >= MRV_RESOURCE_COUNT)
        return 0;
    int64_t income = turnCounters[index];
    if (raw)
        return int32_t(income);
    const UnitGame* game = GetUnitGame();
    // The computer percentage applies only to player type 0 and only outside hot seat and network
    // games.
    if (game && !game->IsHotSeatGame() && !game->IsNetworkGame() && playerType == 0)
        income = income * game->GetComputerIncomePercent() / 100;
    // Each percentage step drops its fraction, so the order matters: 15 at 50 percent is 7, and 7
    // at 150 percent is 10, not 11.
    income = income * incomePercent / 100;
    return int32_t(std::clamp<int64_t>(income, INT32_MIN, INT32_MAX));
}

bool MRV_PLAYSIDE::SetStatistic(int32_t slot, int32_t value)
{
    if (slot < 0 || slot >= int32_t(MRV_PLAYSIDE_STAT_COUNT))
        return false;
    statistics[slot] = value;
    return true;
}

bool MRV_PLAYSIDE::AddStatistic(int32_t slot, int32_t delta)
{
    if (slot < 0 || slot >= int32_t(MRV_PLAYSIDE_STAT_COUNT))
        return false;
    // Widened before adding, so the sum is clamped instead of overflowing.
    statistics[slot] = int32_t(std::clamp<int64_t>(int64_t(statistics[slot]) + delta, INT32_MIN, INT32_MAX));
    return true;
}

int32_t MRV_PLAYSIDE::GetStatistic(int32_t slot) const
{
    return slot >= 0 && slot < int32_t(MRV_PLAYSIDE_STAT_COUNT) ? statistics[slot] : 0;
}

// Records a revealed circle around a hex. A replacing one first clears or marks older circles that
// it touches, wherever they lie; a plain one is compared only with entries on the same hex and is
// refused if a current one there is at least as large.
bool MRV_PLAYSIDE::RevealArea(int32_t hex, int32_t radius, bool replacing, uint32_t gridWidth)
{
    if (hex < 0 || gridWidth == 0)
        return false;
    const uint32_t at = uint32_t(hex);
    if (replacing)
    {
        for (auto it = revealedAreas.begin(); it != revealedAreas.end();)
        {
            // Compares squares to avoid roots. A new radius of 5 against an old one of 2 erases
            // the old circle up to a squared distance of 9, where it lies wholly inside, marks it
            // superseded up to 49, and leaves it alone beyond that.
            const int64_t d2 = SquaredDistance(at, it->first, gridWidth);
            const int64_t sum = int64_t(radius) + it->second.radius;
            const int64_t diff = int64_t(radius) - it->second.radius;
            if (d2 > sum * sum)
                ++it;
            else if (diff >= 0 && d2 <= diff * diff)
                it = revealedAreas.erase(it);
            else
            {
                // Entries that are replacing themselves are never marked as superseded.
                if (!it->second.replacing)
                    it->second.superseded = 1;
                ++it;
            }
        }
        // Gives this entry and those after it a higher stamp than the ones recorded before.
        ++revealStamp;
    }
    else
    {
        auto range = revealedAreas.equal_range(at);
        for (auto it = range.first; it != range.second;)
        {
            const MRVREVEALEDAREA& e = it->second;
            // A smaller entry, or an equal one already superseded, gives way to the new one. A
            // larger superseded entry stays beside it.
            if (e.radius < radius || (e.radius == radius && e.superseded))
                it = revealedAreas.erase(it);
            else if (!e.superseded)
                return false;
            else
                ++it;
        }
    }
    MRVREVEALEDAREA entry;
    entry.radius = radius;
    entry.stamp = revealStamp;
    entry.replacing = replacing ? 1 : 0;
    revealedAreas.emplace(at, entry);
    return true;
}

// Opens a refresh by marking each source inactive and keeping its old radius. Those not reported
// again through AddViewSource stay inactive and fade out.
void MRV_PLAYSIDE::BeginViewUpdate()
{
    for (MRVVIEWSOURCE& source : viewSources)
    {
        source.previousRadius = source.radius;
        source.radius = 0;
        source.active = 0;
    }
}

void MRV_PLAYSIDE::AddViewSource(const MRVVIEWSOURCE& record)
{
    for (MRVVIEWSOURCE& source : viewSources)
        if (source.hex == record.hex)
        {
            source.active = 1;
            // Sources on one hex share a record with the largest radius. BeginViewUpdate set the
            // radius to 0, so last round's value does not count.
            source.radius = std::max(source.radius, record.radius);
            return;
        }
    MRVVIEWSOURCE added = record;
    added.active = 1;
    // A new source starts invisible and is faded in by UpdateViewFade.
    added.visibility = 0.0f;
    viewSources.Add(added);
}

// Has to run after the last AddViewSource of a refresh, when the radii are final.
void MRV_PLAYSIDE::ApplyRadiusChanges()
{
    for (MRVVIEWSOURCE& source : viewSources)
    {
        if (!source.active)
        {
            // Gives a lost source its old radius back, so that it fades out at the size it had.
            source.radius = source.previousRadius;
            continue;
        }
        if (source.radius == source.previousRadius)
            continue;
        const int32_t low = std::min(source.radius, source.previousRadius);
        const int32_t high = std::max(source.radius, source.previousRadius);
        // Visibility drops by the ratio of the radii, so a changed circle fades in again from part
        // way: 0.9 at a change from 4 to 6 becomes 0.6.
        source.visibility *= high > 0 ? float(low) / float(high) : 0.0f;
        source.previousRadius = source.radius;
    }
}

bool MRV_PLAYSIDE::UpdateViewFade(float elapsed)
{
    bool changing = false;
    for (uint32_t i = 0; i < viewSources.GetCount();)
    {
        MRVVIEWSOURCE& source = viewSources[i];
        if (source.active)
        {
            // Fading in from zero takes 1.0 of elapsed time, while fading out below runs at half
            // that speed and takes 2.0.
            if (source.visibility < 1.0f)
            {
                source.visibility = std::min(1.0f, source.visibility + elapsed);
                changing = true;
            }
            ++i;
            continue;
        }
        source.visibility -= elapsed * 0.5f;
        changing = true;
        if (source.visibility <= 0.0f)
        {
            // The last source fills the gap and the index stays put, so the moved one is handled
            // next. The order of the sources is not kept.
            const uint32_t last = viewSources.GetCount() - 1;
            if (i != last)
                viewSources[i] = viewSources[last];
            viewSources.RemoveAt(last);
            continue;
        }
        ++i;
    }
    return changing;
}

bool MRV_PLAYSIDE::IsHexInView(int32_t hex, const HexGrid& grid) const
{
    if (hex < 0 || uint32_t(hex) >= grid.cellCount)
        return false;
    // Only active sources count; one that is still fading out no longer gives sight.
    for (const MRVVIEWSOURCE& source : viewSources)
        if (source.active && source.hex >= 0 && source.radius >= 0 &&
            grid.IsCellWithinRadius(uint32_t(source.hex), uint32_t(hex), uint32_t(source.radius)))
            return true;
    return false;
}

void MRV_PLAYSIDE::RunUnitScript()
{
    // Emptied before loading, so a missing script leaves both lists empty rather than stale.
    leaderProfiles.clear();
    townUnitProfiles.clear();
    char path[512];
    std::snprintf(path, sizeof path, "resources\\profiles\\scripts\\unit_%s.s", raceName.GetText());
    ZP_PARSER parser(true);
    parser.AddKeyword(50, "leader", "MRVTOWN_LEADER");
    parser.AddKeyword(51, "unit", "MRVTOWN_BUILDING_UNIT");
    char* text = nullptr;
    // Other tokens are skipped. The string after "leader" or "unit" goes through AddUnitIdIfKnown,
    // which drops duplicates and unknown ids.
    if (parser.LoadFile(path, &text, true))
        for (int32_t token = parser.GetToken(); !BlockEnd(token); token = parser.GetToken())
        {
            if (token != 50 && token != 51)
                continue;
            const CString profile = parser.GetString();
            AddUnitIdIfKnown(token == 50 ? leaderProfiles : townUnitProfiles, profile.GetText());
        }
    // The text is released only after the loop, since the parser reads from it until then.
    if (text)
        MemFree(text);
}

// Works out the price and tells whether the side can hire the unit now. The cost is also set when
// gold or the building is lacking, but not when the profile is unknown.
bool MRV_PLAYSIDE::CanHireUnit(MRVUNIT* leader, const char* profile, int32_t& cost) const
{
    const UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    const MRVUNITDESC* desc = descs && profile ? descs->Find(profile) : nullptr;
    if (!desc)
        return false;
    int64_t price = desc->cost;
    if (leader)
    {
        // The discount comes from the leader's stats, so they are refreshed first.
        leader->UpdateStats();
        const int64_t discount = MRVSTATS::GetDiscount(leader->stats);
        // The discount is rounded down: 250 at 15 percent takes off 37 and leaves 213.
        price -= price * discount / 100;
    }
    // A discount above 100 percent makes the unit free rather than paying the buyer.
    if (price < 0)
        price = 0;
    cost = int32_t(std::min<int64_t>(price, INT32_MAX));
    if (resources[MRV_RESOURCE_GOLD].amount < cost)
        return false;
    // The game cannot be null here, because the description was found through it.
    return !game->IsUnitBuildingMissing(raceName.GetText(), desc->id.GetText());
}

void MRV_PLAYSIDE::Save(CString& buffer, bool leaveOutLordAndType) const
{
    char line[512];
    auto add = [&]() {
        buffer += line;
        buffer += "\r\n";
    };
    // The texts are appended whole; only numbers go through the line.
    buffer += "playsideinmission ";
    buffer += raceName.GetText();
    buffer += "\r\n";
    std::snprintf(line, sizeof line, " build_turn %d; ", buildTurn);
    add();
    std::snprintf(line, sizeof line, " spells_state %d %d %d; ", lastSpellCastTurn, castsInTurn, lastSpellLearnTurn);
    add();
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        std::snprintf(line, sizeof line, " playside_res_num %d %d; ", r, resources[r].amount);
        add();
    }
    // When these two are left out, a later Load keeps the lord and player type that the side
    // already has.
    if (!leaveOutLordAndType)
    {
        std::snprintf(line, sizeof line, " playside_lord %d; ", lordType);
        add();
        std::snprintf(line, sizeof line, " playside_player_type %d; ", playerType);
        add();
    }
    // Unlearned spells are not written, and Load never clears a learned mark.
    for (const MRVSIDESPELL& spell : spells)
        if (spell.learned)
        {
            buffer += " playside_spell_student ";
            buffer += spell.id.GetText();
            buffer += "; \r\n";
        }
    std::snprintf(line, sizeof line, " next_team_turn %d; ", nextTeamTurn);
    add();
    std::snprintf(line, sizeof line, " next_spell_turn %d; ", nextSpellTurn);
    add();
    // Load stops at this word, so the block can stand inside a longer text.
    buffer += " playside_data_end; \r\n";
}

// Reads statements until the end word or the end of the block. A missing value leaves its field
// unchanged, and tokens without a case of their own, separators among them, are passed over.
void MRV_PLAYSIDE::Load(ZP_PARSER& parser)
{
    for (int32_t token = parser.GetToken(); !BlockEnd(token) && token != PLAYSIDE_DATA_END;
         token = parser.GetToken())
    {
        int32_t value = 0;
        switch (token)
        {
        case PLAYSIDE_IN_MISSION:
        {
            const int32_t next = parser.GetToken();
            // The token is handed back so that the loop sees the end of the block or statement
            // itself instead of taking it for a name.
            if (BlockEnd(next) || next == SEPARATOR)
            {
                parser.UngetToken();
                break;
            }
            const CString word(parser.GetTokenText());
            SetName(word.GetText());
            break;
        }
        case PLAYSIDE_SPELLS_STATE:
            // The three numbers are read in the order in which Save writes them; if the statement
            // stops early, the later fields keep their values.
            if (ReadOptionalInt(parser, value))
                lastSpellCastTurn = value;
            if (ReadOptionalInt(parser, value))
                castsInTurn = value;
            if (ReadOptionalInt(parser, value))
                lastSpellLearnTurn = value;
            break;
        case PLAYSIDE_BUILD_TURN:
            if (ReadOptionalInt(parser, value))
                buildTurn = value;
            break;
        case PLAYSIDE_NEXT_TEAM_TURN:
            if (ReadOptionalInt(parser, value))
                nextTeamTurn = value;
            break;
        case PLAYSIDE_NEXT_SPELL_TURN:
            if (ReadOptionalInt(parser, value))
                nextSpellTurn = value;
            break;
        case PLAYSIDE_LORD:
            if (ReadOptionalInt(parser, value))
                lordType = value;
            break;
        case PLAYSIDE_PLAYER_TYPE:
            if (ReadOptionalInt(parser, value))
                playerType = value;
            break;
        case PLAYSIDE_RES_NUM:
        {
            int32_t index = 0, amount = 0;
            if (!ReadOptionalInt(parser, index))
                break;
            if (!ReadOptionalInt(parser, amount))
            {
                LogWarning("side block of '%s': playside_res_num %d without an amount", raceName.GetText(), index);
                break;
            }
            // An index outside the resource table is ignored, though its two numbers have been
            // read.
            if (index >= 0 && index < MRV_RESOURCE_COUNT)
                resources[index].amount = amount;
            break;
        }
        case PLAYSIDE_SPELL_STUDENT:
        {
            const int32_t next = parser.GetToken();
            if (BlockEnd(next) || next == SEPARATOR)
            {
                parser.UngetToken();
                break;
            }
            const char* spell = parser.GetTokenText();
            // Only marks spells already in the side's list, so the list must be filled before
            // loading.
            for (MRVSIDESPELL& entry : spells)
                if (entry.id.EqualNoCase(spell))
                {
                    entry.learned = 1;
                    break;
                }
            break;
        }
        default: break;
        }
    }
    // The numbers come from text and may be out of range, so they are limited once all have been
    // read.
    ClampTurnFields();
}

void MRV_PLAYSIDE::ClampTurnFields()
{
    // Turn stamps go through one clamp and the cast count through another. lastPlayedTurn is
    // included although the block read by Load does not contain it.
    for (int32_t* stamp : {&lastSpellLearnTurn, &lastSpellCastTurn, &buildTurn, &nextTeamTurn, &nextSpellTurn,
                           &lastPlayedTurn})
        *stamp = ClampTurnStamp(*stamp);
    castsInTurn = ClampTurnNumber(castsInTurn);
}
