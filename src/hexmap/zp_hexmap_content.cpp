// The game content of the hex map's block: the player side and mission texts,
// the units with their parties and items, the containers on hexes, the
// trigger zones, the quests with their script links, the map script and the
// names of single hexes. The map only stores them; the game scene places them.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"
#include "hexmap/zp_hexmap_names.h"

#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>

namespace {

// Both tokens mean that nothing more of the current content can be read. The list loops below test
// for either one and stop, so a declared count larger than the real list does not keep them
// running.
bool IsContentEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// Most members a party record keeps. A longer list is still read, but its excess members are
// dropped.
constexpr uint32_t kPartyLimit = 8;

// The current token as an integer, in text or binary form.
int32_t TokenInt(const ZP_PARSER& parser)
{
    // A binary token carries its value directly, while a text token still has its digits to
    // convert. Text without leading digits gives 0.
    if (parser.IsBinaryMode())
        return parser.GetBinaryInt();
    return int32_t(std::strtol(parser.GetTokenText(), nullptr, 10));
}

// Used for side names, which are stored in lower case whatever the case in the file; the writer
// then puts out the lowered form.
CString LowerText(const char* text)
{
    CString out(text);
    out.MakeLower();
    return out;
}

// A count read from the block, never beyond what the text still holds:
// each element takes at least one byte of it.
uint32_t BoundedCount(int32_t count, const ZP_PARSER& parser, const char* what)
{
    // Zero and negative counts end here, so the cast to unsigned further down cannot turn -1 into
    // a huge count.
    if (count <= 0)
        return 0;
    // Measured after the count itself was read. With 500 entries declared and 120 bytes left, the
    // result is 120 and a warning is logged, so a damaged count cannot drive a long loop or a big
    // list.
    uint32_t left = HexBlockBytesLeft(parser);
    if (uint32_t(count) > left)
    {
        LogWarning("%s: %d entries declared, %u bytes left; the list is cut there", what, count, left);
        return left;
    }
    return uint32_t(count);
}

// A text that ends at its first zero byte.
CString RawText(const ZP_PARSER& parser)
{
    const char* text = parser.GetTokenText();
    uint32_t length = parser.GetTokenLength();
    // The search stays within the token's length, so a block without a zero byte is taken whole.
    // Link and failure scripts are written with their closing zero, which this cuts off again: a
    // stored "abc" plus zero is 4 bytes and gives a 3-letter string.
    const void* zero = std::memchr(text, 0, length);
    if (zero)
        length = uint32_t(static_cast<const char*>(zero) - text);
    CString out;
    out.Assign(length, text);
    return out;
}

// The records a content line writes into, found when the line's word is read:
// lines whose record does not exist write into scratch records.
struct HexContentReading
{
    // These live only as long as the reading of one line. Values put here are parsed like real
    // ones and then dropped with the object.
    HexmapUnitEntry scratchUnit;
    HexmapQuest scratchQuest;
    ZPHexCell scratchCell;
    HexmapUnitEntry* unit = nullptr;
    HexmapQuest* quest = nullptr;

