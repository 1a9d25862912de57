// zptool gui skillgrid: a skill grid at (0, 0) for a unit with the given
// skills, bought by presses at cell centres.
//
//   gui skillgrid --start C,R --cell C,R,COST... [--points N] [--buy C,R]...
//
// Prints the grid's outline and taken-outline pieces ("outline L T R B U0 V0
// U1 V1", "taken ..."), then "notify MSG W L" per notice, then "cell C R
// state S cost K" per skill in skill order, the start cell last.

#include "zptool_gui.h"
#include "kit/core_trace.h"

#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "gui/game/zp_wndkvgrid.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The three message values of one callback call, kept so that they can be printed after the grid's
// pieces.
struct Notice
{
    uint32_t message;
    intptr_t wparam, lparam;
};
std::vector<Notice> s_notices;

// The callback is a plain function with no context pointer, so the notices go to a static list.
// That list outlives a run and has to be cleared before the next one.
intptr_t RecordNotice(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    s_notices.push_back(Notice{message, wparam, lparam});
    return 0;
}

// "A,B" or "A,B,C" of integers.
bool ParseInts(const std::string& text, std::vector<int32_t>& out, size_t count)
{
    out.clear();
    size_t pos = 0;
    // The test is <= so that an empty text, or what follows a trailing comma, still gets parsed
    // and fails as an empty part: "1,2," stops at pos 4 with a text of size 4. On failure out may
    // hold the numbers read before the bad one.
    while (pos <= text.size())
    {
        const size_t comma = text.find(',', pos);
        const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || value < -1000000 || value > 1000000)
            return false;
        out.push_back(int32_t(value));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return out.size() == count;
}

void PrintPieces(const char* kind, const CDynamicArray<KVGridPiece>& pieces)
{
    for (uint32_t i = 0; i < pieces.GetCount(); ++i)
    {
        const KVGridPiece& p = pieces[i];
        std::printf("%s %d %d %d %d %.7f %.7f %.7f %.7f\n", kind, p.rect[0], p.rect[1], p.rect[2], p.rect[3],
                    double(p.uv[0]), double(p.uv[1]), double(p.uv[2]), double(p.uv[3]));
    }
}

} // namespace

int RunGuiSkillGrid(const ZpToolArgs& args)
{
    std::vector<int32_t> start;
    std::vector<std::vector<int32_t>> cellArgs, buys;
    int32_t points = 0;
    bool haveStart = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Options come in pairs, so a last word without a value is a usage error.
        if (i + 1 >= args.size())
            return ToolUsage("gui");
        const std::string& v = args[++i];
        std::vector<int32_t> values;
        // The value is parsed inside each condition, so a known option with a malformed value
        // matches none of the branches and ends in the same "bad argument" as an unknown one.
        // --cell and --buy add up over repeats; for --start and --points the last one counts.
        if (a == "--start" && ParseInts(v, values, 2))
        {
            start = values;
            haveStart = true;
        }
        else if (a == "--cell" && ParseInts(v, values, 3))
            cellArgs.push_back(values);
        else if (a == "--buy" && ParseInts(v, values, 2))
            buys.push_back(values);
        else if (a == "--points" && ParseInts(v, values, 1))
            points = values[0];
        else
            return ToolFail("bad argument '%s %s'", a.c_str(), v.c_str());
    }
    if (!haveStart)
        return ToolUsage("gui");

    ObjectRegistry ids;
    ObjectRegistry* previousIds = g_objectRegistry;
    // The objects below are made and destroyed while the global points at this local registry. The
    // inner block ends their lives before the previous registry is put back.
    g_objectRegistry = &ids;
    int code = 0;
    {
        // Each skill is allocated on its own because the grid cells keep raw pointers to them;
        // growing the vector moves the owners, not the skills.
        std::vector<std::unique_ptr<MRVSKILL>> skills;
        MRVSKILLGRID grid;
        grid.start_x = start[0];
        grid.start_y = start[1];
        for (const std::vector<int32_t>& c : cellArgs)
        {
            auto skill = std::make_unique<MRVSKILL>();
            skill->name.Format("%d,%d", c[0], c[1]);
            MRVSKILLGRIDCELL cell;
            cell.skill = skill.get();
            cell.x = c[0];
            cell.y = c[1];
            cell.cost = c[2];
            grid.cells.Add(cell);
            skills.push_back(std::move(skill));
        }
        MRVUNIT unit;
        unit.SetSkillGrid(&grid);
        auto window = std::make_unique<ZPWNDKVGRID>();
        // Set before the first message, so notices sent while the unit and the points are being
        // set are recorded too.
        window->callback = RecordNotice;
        s_notices.clear();
        // The window is driven by direct calls to its procedure. The unit goes in first, then the
        // points to spend, and the cell size and cells are read after that.
        window->WindowProc(45000, reinterpret_cast<intptr_t>(&unit), 0);
        window->WindowProc(45001, points, 0);
        const int32_t s = window->cellSize;
        // Turns a column and row into the pixel at the cell's middle. With a cell size of 32, a
        // buy of 2,1 presses at 2*32+16 = 80 and 1*32+16 = 48.
        for (const std::vector<int32_t>& b : buys)
            window->WindowProc(WNDMSG_LBUTTONDOWN, b[0] * s + s / 2, b[1] * s + s / 2);
        PrintPieces("outline", window->outline);
        PrintPieces("taken", window->takenOutline);
        for (const Notice& n : s_notices)
            std::printf("notify %u %ld %ld\n", n.message, long(n.wparam), long(n.lparam));
        for (uint32_t i = 0; i < window->cells.GetCount(); ++i)
        {
            const KVGridCell& cell = window->cells[i];
            std::printf("cell %d %d state %d cost %d\n", cell.column, cell.row, cell.state, cell.cost);
        }
        // The window goes while the unit, grid and skills it works on still exist.
        window.reset();
    }
    g_objectRegistry = previousIds;
    return code;
}

