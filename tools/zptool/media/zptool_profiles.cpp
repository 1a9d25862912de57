// zptool profiles and effects: the effect profiles of a program folder as the
// game reads them, their load log and their description texts.
#include "zptool.h"
#include "zptool_game_data.h"
#include "zptool_units_session.h"

#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_text_params.h"

#include <cstdio>
#include <string>

namespace {

// The option parts of these texts are parsed by ParseUnitsOptions; the words before them are
// checked in the command functions below.
constexpr const char* kProfilesUsage =
    "list KIND | show KIND NAME | check [--strict]   (KIND: effects skills grids items spells rewards mapobjects)"
    "   [--program DIR] [--set NAME=VALUE]...";
constexpr const char* kEffectsUsage =
    "describe NAME [--bubble] | duration VALUE days|turns   [--program DIR] [--set NAME=VALUE]...";

// Line feeds as "\n", so one text stays on one line.
std::string OneLine(const CString& text)
{
    // Carriage returns are dropped and a line feed becomes a backslash and an n, so a text of two
    // lines with CR LF between them prints as one line with a single \n mark.
    std::string out;
    for (const char* c = text.GetText(); *c; ++c)
        if (*c == '\n')
            out += "\\n";
        else if (*c != '\r')
            out += *c;
    return out;
}

std::string JoinList(const CDynamicArray<CString>& list)
{
    std::string out;
    // The comma goes before every item but the first. An empty list gives an empty string, so its
    // line still shows the field name.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out += (i ? "," : "") + std::string(list[i].GetText());
    return out;
}

// These three print one "field value" line each. An empty text still prints its line, which keeps
// the set of lines the same for every profile.
void Text(const char* field, const CString& value) { std::printf("%s %s\n", field, OneLine(value).c_str()); }
void Int(const char* field, int32_t value) { std::printf("%s %d\n", field, value); }
void Flag(const char* field, bool value) { std::printf("%s %d\n", field, value ? 1 : 0); }

// Joins the entries that are not zero into one line, in the order stats, mods, flags, each by its
// index in the matching name table. A stat of 5, a mod of -2 and a set flag give "A=5,B=-2,C=1"
// with their table names; with nothing set the line is just "stats ".
void PrintStats(const MRVSTATS& stats)
{
    std::string out;
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (stats.stats[i])
            out += (out.empty() ? "" : ",") + std::string(StatNameTable[i].name.GetText()) + "=" +
                   std::to_string(stats.stats[i]);
    // Covers only the mods below the named count, the range this loop looks up in
    // StatModNameTable.
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (stats.mods[i])
            out += (out.empty() ? "" : ",") + std::string(StatModNameTable[i].name.GetText()) + "=" +
                   std::to_string(stats.mods[i]);
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (stats.flags[i])
            out += (out.empty() ? "" : ",") + std::string(StatFlagNameTable[i].name.GetText()) + "=1";
    std::printf("stats %s\n", out.c_str());
}

// Prints the fields in a fixed order, zeros and empty texts included, so the output of two
// profiles can be compared line by line. A field added to the profile appears only once it gets a
// line here.
void Show(const MRVEFFECT& p)
{
    Text("name", p.name);
    Text("nameText", p.nameText);
    Text("descText", p.descText);
    Text("bubbleText", p.bubbleText);
    Text("fx_unit", p.fx_unit);
    Text("fx_start", p.fx_start);
    Text("fx_teleport", p.fx_teleport);
    Text("denyuseid", p.denyuseid);
    // Shows only whether a texture is held; the icon line after it gives the text field.
    Flag("iconTexture", !p.iconTexture.IsNull());
    Text("icon", p.icon);
    Int("durationUnit", p.durationUnit);
    Int("durationValue", p.durationValue);
    Flag("buff", p.buff);
    Flag("debuff", p.debuff);
    Flag("racebonus", p.racebonus);
    Flag("dontdispell", p.dontdispell);
    Flag("stackable", p.stackable);
    Flag("remove_immediately", p.remove_immediately);
    Int("element", p.element);
    PrintStats(p.stats);
    Flag("morphed", p.morphed);
    Text("followUpEffect", p.followUpEffect);
    Flag("stop", p.stop);
    Int("regen", p.regen);
    Int("regen_pow", p.regen_pow);
    Int("damage", p.damage);
    Int("damage_per", p.damage_per);
    Int("attack_pow", p.attack_pow);
    Int("curse", p.curse);
    Int("curse_pow", p.curse_pow);
    Int("heal", p.heal);
    Int("resurrect", p.resurrect);
    Int("exp", p.exp);
    Int("openfog", p.openfog);
    // Lists bypass Text, which takes a single CString, and so their items are not passed through
    // OneLine.
    std::printf("morphProfiles %s\n", JoinList(p.morphProfiles).c_str());
    Flag("teleport", p.teleport);
    Flag("teleport_target", p.teleport_target);
    Text("summon", p.summon);
    Int("resource_gold", p.resource_gold);
    Int("resource_stone", p.resource_stone);
    Flag("getskills", p.getskills);
    Flag("battleout", p.battleout);
    Int("c_cover", p.c_cover);
    Int("c_mov", p.c_mov);
    Int("c_movwm", p.c_movwm);
    Int("c_ini", p.c_ini);
    Int("c_up", p.c_up);
    Int("c_ap", p.c_ap);
    Int("towndef", p.towndef);
    Int("def_per", p.def_per);
    Int("dmg_per", p.dmg_per);
    Int("crit_per", p.crit_per);
    Int("flee_per", p.flee_per);
    Int("hp_per", p.hp_per);
    Int("ini_per", p.ini_per);
    Flag("shadowstep", p.shadowstep);
    Int("heal_per", p.heal_per);
    Flag("end_out_battle", p.end_out_battle);
    Flag("ignore_def", p.ignore_def);
    Flag("ignore_res", p.ignore_res);
    Flag("ignore_n_def", p.ignore_n_def);
    Flag("ignore_n_res", p.ignore_n_res);
    Flag("paralize", p.paralize);
    Int("dispell", p.dispell);
    Int("dispel_buffs", p.dispel_buffs);
    Int("dispel_debuffs", p.dispel_debuffs);
    Flag("push", p.push);
    Text("push_collide", p.push_collide);
    Text("resurrect_mode", p.resurrect_mode);
    Flag("banish", p.banish);
    // Only the presence of the skill is printed, since a pointer value would differ between runs.
    Flag("skill", p.skill != nullptr);
    Text("add_skill", p.add_skill);
    Int("add_skill_uses", p.add_skill_uses);
    Flag("suicide", p.suicide);
    Flag("doppel", p.doppel);
    Flag("steal", p.steal);
    Flag("duel", p.duel);
    Flag("for_single_unit", p.for_single_unit);
    Int("autosummon", p.autosummon);
    Int("autosummonrange", p.autosummonrange);
    Int("autosummonover", p.autosummonover);
    std::printf("resourceItems %s\n", JoinList(p.resourceItems).c_str());
    Int("category", p.category);
    Int("kind", p.kind);
    Flag("periodic", p.periodic);
    Flag("changesStats", p.changesStats);
}

// Repeats the session's log lines and counts the marked ones, so the data has to be loaded before
// this is called. Problems change the exit code only when strict is set; otherwise they are just
// counted and the result is 0.
int Check(UnitsSession& session, gmMRVEffectManager& effects, bool strict)
{
    uint32_t warnings = 0;
    uint32_t errors = 0;
    for (const std::string& line : session.Lines())
    {
        std::printf("%s\n", line.c_str());
        // rfind with position 0 can match only at the start, so a mark in the middle of a line is
        // not counted. The bool adds 0 or 1.
        warnings += line.rfind("[WW] ", 0) == 0;
        errors += line.rfind("[EE] ", 0) == 0;
    }
    std::printf("effects %u\n", effects.GetProfileCount());
    PrintGameDataCounts(session);
    std::printf("warnings %u\n", warnings);
    std::printf("errors %u\n", errors);
    return strict && (warnings || errors) ? 1 : 0;
}

int ProfilesCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.empty())
        return ToolUsage("profiles");
    const std::string& what = options.words[0];
    const std::string kind = options.words.size() > 1 ? options.words[1] : "";
    // An unknown kind makes both list and show false, so it ends in the usage text before a
    // session is opened. The word counts are exact: "show effects" without a name is refused too.
    bool known = kind == "effects" || IsGameDataKind(kind);
    bool list = what == "list" && options.words.size() == 2 && known;
    bool show = what == "show" && options.words.size() == 3 && known;
    bool check = what == "check" && options.words.size() == 1;
    if (!list && !show && !check)
        return ToolUsage("profiles");
    UnitsSession session;
    // The graphics are opened only if the session itself opened; on either failure the command
    // ends with 1.
    if (!session.Open(options) || !session.OpenGraphics())
        return 1;
    // Loading comes first because everything below reads its results: Check goes through the log
    // lines, and the listings go through the profiles. The global manager is dereferenced without
    // a test, so it must be set by this point.
    session.LoadGameData();
    gmMRVEffectManager& effects = *g_effectManager;
    if (check)
        return Check(session, effects, options.strict);
    // Other kinds are handled by the game data helpers. From here on the kind is effects, and the
    // command is either list or show.
    if (kind != "effects")
        return list ? ListGameData(session, kind) : ShowGameData(session, kind, options.words[2]);
    if (list)
    {
        // The number printed is the index that GetProfile takes, so it follows the manager's order
        // and not the alphabet.
        for (uint32_t i = 0; i < effects.GetProfileCount(); ++i)
            std::printf("%u %s\n", i, effects.GetProfile(i)->name.GetText());
        std::printf("count %u\n", effects.GetProfileCount());
        return 0;
    }
    const MRVEFFECT* profile = effects.FindProfile(options.words[2].c_str());
    if (!profile)
        return ToolFail("no effect profile '%s'", options.words[2].c_str());
    Show(*profile);
    return 0;
}