    // Turns the map's readUnit and readQuest indexes into pointers. They are looked up anew for
    // each content line, so they are not carried over an AddNew that may move the array's
    // elements.
    explicit HexContentReading(ZPHexmap& map)
    {
        unit = map.readUnit >= 0 && uint32_t(map.readUnit) < map.unitEntries.GetCount()
                   ? &map.unitEntries[uint32_t(map.readUnit)]
                   : &scratchUnit;
        // Unlike the unit, an absent quest gives null and not the scratch record, so every quest
        // reader must test the pointer or choose scratchQuest itself.
        quest = map.readQuest >= 0 && uint32_t(map.readQuest) < map.quests.GetCount()
                    ? &map.quests[uint32_t(map.readQuest)]
                    : nullptr;
    }
    ZPHexCell& CellAt(ZPHexmap& map, int32_t cell)
    {
        // The sign is tested before the cast to unsigned. A negative index or one outside the map
        // yields the scratch cell, so the rest of the line can be read as usual without touching
        // the map.
        return cell >= 0 && map.IsInside(uint32_t(cell)) ? map.cells[uint32_t(cell)] : scratchCell;
    }
};

void ReadPlayerSide(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    // Stored first and then published from the stored copy, so listeners get the lower-case form.
    // The save icon is published with it and does not depend on the side.
    map.playerSide = LowerText(parser.GetString());
    map.PublishString("playerside", map.playerSide.GetText());
    map.PublishString("save_icon", "resources\\save\\single_game_icon.t");
}

// The text is kept in the map for WriteGameContent and published under a fixed key. The next
// mission and opening video lines work the same way, and all three keep their letter case.
void ReadBriefing(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    map.briefing = parser.GetString();
    map.PublishString("briefing", map.briefing.GetText());
}

void ReadNextMission(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    map.nextMission = parser.GetString();
    map.PublishString("nextmission", map.nextMission.GetText());
}

void ReadOpenVideo(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    map.openVideo = parser.GetString();
    map.PublishString("openvideo", map.openVideo.GetText());
}

// Reads cell, direction, level, unique id, profile and side, in that order. Each bare GetToken
// steps over the comma after a field, and the last one takes the closing semicolon.
void ReadUnitLine(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    HexmapUnitEntry& added = map.unitEntries.AddNew();
    // Makes this unit the target of the unit lines that follow (name, dialog, party, items and so
    // on) until the next unit line. Those lines must therefore come after it.
    map.readUnit = int32_t(map.unitEntries.GetCount()) - 1;
    added.cell = parser.GetInt();
    parser.GetToken();
    added.direction = parser.GetInt();
    parser.GetToken();
    added.level = parser.GetInt();
    // Level 0 is stored as -1, so a unit read from "unit 12,3,0,..." is written back with level
    // -1.
    if (added.level == 0)
        added.level = -1;
    parser.GetToken();
    added.uniqueId = parser.GetString();
    parser.GetToken();
    added.profile = parser.GetString();
    parser.GetToken();
    added.side = LowerText(parser.GetString());
    parser.GetToken();
}

// Like the other single-value unit lines below, this writes through the pointer found for the
// line; with no current unit the value lands in the scratch record.
void ReadUnitName(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    unit.displayName = parser.GetString();
}

void ReadUnitDialog(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    unit.dialog = parser.GetString();
}

void ReadUnitFlags(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    unit.flags = parser.GetInt();
}

void ReadMovePoints(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    unit.movePoints = parser.GetInt();
}

void ReadAggroRadius(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    unit.aggroRadius = parser.GetInt();
}

void ReadParty(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    int32_t declared = parser.GetInt();
    // The declared size is kept uncapped, because the id, level and presence lines that follow use
    // it to walk their own lists. These lines must come after "subunits" for that reason.
    map.readPartySize = declared > 0 ? declared : 0;
    // Sized before the names are read. With 10 declared, the party gets 8 members while
    // readPartySize stays 10; members 8 and 9 are read below and only logged.
    unit.party.SetSize(uint32_t(map.readPartySize) < kPartyLimit ? uint32_t(map.readPartySize) : kPartyLimit);
    for (int32_t m = 0; m < map.readPartySize; ++m)
    {
        CString member(parser.GetString());
        // Checked before the name is stored, so a list that breaks off early leaves the remaining
        // members with empty names.
        if (IsContentEnd(parser.GetLastToken()))
            break;
        parser.GetToken();
        if (uint32_t(m) < kPartyLimit)
            unit.party[uint32_t(m)].profile = unit.party[uint32_t(m)].uniqueId = member;
        else
            LogWarning("excess unit '%s' in party of leader '%s'", member.GetText(), unit.uniqueId.GetText());
    }
}

// Replaces the ids that ReadParty copied from the profiles. The loop runs over the declared size,
// but only ids with a stored member are kept, so excess ones are read past.
void ReadPartyIds(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    for (int32_t m = 0; m < map.readPartySize; ++m)
    {
        CString id(parser.GetString());
        if (IsContentEnd(parser.GetLastToken()))
            break;
        parser.GetToken();
        if (uint32_t(m) < unit.party.GetCount())
            unit.party[uint32_t(m)].uniqueId = id;
    }
}

void ReadPartyLevels(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    for (int32_t m = 0; m < map.readPartySize; ++m)
    {
        if (uint32_t(m) < kPartyLimit)
        {
            int32_t level = parser.GetInt();
            // The party may hold fewer members than the limit, or none in a scratch unit, so the
            // index is tested against the real count too.
            if (uint32_t(m) < unit.party.GetCount())
                unit.party[uint32_t(m)].level = level;
        }
        if (IsContentEnd(parser.GetToken()))
            break;
    }
}

void ReadPartyPresence(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    // The first number says how many flags each member has. The writer puts 3, and anything above
    // is cut to 3 so that the index d stays within 0..2.
    int32_t k = parser.GetInt();
    if (k > 3)
        k = 3;
    if (k <= 0)
        return;
    for (int32_t m = 0; m < map.readPartySize; ++m)
    {
        // Flags of one member are parted by spaces and members by commas, so a separator is taken
        // only after the inner loop. "subunits_presence 3 1 1 0, 0 1 1;" gives member 0 the flags
        // 1,1,0 and member 1 the flags 0,1,1.
        for (int32_t d = 0; d < k; ++d)
        {
            int32_t value = parser.GetInt();
            // Any nonzero value is stored as 1. When fewer than 3 flags are declared, the later
            // ones keep the value they had.
            if (uint32_t(m) < unit.party.GetCount())
                unit.party[uint32_t(m)].presence[d] = value != 0 ? 1 : 0;
        }
        if (IsContentEnd(parser.GetToken()))
            break;
    }
}

void ReadUnitItems(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapUnitEntry& unit = *reading.unit;
    int32_t declared = parser.GetInt();
    // The declared number only sets how much room is reserved; the commas decide how many items
    // there are. The cap keeps a wild count from reserving much memory.
    if (declared > 100)
        declared = 100;
    if (declared <= 0)
        return;
    unit.items.Reserve(uint32_t(declared));
    // The first item must exist before the loop, since a comma is what adds the next one. In
    // "unit_items 2 "a" 1,"b" 3;" the name and 1 go to item 0, the comma adds item 1, and "b" and
    // 3 go there.
    unit.items.SetSize(1);
    HexmapUnitItem* item = &unit.items[0];
    for (int32_t t = parser.GetToken(); t != SEPARATOR && !IsContentEnd(t); t = parser.GetToken())
    {
        if (t == NUMBER)
            item->count = TokenInt(parser);
        else if (t == STRING)
            item->name = parser.GetTokenText();
        else if (t == COMMA)
            item = &unit.items.AddNew();
    }
}

// Reads a cell index, a count, and then names with optional amounts. An index outside the map
// fills the scratch cell, so the line is consumed without effect.
void ReadContainer(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    ZPHexCell& cell = reading.CellAt(map, parser.GetInt());
    parser.GetToken();
    uint32_t n = BoundedCount(parser.GetInt(), parser, "hex_container");
    parser.GetToken();
    // A second line for the same cell replaces its contents and does not add to them.
    cell.container.SetSize(0);
    for (uint32_t k = 0; k < n; ++k)
    {
        int32_t t = parser.GetToken();
        if (IsContentEnd(t))
            break;
        ZPHexContainerItem& item = cell.container.AddNew();
        item.name = parser.GetTokenText();
        item.amount = 1;
        // This token decides the form of the entry. A number is the amount, and one more token
        // takes the separator. Any token but a number or minus is already the separator, and the
        // amount stays 1.
        t = parser.GetToken();
        if (t == NUMBER)
        {
            item.amount = TokenInt(parser);
            parser.GetToken();
        }
        else if (t == MINUS)
        {
            // Any negative amount is stored as -1, so "-5" also gives -1. The two calls take the
            // digits after the minus and then the separator.
            item.amount = -1;
            parser.GetToken();
            parser.GetToken();
        }
    }
}

// Reads a name and a cell list, then, if a comma follows the last cell, the side list, the kind
// and the parameter. A trigger that ends after its cells keeps its initial kind and parameter.
void ReadTrigger(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    HexmapTrigger& trigger = map.triggers.AddNew();
    trigger.name = parser.GetString();
    parser.GetToken();
    uint32_t n = BoundedCount(parser.GetInt(), parser, "hex_trigger cells");
    parser.GetToken();
    int32_t last = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        int32_t cell = parser.GetInt();
        // The token after the cell is remembered: after the final cell it tells whether the sides
        // follow. A cell that runs straight into the end of the content is not added.
        last = parser.GetToken();
        if (IsContentEnd(last))
            break;
        trigger.cells.Add(cell);
    }
    if (n > 0 && last == COMMA)
    {
        uint32_t m = BoundedCount(parser.GetInt(), parser, "hex_trigger sides");
        parser.GetToken();
        for (uint32_t k = 0; k < m; ++k)
        {
            int32_t side = parser.GetInt();
            if (IsContentEnd(parser.GetToken()))
                break;
            trigger.sides.Add(side);
            // The number is kept in sides whatever its value, and only numbers within the name
            // table add text. Each name ends with a semicolon, the last one too. The names are
            // derived, so the writer puts out only the numbers.
            if (side >= 0 && uint32_t(side) < kHexRaceNameCount)
            {
                trigger.sideNames += kHexRaceNames[side];
                trigger.sideNames += ";";
            }
        }
        trigger.kind = parser.GetInt();
        parser.GetToken();
        trigger.parameter = parser.GetInt();
    }
    else if (!IsContentEnd(last))
        parser.UngetToken();
}

