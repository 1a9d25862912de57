// The unit voice-over and interface sound tables.
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"

#include "game/units/gmMRVProfileReading.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_global_variables.h"
#include "script/zp_parser.h"

#include <strings.h>

float fGEISVolume = 0.869834f;
ZP_SETTING(fGEISVolume);

namespace {

struct VoiceOverName
{
    const char* name;
    int32_t id;
};

// "Curse" comes last in the lookup and still has id 12.
constexpr VoiceOverName kVoiceOver[] = {
    {"Hire", 1},    {"Select_m", 2}, {"Levelup", 3},       {"Move_m_t", 4},    {"Move_m_a", 5},  {"Start_b", 6},
    {"Select_c", 7}, {"Strike", 8},  {"Cover", 9},         {"Health_low", 10}, {"Thanks", 11},   {"Cant", 13},
    {"Victory", 14}, {"Killing_blow", 15}, {"Crit", 16}, {"Curse", 12},
};

constexpr const char* kGeisNames[MRV_GEIS_EVENT_COUNT] = {
    "Click",        "Building",         "BuildingComplete", "OpenMagicbook",       "TurnMagicbook",
    "Learning",     "Rune",             "MovePotion",       "MoveSphere",          "Cloth",
    "Heal",         "Resurrect",        "MoveStack",        "Buy",                 "EnterShop",
    "MovePoint",    "OpenJournal",      "OpenChest",        "PickupGold",          "PickupStone",
    "PickupMana",   "MoveObject",       "QuestEvent",       "Error",               "OpenDialog",
    "SystemMsg",    "OpenTipBig",       "OpenTipSmall",     "SelectUnitInShop",    "ChallengeRequest",
    "ChallengeBegin", "MapChallengeRequest", "MapSelectRequest", "TimerTick",      "TurnStart",
    "TurnEnd",
};

// The file's text into the parser; false with the log line when it cannot
// be read.
bool OpenProfile(const char* fileName, CDynamicArray<unsigned char>& bytes, ZP_PARSER& parser)
{
    CString reported;
    if (!fileName || !GetResourceReader() ||
        GetResourceReader()->ReadWholeResource(fileName, bytes, reported) != ResourceReadResult::Ok)
    {
        LogError("GEUS: profile not found: %s", fileName ? fileName : "");
        return false;
    }
    bytes.Add(0);
    parser.SetText(reinterpret_cast<const char*>(&bytes[0]), int32_t(bytes.GetCount() - 1), CString(fileName));
    parser.SetLineMode(true);
    return true;
}

} // namespace

int32_t VoiceOverEventId(const char* name)
{
    if (!name)
        return 0;
    for (const VoiceOverName& v : kVoiceOver)
        if (strcasecmp(name, v.name) == 0)
            return v.id;
    return 0;
}

int32_t GeisEventId(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < MRV_GEIS_EVENT_COUNT; ++i)
        if (strcasecmp(name, kGeisNames[i]) == 0)
            return i + 1;
    return -1;
}

const char* GeisEventName(int32_t id) { return id >= 1 && id <= MRV_GEIS_EVENT_COUNT ? kGeisNames[id - 1] : ""; }

bool gmMRVGameEventUnitSoundDatabase::LoadVoiceOver(const char* fileName, CDynamicArray<MRVVOICEOVERRECORD>& table)
{
    CDynamicArray<unsigned char> bytes;
    ZP_PARSER parser;
    if (!OpenProfile(fileName, bytes, parser))
        return false;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        CString name(parser.GetTokenText());
        parser.GetToken();
        int32_t value = parser.GetInt();
        int32_t id = VoiceOverEventId(name.GetText());
        if (id)
            table.Add(MRVVOICEOVERRECORD{id, value});
    }
    parser.SetText(nullptr, 0);
    return true;
}

bool gmMRVGameEventUnitSoundDatabase::LoadGeisInfo(const char* fileName, CDynamicArray<MRVGEISRECORD>& table)
{
    CDynamicArray<unsigned char> bytes;
    ZP_PARSER parser;
    if (!OpenProfile(fileName, bytes, parser))
        return false;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        CString name(parser.GetTokenText());
        int32_t line = parser.GetLineNumber();
        parser.GetToken();
        parser.GetToken();
        CString alias(parser.GetTokenText());
        int32_t id = GeisEventId(name.GetText());
        if (id < 0)
        {
            // The file and line of the entry lead the line.
            ScopedLogContext context("%s(%d)", fileName, line);
            LogError("GEUS: parsing error for %s", name.GetText());
            continue;
        }
        table.Add(MRVGEISRECORD{id, alias});
    }
    parser.SetText(nullptr, 0);
    return true;
}

const CString* gmMRVGameEventUnitSoundDatabase::Find(int32_t event, const CDynamicArray<MRVGEISRECORD>& table)
{
    for (const MRVGEISRECORD& record : table)
        if (record.event == event)
            return &record.alias;
    return nullptr;
}