// Needs only the effect profiles, so it calls LoadEffects where ProfilesCommand loads all the game
// data. The --bubble option picks which of the profile's two templates is expanded.
int Describe(const UnitsOptions& options)
{
    UnitsSession session;
    if (!session.Open(options) || !session.OpenGraphics())
        return 1;
    gmMRVEffectManager& effects = session.LoadEffects();
    const MRVEFFECT* profile = effects.FindProfile(options.words[1].c_str());
    if (!profile)
        return ToolFail("no effect profile '%s'", options.words[1].c_str());
    const CString& textTemplate = options.bubble ? profile->bubbleText : profile->descText;
    // The placeholders are filled from the profile, with null as the second source. The object is
    // passed by address and has to outlive the expansion below.
    MRVEFFECT_DESC_PARAM values(profile, nullptr);
    CString text;
    ExpandTextTemplate(text, textTemplate, &values);
    // Prints the template next to its expansion, so an unreplaced placeholder can be traced to its
    // source text.
    std::printf("template %s\n", OneLine(textTemplate).c_str());
    std::printf("text %s\n", OneLine(text).c_str());
    return 0;
}

int EffectsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.empty())
        return ToolUsage("effects");
    if (options.words[0] == "describe" && options.words.size() == 2)
        return Describe(options);
    if (options.words[0] == "duration" && options.words.size() == 3)
    {
        int32_t value = 0;
        // The full int32_t range is accepted, negative values included, so the formatting of
        // unusual durations can be tried as well.
        if (!ToolParseInt(options.words[1], INT32_MIN, INT32_MAX, value))
            return ToolFail("bad duration '%s'", options.words[1].c_str());
        // 0 marks a word that is neither days nor turns, which works only as long as both duration
        // constants differ from 0.
        int32_t unit = options.words[2] == "days" ? MRV_DURATION_DAYS
                       : options.words[2] == "turns" ? MRV_DURATION_TURNS
                                                     : 0;
        if (!unit)
            return ToolUsage("effects");
        // The strings returned by both format calls are temporaries that live until the end of
        // this statement, so their text pointers stay valid for the printf.
        std::printf("duration %s left %s\n", FormatEffectDuration(value, unit).GetText(),
                    FormatEffectTimeLeft(value, unit).GetText());
        return 0;
    }
    return ToolUsage("effects");
}

} // namespace

// The command functions pass these same names to ToolUsage, so renaming a command means changing
// both places.
ZPTOOL_COMMAND("profiles", kProfilesUsage, ProfilesCommand);
ZPTOOL_COMMAND("effects", kEffectsUsage, EffectsCommand);