void ReadQuestLine(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    HexmapQuest& added = map.quests.AddNew();
    // Later quest lines (status, links, cycle, required unit, failure script) go to this quest
    // until another quest line is read.
    map.readQuest = int32_t(map.quests.GetCount()) - 1;
    added.name = parser.GetString();
    parser.GetToken();
    added.triggerEvent = parser.GetString();
    parser.GetToken();
    added.parameters[0] = parser.GetString();
    parser.GetToken();
    added.parameters[1] = parser.GetString();
    parser.GetToken();
    added.triggerNumber = parser.GetInt();
    // The blocking field is optional. Without a comma after the trigger number the quest counts as
    // blocking; with one, any nonzero value is stored as 1.
    if (parser.GetToken() == COMMA)
        added.blocking = parser.GetInt() != 0 ? 1 : 0;
    else
        added.blocking = 1;
}

void ReadQuestStatus(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    // The value is read before the quest is tested, so the parser moves past it even when there is
    // no quest to store it in.
    int32_t value = parser.GetInt();
    if (quest)
        quest->status = value != 0 ? 1 : 0;
}

void ReadActiveLink(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    int32_t value = parser.GetInt();
    if (quest)
        quest->activeLink = value;
}

// Each link is a quoted name, a comma, a raw block with the script and a semicolon. The count is
// limited by the bytes left, and links from an earlier line for the same quest are dropped.
void ReadQuestLinks(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    if (!quest)
        return;
    uint32_t n = BoundedCount(parser.GetInt(), parser, "quest_links");
    quest->links.SetSize(0);
    for (uint32_t k = 0; k < n; ++k)
    {
        CString linkName(parser.GetString());
        if (IsContentEnd(parser.GetLastToken()))
            break;
        parser.GetToken();
        HexmapQuestLink& link = quest->links.AddNew();
        link.name = linkName;
        // The script must be taken right here, while the raw block is the current token; the
        // GetToken below moves on to the semicolon. A link with another token in this place is
        // kept without a script.
        link.hasScript = parser.GetToken() == RAWDATA;
        if (link.hasScript)
            link.script = RawText(parser);
        parser.GetToken();
    }
}