// ---------------------------------------------------------------------------
// --units FILE: stand-ins of the game's skills, items, effects and units for
// gui events and gui shot, read by the engine's tokenizer.

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "gui/game/zp_wndkveffect.h"
#include "game/core/gmMRVCore.h"
#include "script/zp_parser.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// The order must match the words array in ReadUnitsFile, which registers word i under UK_SKILLS +
// i. A keyword added in one place and not at the same position in the other would shift the
// meaning of those after it.
enum UnitsKeyword : int32_t
{
    UK_SKILLS = FIRST_FORMAT_KEYWORD,
    UK_SKILL,
    UK_ITEM,
    UK_EFFECT,
    UK_UNIT,
    UK_START,
    UK_NAME,
    UK_COLUMN,
    UK_ROW,
    UK_ICONS,
    UK_ICON,
    UK_TYPE,
    UK_RACE,
    UK_HP,
    UK_MAXHP,
    UK_LEVEL,
    UK_MODE,
    UK_POINTS,
    UK_MEMBER,
    UK_FLAG,
    UK_GONE,
};

// A skill with its grid position. The position is kept beside the skill because it belongs to a
// grid cell: ReadUnitsFile copies it into the cell of each unit that lists the skill.
struct StandInSkill
{
    MRVSKILL skill;
    int32_t column = 0, row = 0;
};

// Owner of the objects read from a units file, keyed by their block names. They are held through
// pointers, so addresses given out by GuiUnitsValue stay good until the object is replaced or the
// whole set is dropped.
struct StandIns
{
    std::map<std::string, std::unique_ptr<StandInSkill>> skills;
    std::vector<std::string> skillOrder;
    std::map<std::string, std::unique_ptr<MRVITEM>> items;
    std::map<std::string, std::unique_ptr<MRVEFFECT>> effects;
    // Each points at the effect of the same name as its profile, so it is declared after the
    // effects and destroyed before them.
    std::map<std::string, std::unique_ptr<MRVEFFECTOBJECT>> effectObjects;
    std::map<std::string, std::unique_ptr<MRVUNIT>> units;
    std::map<std::string, std::unique_ptr<MRVSKILLGRID>> grids;
    // The records with a copy of their ids: a widget that adopted one frees
    // it, so only the id copy is looked at afterwards.
    std::map<std::string, std::pair<IconReference*, ZPUID>> refs;
    int32_t startColumn = 0, startRow = 0;

    ~StandIns()
    {
        // Records handed to widgets are theirs; the rest are freed here.
        for (auto& [name, ref] : refs)
            if (ref.first && ref.second.GetObject() == ref.first)
                IconReference::Free(ref.first);
    }
};
// Null while no units file is loaded; the lookups test for that before using it.
std::unique_ptr<StandIns> s_standIns;