void ReadQuestCycle(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    // Both fields are read into the scratch quest when there is no current one, which keeps the
    // parser in step without a test for each field.
    HexmapQuest& target = quest ? *quest : reading.scratchQuest;
    target.cycleCount = parser.GetInt();
    parser.GetToken();
    target.cycleText = parser.GetString();
}

void ReadRequiredUnit(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    CString text(parser.GetString());
    if (quest)
        quest->requiredUnit = text;
}

void ReadFailureScript(ZP_PARSER& parser, ZPHexmap&, HexContentReading& reading)
{
    HexmapQuest* quest = reading.quest;
    if (!quest)
        return;
    // The script is taken only from a raw block, otherwise the quest keeps what it had. The token
    // read afterwards is the closing semicolon.
    if (parser.GetToken() == RAWDATA)
        quest->failureScript = RawText(parser);
    parser.GetToken();
}

void ReadMapScript(ZP_PARSER& parser, ZPHexmap& map, HexContentReading&)
{
    if (parser.GetToken() == RAWDATA)
    {
        CString text;
        // Takes the full token length and does not stop at a zero byte as RawText does. This
        // matches the writer, which puts out the map script without a closing zero.
        text.Assign(parser.GetTokenLength(), parser.GetTokenText());
        map.mapScript = text;
    }
}

// "unic_name" and "object_name": a cell and its name.
void ReadCellName(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading, CString ZPHexCell::*name)
{
    // The member pointer picks which name of the cell is set, so both lines share one reader. The
    // index has to be read first, as it stands before the name.
    ZPHexCell& cell = reading.CellAt(map, parser.GetInt());
    parser.GetToken();
    CString text(parser.GetString());
    cell.*name = text;
}

void ReadUniqueName(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    ReadCellName(parser, map, reading, &ZPHexCell::uniqueName);
}

void ReadObjectName(ZP_PARSER& parser, ZPHexmap& map, HexContentReading& reading)
{
    ReadCellName(parser, map, reading, &ZPHexCell::objectName);
}

using HexContentRows = KeywordRows<ZPHexmap, HexContentReading>;

// The content lines of the map block; the scene's keyword list registers
// their words.
constexpr HexContentRows::Row kHexContentRows[] = {
    HexContentRows::Call<ReadPlayerSide>(HEXKEY_MAP_PLAYSIDE, nullptr, nullptr),
    HexContentRows::Call<ReadBriefing>(HEXKEY_MAP_BRIEFING, nullptr, nullptr),
    HexContentRows::Call<ReadNextMission>(HEXKEY_MAP_NEXTMISSION, nullptr, nullptr),
    HexContentRows::Call<ReadOpenVideo>(HEXKEY_MAP_OPENVIDEO, nullptr, nullptr),
    HexContentRows::Call<ReadUnitLine>(HEXKEY_UNIT, nullptr, nullptr),
    HexContentRows::Call<ReadUnitName>(HEXKEY_UNITNAME, nullptr, nullptr),
    HexContentRows::Call<ReadUnitDialog>(HEXKEY_DIALOG, nullptr, nullptr),
    HexContentRows::Call<ReadUnitFlags>(HEXKEY_UNIT_FLAGS, nullptr, nullptr),
    HexContentRows::Call<ReadMovePoints>(HEXKEY_UNIT_MOVEPOINTS, nullptr, nullptr),
    HexContentRows::Call<ReadAggroRadius>(HEXKEY_UNIT_AGGRORADIUS, nullptr, nullptr),
    HexContentRows::Call<ReadParty>(HEXKEY_SUBUNITS, nullptr, nullptr),
    HexContentRows::Call<ReadPartyIds>(HEXKEY_SUBUNITS_ID, nullptr, nullptr),
    HexContentRows::Call<ReadPartyLevels>(HEXKEY_SUBUNITS_LEVEL, nullptr, nullptr),
    HexContentRows::Call<ReadPartyPresence>(HEXKEY_SUBUNITS_PRESENCE, nullptr, nullptr),
    HexContentRows::Call<ReadUnitItems>(HEXKEY_UNIT_ITEMS, nullptr, nullptr),
    HexContentRows::Call<ReadContainer>(HEXKEY_CONTAINER, nullptr, nullptr),
    HexContentRows::Call<ReadTrigger>(HEXKEY_TRIGGER, nullptr, nullptr),
    HexContentRows::Call<ReadQuestLine>(HEXKEY_QUEST, nullptr, nullptr),
    HexContentRows::Call<ReadQuestStatus>(HEXKEY_QUEST_STATUS, nullptr, nullptr),
    HexContentRows::Call<ReadActiveLink>(HEXKEY_QUEST_ALINK, nullptr, nullptr),
    HexContentRows::Call<ReadQuestLinks>(HEXKEY_QUEST_LINKS, nullptr, nullptr),
    HexContentRows::Call<ReadQuestCycle>(HEXKEY_QUEST_CYCLE, nullptr, nullptr),
    HexContentRows::Call<ReadRequiredUnit>(HEXKEY_REQUNIT, nullptr, nullptr),
    HexContentRows::Call<ReadFailureScript>(HEXKEY_QUEST_FAILED_CODE, nullptr, nullptr),
    HexContentRows::Call<ReadMapScript>(HEXKEY_SCRIPT, nullptr, nullptr),
    HexContentRows::Call<ReadUniqueName>(HEXKEY_UNIC_NAME, nullptr, nullptr),
    HexContentRows::Call<ReadObjectName>(HEXKEY_OBJECT_NAME, nullptr, nullptr),
};