// Token helpers over the parser that remember the first error, so a caller can chain reads with &&
// and look at the reason later.
struct UnitsReader
{
    ZP_PARSER parser;
    std::string error;

    int32_t Next()
    {
        // Line breaks, comments and commas carry no meaning here, so "start 1, 2" reads the same
        // as "start 1 2", and a block may stand on one line or many.
        for (;;)
        {
            const int32_t t = parser.GetToken();
            if (t != COMMENT && t != LINEFEED && t != LINE_CODE && t != SEPARATOR && t != COMMA)
                return t;
        }
    }
    std::string Text() { return parser.GetTokenText() ? parser.GetTokenText() : ""; }
    bool Word(std::string& out)
    {
        const int32_t t = Next();
        // Just the end of the data and the braces are refused. Keywords and numbers pass as words,
        // so a unit may be called "item" or "7".
        if (t == TOKEN_END || t == END_OF_DATA || t == BLOCK_IN || t == BLOCK_OUT)
            return Fail("a word expected");
        out = Text();
        return true;
    }
    bool Int(int32_t& out)
    {
        int32_t t = Next();
        bool negative = false;
        // The tokenizer gives the sign as a token of its own: -5 arrives as MINUS and then NUMBER
        // 5.
        if (t == MINUS)
        {
            negative = true;
            t = Next();
        }
        if (t != NUMBER)
            return Fail("a number expected, not '" + Text() + "'");
        const long long v = std::strtoll(Text().c_str(), nullptr, 10);
        // strtoll stops at its largest value on very long digit strings, so those fail here too.
        // With the size held to 1000000000, both the number and its negative fit in 32 bits.
        if (v > 1000000000LL)
            return Fail("number out of range: " + Text());
        out = int32_t(negative ? -v : v);
        return true;
    }
    bool Fail(const std::string& reason)
    {
        // The first reason is kept, because later failures often follow from it. Returning false
        // lets callers write "return Fail(...)".
        if (error.empty())
            error = reason;
        return false;
    }
};