// Built on first use and then shared by the word list given to the scene and by ReadContentLine,
// so the words registered and the words handled come from the same rows.
const KeywordTable<ZPHexmap, HexContentReading>& HexContentKeywords()
{
    static const KeywordTable<ZPHexmap, HexContentReading> table(kHexContentRows);
    return table;
}

} // namespace

std::vector<KeywordWord> GetHexmapContentKeywords() { return HexContentKeywords().GetWords(); }

// Writes the lines in the order the reader depends on: a unit or quest line before the lines that
// add to it, and "subunits" before its ids, levels and presence. A new field needs its reader and
// its place here changed together.
void ZPHexmap::WriteGameContent(char*& buffer, uint32_t& length)
{
    auto line = [&](const std::string& text) {
        WriteText(text.c_str(), buffer, length, 0);
        WriteText("\r\n", buffer, length, 0);
    };
    // Written even when empty, unlike the three texts after it, which are left out when they hold
    // nothing.
    line("map_playside " + HexBlockQuoted(playerSide.GetText()));
    if (!briefing.IsEmpty())
        line("map_briefing " + HexBlockQuoted(briefing.GetText()));
    if (!nextMission.IsEmpty())
        line("map_nextmission " + HexBlockQuoted(nextMission.GetText()));
    if (!openVideo.IsEmpty())
        line("map_openvideo " + HexBlockQuoted(openVideo.GetText()));
    for (const HexmapUnitEntry& unit : unitEntries)
    {
        line(HexBlockFormat("unit %d,%d,%d,", unit.cell, unit.direction, unit.level) +
             HexBlockQuoted(unit.uniqueId.GetText()) + "," + HexBlockQuoted(unit.profile.GetText()) + "," +
             HexBlockQuoted(unit.side.GetText()) + ";");
        if (!unit.displayName.IsEmpty())
            line("unitname " + HexBlockQuoted(unit.displayName.GetText()) + ";");
        if (!unit.party.IsEmpty())
        {
            // The four party lines are built in one pass over the members, so entry m means the
            // same member in each of them.
            std::string names = HexBlockFormat("subunits %u ", unit.party.GetCount());
            std::string ids = "subunits_id ";
            std::string levels = "subunits_level ";
            std::string presence = "subunits_presence 3 ";
            bool anyLevel = false;
            for (uint32_t m = 0; m < unit.party.GetCount(); ++m)
            {
                const HexmapPartyMember& member = unit.party[m];
                const char* comma = m ? "," : "";
                names += comma + HexBlockQuoted(member.profile.GetText());
                ids += comma + HexBlockQuoted(member.uniqueId.GetText());
                levels += comma + HexBlockFormat("%d", member.level);
                // The level line is left out when every member has level -1; one other level is
                // enough to write the levels of all.
                anyLevel = anyLevel || member.level != -1;
                presence += comma + HexBlockFormat(" %d %d %d", member.presence[0], member.presence[1],
                                                   member.presence[2]);
            }
            line(names + ";");
            line(ids + ";");
            if (anyLevel)
                line(levels + ";");
            line(presence + ";");
        }
        if (!unit.items.IsEmpty())
        {
            std::string items = HexBlockFormat("unit_items %u ", unit.items.GetCount());
            for (uint32_t k = 0; k < unit.items.GetCount(); ++k)
                items += (k ? "," : "") + HexBlockQuoted(unit.items[k].name.GetText()) +
                         HexBlockFormat(" %d", unit.items[k].count);
            line(items + ";");
        }
        if (!unit.dialog.IsEmpty())
            line("dialog " + HexBlockQuoted(unit.dialog.GetText()));
        if (unit.flags != 0)
            line(HexBlockFormat("unit_flags %d;", unit.flags));
        // A value of -1 writes no line, whereas 0 is written. The aggro radius below is written
        // for every unit.
        if (unit.movePoints != -1)
            line(HexBlockFormat("unit_movepoints %d;", unit.movePoints));
        line(HexBlockFormat("unit_aggroradius %d;", unit.aggroRadius));
    }
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const ZPHexCell& c = cells[i];
        // Contents are saved only for a cell that also has an object type; without one the
        // container does not reach the file.
        if (c.container.IsEmpty() || c.objectType < 0)
            continue;
        // The cell is named by its index. Cell 57 holding "a" once and "b" with amount -1 gives:
        // hex_container 57,2,"a" 1,"b" -1; and the minus is read back by its own branch in
        // ReadContainer.
        std::string text = HexBlockFormat("hex_container %u,%u,", i, c.container.GetCount());
        for (uint32_t k = 0; k < c.container.GetCount(); ++k)
            text += (k ? "," : "") + HexBlockQuoted(c.container[k].name.GetText()) +
                    HexBlockFormat(" %d", c.container[k].amount);
        line(text + ";");
    }
    for (const HexmapTrigger& trigger : triggers)
    {
        std::string text = "hex_trigger " + HexBlockQuoted(trigger.name.GetText()) +
                           HexBlockFormat(",%u,", trigger.cells.GetCount());
        for (uint32_t k = 0; k < trigger.cells.GetCount(); ++k)
            text += HexBlockFormat(k ? ",%d" : "%d", trigger.cells[k]);
        text += HexBlockFormat(",%u,", trigger.sides.GetCount());
        for (uint32_t k = 0; k < trigger.sides.GetCount(); ++k)
            text += HexBlockFormat(k ? ",%d" : "%d", trigger.sides[k]);
        // The side count already ends in a comma. Sides 1 and 4 with kind 3 and parameter 5 give
        // ",2,1,4,3,5", and no sides give ",0,3,5"; a leading comma in the second case would leave
        // an empty field.
        if (!trigger.sides.IsEmpty())
            text += HexBlockFormat(",%d,%d", trigger.kind, trigger.parameter);
        else
            text += HexBlockFormat("%d,%d", trigger.kind, trigger.parameter);
        line(text + ";");
    }
    for (uint32_t q = 0; q < quests.GetCount(); ++q)
    {
        // Not const on purpose of the two defaults below: saving changes the quests in memory. The
        // quest at index 3 with no name becomes "Quest 3" and keeps that name afterwards.
        HexmapQuest& quest = quests[q];
        if (quest.name.IsEmpty())
            quest.name = HexBlockFormat("Quest %u", q).c_str();
        if (quest.triggerEvent.IsEmpty())
            quest.triggerEvent = "Enter Trigger";
        line("quest " + HexBlockQuoted(quest.name.GetText()) + "," + HexBlockQuoted(quest.triggerEvent.GetText()) +
             "," + HexBlockQuoted(quest.parameters[0].GetText()) + "," +
             HexBlockQuoted(quest.parameters[1].GetText()) +
             HexBlockFormat(",%d,%d;", quest.triggerNumber, quest.blocking));
        // The cycle text is saved only together with a positive count; with a count of 0 it is not
        // written.
        if (quest.cycleCount > 0)
            line(HexBlockFormat("quest_cycle %d,", quest.cycleCount) + HexBlockQuoted(quest.cycleText.GetText()) +
                 ";");
        if (!quest.requiredUnit.IsEmpty())
            line("requnit " + HexBlockQuoted(quest.requiredUnit.GetText()) + ";");
        line(quest.status ? "quest_status 1;" : "quest_status 0;");
        line(HexBlockFormat("quest_links %u ", quest.links.GetCount()));
        // Links follow the count line one after another without line breaks between them; the
        // comma, the raw block and the semicolon are what ReadQuestLinks steps through.
        for (const HexmapQuestLink& link : quest.links)
        {
            WriteText((HexBlockQuoted(link.name.GetText()) + ",").c_str(), buffer, length, 0);
            // The script with its terminating zero byte.
            HexBlockWriteRaw(*this, link.script.GetText(), link.script.GetLength() + 1, buffer, length);
            WriteText(";", buffer, length, 0);
        }
        line(HexBlockFormat("quest_alink %d;", quest.activeLink));
        if (!quest.failureScript.IsEmpty())
        {
            WriteText("quest_failed_code \r\n", buffer, length, 0);
            // One byte more than the length takes in the closing zero, which RawText removes when
            // the script is read.
            HexBlockWriteRaw(*this, quest.failureScript.GetText(), quest.failureScript.GetLength() + 1, buffer,
                             length);
            WriteText(";", buffer, length, 0);
        }
    }
    if (!mapScript.IsEmpty())
    {
        WriteText("script \r\n", buffer, length, 0);
        // No closing zero here, because ReadMapScript keeps every byte of the block and would make
        // the zero part of the script.
        HexBlockWriteRaw(*this, mapScript.GetText(), mapScript.GetLength(), buffer, length);
        WriteText(";", buffer, length, 0);
    }
    // Only named cells get a line, with the cell's index before the name. All unique names come
    // first, then all object names in a second pass.
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (!cells[i].uniqueName.IsEmpty())
            line(HexBlockFormat("unic_name %u,", i) + HexBlockQuoted(cells[i].uniqueName.GetText()) + ";");
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (!cells[i].objectName.IsEmpty())
            line(HexBlockFormat("object_name %u,", i) + HexBlockQuoted(cells[i].objectName.GetText()) + ";");
}

bool ZPHexmap::ReadContentLine(int32_t token, ZP_PARSER& parser)
{
    // Built fresh for every line, so the unit and quest pointers match the indexes the previous
    // line left in the map. The result is false when the table has no reader for the token.
    HexContentReading reading(*this);
    return HexContentKeywords().Read(parser, *this, token, reading) != nullptr;
}

// ---------------------------------------------------------------------------
// A quest's state while the mission runs

HexmapQuestState::HexmapQuestState() : context(std::make_unique<ZP_ATTRIBUTES>()) {}

const ZPUID& HexmapQuestState::Register()
{
    // Registers on the first call and returns the same id later. Without a registry the id stays
    // null, and a later call tries again. The registry is given this object's address, so a
    // registered state must stay where it is.
    if (uid.IsNull() && g_objectRegistry)
        uid = g_objectRegistry->Add(this, 0);
    return uid;
}

HexmapQuestState::~HexmapQuestState()
{
    // Takes the address out of the registry before the object goes. A state that was never
    // registered, or one that outlives the registry, has nothing to remove.
    if (g_objectRegistry && !uid.IsNull())
        g_objectRegistry->Remove(uid);
}

// Starts from the default constructor, so the copy has its own new context and a null id, and must
// call Register itself if it needs one.
HexmapQuestState::HexmapQuestState(const HexmapQuestState& other) : HexmapQuestState()
{
    CopyFrom(other);
}

HexmapQuestState& HexmapQuestState::operator=(const HexmapQuestState& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Copies the progress of the quest but neither uid nor context. Two states with one id would let
// the destructor of the first remove the registration of the other.
void HexmapQuestState::CopyFrom(const HexmapQuestState& other)
{
    holdState = other.holdState;
    holdText = other.holdText;
    holdDelay = other.holdDelay;
    holdTimer = other.holdTimer;
    waitEvent = other.waitEvent;
    holdIndex = other.holdIndex;
    finished = other.finished;
}

void HexmapQuestState::Suspend(const char* rest, float delay, int32_t& holdCounter)
{
    holdState = 1;
    holdText = rest ? rest : "";
    // A negative delay counts as none, and the timer starts from 0 on every suspension.
    holdDelay = delay > 0.0f ? delay : 0.0f;
    holdTimer = 0.0f;
    // The index is given once and kept through later suspensions. With the counter at 4, the first
    // call takes 4 and leaves the counter at 5; a second call for this state changes neither.
    if (holdIndex == -1)
        holdIndex = holdCounter++;
}