// Works in two passes. The first reads the blocks and notes skills, party members and gone units
// by name; the second ties them together once all the names are known, so a unit may list a skill
// or member defined further down. After an error the second pass still runs on what was read, and
// the first reason is the one returned.
bool ReadUnitsFile(const std::string& text, StandIns& out, std::string& error)
{
    UnitsReader r;
    const char* words[] = {"skills", "skill", "item", "effect", "unit", "start", "name", "column", "row", "icons", "icon",
                           "type", "race", "hp", "maxhp", "level", "mode", "points", "member", "flag", "gone"};
    for (int32_t i = 0; i < int32_t(sizeof words / sizeof words[0]); ++i)
        r.parser.AddKeyword(UK_SKILLS + i, words[i], words[i]);
    r.parser.SetText(text.c_str(), int32_t(text.size()));
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::pair<std::string, std::pair<std::string, int32_t>>> unitSkills;
    std::vector<std::string> gone;
    for (int32_t t = r.Next(); t != TOKEN_END && t != END_OF_DATA; t = r.Next())
    {
        std::string name;
        // The skills block has no name of its own: "skills { start 0 3 }". The other blocks need
        // one before the brace.
        if (t != UK_SKILLS && !r.Word(name))
            break;
        if (r.Next() != BLOCK_IN)
        {
            r.Fail("'{' expected after " + name);
            break;
        }
        StandInSkill* skill = nullptr;
        MRVITEM* item = nullptr;
        MRVEFFECT* effect = nullptr;
        MRVUNIT* unit = nullptr;
        if (t == UK_SKILL)
        {
            auto& s = out.skills[name];
            // A second skill block of the same name carries on with the first skill. An item,
            // effect or unit block with a used name replaces the object instead, though skills and
            // members already noted under a unit's name still go to the new one.
            if (!s)
            {
                s = std::make_unique<StandInSkill>();
                out.skillOrder.push_back(name);
            }
            skill = s.get();
        }
        else if (t == UK_ITEM)
            item = (out.items[name] = std::make_unique<MRVITEM>()).get();
        else if (t == UK_EFFECT)
        {
            effect = (out.effects[name] = std::make_unique<MRVEFFECT>()).get();
            // An effect block makes two objects: the effect itself and an effect object that has
            // it as its profile. The object is what "@NAME" gives out.
            auto object = std::make_unique<MRVEFFECTOBJECT>();
            object->profile = effect;
            object->remaining = 3;
            out.effectObjects[name] = std::move(object);
        }
        else if (t == UK_UNIT)
        {
            unit = (out.units[name] = std::make_unique<MRVUNIT>()).get();
            // The block's name is the default; a name entry inside changes what the unit shows but
            // not the key used to look it up.
            unit->name = name.c_str();
        }
        else if (t != UK_SKILLS)
        {
            r.Fail("unknown block: " + r.Text());
            break;
        }
        for (int32_t k = r.Next(); k != BLOCK_OUT; k = r.Next())
        {
            std::string a, b;
            int32_t n = 0;
            // Several reads below sit inside the branch condition. When one fails, the chain runs
            // on to the final else, whose Fail doesn't replace the reason already stored, so the
            // read's own message survives. The same else catches a keyword in the wrong kind of
            // block, such as hp in an item.
            bool ok = true;
            if (k == TOKEN_END || k == END_OF_DATA)
            {
                r.Fail("'}' missing");
                break;
            }
            if (k == UK_START && t == UK_SKILLS)
                ok = r.Int(out.startColumn) && r.Int(out.startRow);
            else if (k == UK_NAME && (ok = r.Word(a)))
            {
                if (skill)
                    skill->skill.name = a.c_str();
                if (item)
                    item->name = a.c_str();
                if (effect)
                    effect->name = a.c_str();
                if (unit)
                    unit->name = a.c_str();
            }
            else if (k == UK_COLUMN && skill)
                ok = r.Int(skill->column);
            else if (k == UK_ROW && skill)
                ok = r.Int(skill->row);
            else if (k == UK_ICONS && skill && (ok = r.Word(a) && r.Word(b)))
            {
                skill->skill.icon = a.c_str();
                skill->skill.icon_inactive = b.c_str();
            }
            else if (k == UK_ICON && (item || effect) && (ok = r.Word(a)))
            {
                if (item)
                    item->icon = a.c_str();
                else
                    effect->icon = a.c_str();
            }
            else if (k == UK_TYPE && item)
                ok = r.Int(item->type);
            else if (k == UK_RACE && unit && (ok = r.Word(a)))
                unit->race = a.c_str();
            else if (k == UK_HP && unit)
                ok = r.Int(unit->hp);
            else if (k == UK_MAXHP && unit)
                ok = r.Int(unit->maxHp);
            else if (k == UK_LEVEL && unit)
                ok = r.Int(unit->level);
            else if (k == UK_MODE && unit)
                ok = r.Int(unit->mode);
            else if (k == UK_POINTS && unit)
                ok = r.Int(unit->skillPoints);
            else if (k == UK_SKILL && unit && (ok = r.Word(a) && r.Int(n)))
                unitSkills.push_back({name, {a, n}});
            else if (k == UK_MEMBER && unit && (ok = r.Word(a)))
                members.push_back({name, a});
            else if (k == UK_FLAG && unit && (ok = r.Int(n)))
                unit->stateFlag = uint8_t(n);
            else if (k == UK_GONE && unit)
                gone.push_back(name);
            else
                ok = r.Fail("unexpected '" + r.Text() + "'");
            if (!ok)
                break;
        }
        // The breaks inside the block leave just the inner loop; this one ends the reading.
        if (!r.error.empty())
            break;
    }
    // One grid per unit: the skills it names, in the file's skill order.
    for (auto& [unitName, unit] : out.units)
    {
        // Each unit gets a grid, even with no skills, and all grids share the one start cell. The
        // cells follow the order of the unit's own skill entries. The cost is the unit's, while
        // the skill is shared with other units that list it.
        auto grid = std::make_unique<MRVSKILLGRID>();
        grid->start_x = out.startColumn;
        grid->start_y = out.startRow;
        for (const auto& [owner, entry] : unitSkills)
        {
            if (owner != unitName)
                continue;
            auto it = out.skills.find(entry.first);
            if (it == out.skills.end())
            {
                r.Fail("unknown skill: " + entry.first);
                continue;
            }
            MRVSKILLGRIDCELL cell;
            cell.skill = &it->second->skill;
            cell.x = it->second->column;
            cell.y = it->second->row;
            cell.cost = entry.second;
            grid->cells.Add(cell);
        }
        // The unit is given the raw pointer before the owner is moved into the map; moving the
        // owner leaves the grid at the same address.
        unit->SetSkillGrid(grid.get());
        unit->LoadIcon();
        out.grids[unitName] = std::move(grid);
    }
    for (const auto& [leader, member] : members)
    {
        auto it = out.units.find(member);
        if (it == out.units.end())
            r.Fail("unknown member: " + member);
        else
            out.units[leader]->partyMembers.Add(it->second->id);
    }
    // Done last, after the parties are filled, so a gone unit can still be listed as a member: its
    // leader keeps an id whose unit has been unregistered.
    for (const std::string& name : gone)
        out.units[name]->Unregister();
    error = r.error;
    return error.empty();
}

} // namespace

bool LoadGuiUnits(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    // A file that can't be opened leaves an earlier set as it was. Once the file is open, the
    // earlier set is dropped, so a file with errors leaves no units at all.
    if (!file)
    {
        error = "cannot open '" + path + "'";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    s_standIns = std::make_unique<StandIns>();
    if (!ReadUnitsFile(text.str(), *s_standIns, error))
    {
        s_standIns.reset();
        return false;
    }
    return true;
}

void UnloadGuiUnits()
{
    s_standIns.reset();
}

// Turns a script word into a message argument: "@NAME" is the address of an object, "&@NAME" the
// address of its id and "&ref:NAME" the address of a record's id copy. On false, out is left
// alone.
bool GuiUnitsValue(const std::string& word, intptr_t& out)
{
    if (!s_standIns)
        return false;
    StandIns& s = *s_standIns;
    const bool address = word.rfind("&@", 0) == 0;
    if (word.rfind("&ref:", 0) == 0)
    {
        auto it = s.refs.find(word.substr(5));
        if (it == s.refs.end())
            return false;
        // Points at the id copy in the map, not at the id inside the record, so it can still be
        // read after a widget has freed the record.
        out = reinterpret_cast<intptr_t>(&it->second.second);
        return true;
    }
    if (!address && word.rfind('@', 0) != 0)
        return false;
    const std::string name = word.substr(address ? 2 : 1);
    // One name is tried as a unit, then an item, an effect and a skill, and the first match is
    // taken. Skills have no id form here, so "&@NAME" of a skill fails.
    if (auto u = s.units.find(name); u != s.units.end())
        out = address ? reinterpret_cast<intptr_t>(&u->second->id) : reinterpret_cast<intptr_t>(u->second.get());
    else if (auto i = s.items.find(name); i != s.items.end())
        out = address ? reinterpret_cast<intptr_t>(&i->second->uid) : reinterpret_cast<intptr_t>(i->second.get());
    else if (auto e = s.effectObjects.find(name); e != s.effectObjects.end())
        out = address ? reinterpret_cast<intptr_t>(&e->second->id) : reinterpret_cast<intptr_t>(e->second.get());
    else if (auto k = s.skills.find(name); k != s.skills.end() && !address)
        out = reinterpret_cast<intptr_t>(&k->second->skill);
    else
        return false;
    return true;
}

// The name of a stand-in object by address or id ("unit:NAME" ...), or "0".
std::string GuiUnitsName(uintptr_t pointer, const ZPUID* id)
{
    if (!s_standIns)
        return "0";
    // Callers look up by one key at a time: address 0 with an id, or an address with a null id. No
    // live object sits at address 0, so the unused key can't match. Just units are compared by id.
    for (const auto& [name, u] : s_standIns->units)
        if (reinterpret_cast<uintptr_t>(u.get()) == pointer || (id && u->id == *id))
            return "unit:" + name;
    for (const auto& [name, k] : s_standIns->skills)
        if (reinterpret_cast<uintptr_t>(&k->skill) == pointer)
            return "skill:" + name;
    // This compares the effect itself, not the effect object that "@NAME" gives out.
    for (const auto& [name, e] : s_standIns->effects)
        if (reinterpret_cast<uintptr_t>(e.get()) == pointer)
            return "effect:" + name;
    return "0";
}

// False has two meanings, told apart by error: left untouched, the line is not one of these
// commands; set, the command is known but bad.
bool GuiUnitsLine(const std::vector<std::string>& words, std::string& error)
{
    if (words.empty())
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (words[0] == "core")
    {
        if (!core)
            return error = "no game core", false;
        if (words.size() == 4 && words[1] == "answer")
            TraceOf(*core).SetScreenAnswer(words[2].c_str(), std::atoi(words[3].c_str()));
        else if (words.size() == 3 && words[1] == "mode")
            core->gameMode = std::atoi(words[2].c_str());
        else if (words.size() == 3 && words[1] == "human")
            core->sideHuman = words[2] != "0";
        else if (words.size() == 3 && words[1] == "active" && s_standIns && s_standIns->units.count(words[2]))
        {
            // The player's selection on the world map, which the screens ask
            // for as the active unit.
            core->activeUnit = s_standIns->units[words[2]]->id;
            // The selection is held in two places, the core and its world scene, and both are set
            // to the same id.
            core->worldScene.SetActiveUnitId(core->activeUnit);
        }
        else
            return error = "core answer SCREEN N | mode N | active NAME | human 0|1", false;
        return true;
    }
    if (words[0] == "ref")
    {
        if (!s_standIns || words.size() < 3)
            return error = "ref NAME kind=K [target=NAME] [skill=NAME] [owner=NAME] [dim=N]", false;
        int32_t kind = 0;
        uint32_t dim = 0;
        ZPUID target, owner;
        const MRVSKILL* skill = nullptr;
        for (size_t i = 2; i < words.size(); ++i)
        {
            const size_t eq = words[i].find('=');
            // For a word without '=', eq is npos, so the key is the whole word and the value is
            // empty.
            const std::string key = words[i].substr(0, eq), value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
            intptr_t v = 0;
            if (key == "kind")
                kind = std::atoi(value.c_str());
            else if (key == "dim")
                dim = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
            else if (key == "target" && GuiUnitsValue("&@" + value, v))
                target = *reinterpret_cast<const ZPUID*>(v);
            else if (key == "owner" && GuiUnitsValue("&@" + value, v))
                owner = *reinterpret_cast<const ZPUID*>(v);
            else if (key == "skill" && GuiUnitsValue("@" + value, v))
                skill = reinterpret_cast<const MRVSKILL*>(v);
            else
                return error = "bad ref field: " + words[i], false;
        }
        auto& slot = s_standIns->refs[words[1]];
        // Reusing a name frees its old record first, unless a widget already took and freed it, by
        // the same id test as in the destructor. A bad field returns before this, so the old
        // record then stays.
        if (slot.first && slot.second.GetObject() == slot.first)
            IconReference::Free(slot.first);
        IconReference* record = IconReference::Create(kind, target, skill, owner, dim);
        slot = {record, record->id};
        return true;
    }
    return false;
}

void GuiUnitsPrintCore()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Prints the calls recorded since the last time, in order; the list is cleared at the end, so
    // no call is printed twice.
    for (uint32_t i = 0; i < TraceOf(*core).GetInterfaceCalls().GetCount(); ++i)
    {
        const InterfaceCallRecord& c = TraceOf(*core).GetInterfaceCalls()[i];
        if (c.call == "show")
            std::printf("core show %s\n", c.screen.GetText());
        else if (c.call == "close-all")
            std::printf("core close-all\n");
        else if (c.call == "mode")
            std::printf("core mode %d\n", c.mode);
        else if (c.call == "item-info")
            std::printf("core item-info\n");
        else
        {
            std::printf("core msg %s %s", c.screen.GetText(), c.format.GetText());
            for (uint32_t v = 0; v < c.values.GetCount(); ++v)
            {
                const InterfaceValue& value = c.values[v];
                if (value.type == 's')
                    std::printf(" \"%s\"", value.text.GetText());
                else if (value.type == 'n')
                    std::printf(" %s", GuiUnitsName(0, &value.id).c_str());
                else if (value.type == 'p')
                    std::printf(" %s", GuiUnitsName(value.number, nullptr).c_str());
                else
                    std::printf(" %llu", (unsigned long long)value.number);
            }
            std::printf("\n");
        }
    }
    TraceOf(*core).ClearInterfaceCalls();
}
