// zptool profiles and effects: the effect profiles of a program folder as the
// game reads them, their load log and their description texts.
#include "zptool.h"
#include "zptool_unit_script.h"
#include "game/zptool_game_data.h"
#include "zptool_units_data.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_text_params.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// "effects apply": a unit script that puts the effect on a unit of the
// profile and ticks it, showing the unit after every step.
int ApplyEffect(const ZpToolArgs& args)
{
    std::vector<std::string> rest;
    std::string effect, to, caster, hp;
    bool arena = false;
    int32_t ticks = 3;
    // Starts at 1 because args[0] is the word "apply" that EffectsCommand has already matched.
    // Options this loop doesn't know are collected in rest and parsed afterwards by
    // ParseUnitsOptions.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--arena")
            arena = true;
        else if ((arg == "--to" || arg == "--caster" || arg == "--ticks" || arg == "--hp") && i + 1 < args.size())
        {
            // Moves past the value so that the next round starts at the next option. The condition
            // above has made sure that a value follows; an option left without one at the end goes
            // to rest instead.
            const std::string& value = args[++i];
            if (arg == "--to")
                to = value;
            else if (arg == "--caster")
                caster = value;
            else if (arg == "--hp")
            {
                // Used for the range check alone, 0 to INT32_MAX. The script line below gets the
                // text as it was typed.
                int32_t n = 0;
                if (!ToolParseInt(value, 0, INT32_MAX, n))
                    return ToolFail("bad hit points '%s'", value.c_str());
                hp = value;
            }
            else if (!ToolParseInt(value, 0, 100, ticks))
                return ToolFail("bad tick count '%s'", value.c_str());
        }
        else if (arg.compare(0, 2, "--") != 0 && effect.empty())
            effect = arg;
        else
            rest.push_back(arg);
    }
    UnitsOptions options;
    // The effect and --to are both required, and a second bare word is refused, because it reaches
    // rest and comes back in options.words.
    if (effect.empty() || to.empty() || !ParseUnitsOptions(rest, 0, options) || !options.words.empty())
        return ToolUsage("effects");
    // The script calls the target t and the caster c. For "apply E --to P --caster Q" it reads:
    // gamemode, new t P, new c Q, active c, hex c 1, hex t 2, leader t, show t, effect t E c, show
    // t, then the ticks. Without a caster t is the active unit itself and the effect line ends
    // after the effect's name.
    std::string script =
        "gamemode " + std::to_string(arena ? MRV_GAME_MODE_ARENA : MRV_GAME_MODE_WORLD_MAP) + "\nnew t " + to + "\n";
    if (!caster.empty())
        script += "new c " + caster + "\nactive c\nhex c 1\n";
    else
        script += "active t\n";
    // The target stands on hex 2 in both modes, clear of the caster's hex 1, but is made leader
    // only on the world map.
    script += arena ? "hex t 2\n" : "hex t 2\nleader t\n";
    if (!hp.empty())
        script += "hp t " + hp + "\n";
    // The first show gives the values before the effect, so that the second one can be compared
    // with it.
    script += "show t\neffect t " + effect + (caster.empty() ? "" : " c") + "\nshow t\n";
    // Each round shows the unit twice: after tick and after endturn in the arena, after sideend
    // and after sidestart on the world map. The default of 3 ticks thus gives 6 more shows after
    // the first two; 0 ticks is allowed and stops at those two.
    for (int32_t i = 0; i < ticks; ++i)
        script += arena ? "tick t\nshow t\nendturn t\nshow t\n" : "sideend t\nshow t\nsidestart t\nshow t\n";
    return RunUnitScript(script, options);
}

std::string JoinList(const CDynamicArray<CString>& list)
{
    // Puts a comma before each entry but the first, so two entries a and b give "a,b" and an empty
    // list gives an empty string.
    std::string out;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out += (i ? "," : "") + std::string(list[i].GetText());
    return out;
}


void Show(const MRVEFFECT& p)
{
    // Prints one line per field in a fixed order. A field added to the effect profile stays out of
    // "profiles show" until it gets a line here, with the helper that fits its type.
    ProfileText("name", p.name);
    ProfileText("nameText", p.nameText);
    ProfileText("descText", p.descText);
    ProfileText("bubbleText", p.bubbleText);
    ProfileText("fx_unit", p.fx_unit);
    ProfileText("fx_start", p.fx_start);
    ProfileText("fx_teleport", p.fx_teleport);
    ProfileText("denyuseid", p.denyuseid);
    // A texture has no value to print, so the line only tells whether one is set; the icon line
    // after it gives the text field.
    ProfileFlag("iconTexture", !p.iconTexture.IsNull());
    ProfileText("icon", p.icon);
    ProfileInt("durationUnit", p.durationUnit);
    ProfileInt("durationValue", p.durationValue);
    ProfileFlag("buff", p.buff);
    ProfileFlag("debuff", p.debuff);
    ProfileFlag("racebonus", p.racebonus);
    ProfileFlag("dontdispell", p.dontdispell);
    ProfileFlag("stackable", p.stackable);
    ProfileFlag("remove_immediately", p.remove_immediately);
    ProfileInt("element", p.element);
    PrintProfileStats(p.stats);
    ProfileFlag("morphed", p.morphed);
    ProfileText("followUpEffect", p.followUpEffect);
    ProfileFlag("stop", p.stop);
    ProfileInt("regen", p.regen);
    ProfileInt("regen_pow", p.regen_pow);
    ProfileInt("damage", p.damage);
    ProfileInt("damage_per", p.damage_per);
    ProfileInt("attack_pow", p.attack_pow);
    ProfileInt("curse", p.curse);
    ProfileInt("curse_pow", p.curse_pow);
    ProfileInt("heal", p.heal);
    ProfileInt("resurrect", p.resurrect);
    ProfileInt("exp", p.exp);
    ProfileInt("openfog", p.openfog);
    std::printf("morphProfiles %s\n", JoinList(p.morphProfiles).c_str());
    ProfileFlag("teleport", p.teleport);
    ProfileFlag("teleport_target", p.teleport_target);
    ProfileText("summon", p.summon);
    ProfileInt("resource_gold", p.resource_gold);
    ProfileInt("resource_stone", p.resource_stone);
    ProfileFlag("getskills", p.getskills);
    ProfileFlag("battleout", p.battleout);
    ProfileInt("c_cover", p.c_cover);
    ProfileInt("c_mov", p.c_mov);
    ProfileInt("c_movwm", p.c_movwm);
    ProfileInt("c_ini", p.c_ini);
    ProfileInt("c_up", p.c_up);
    ProfileInt("c_ap", p.c_ap);
    ProfileInt("towndef", p.towndef);
    ProfileInt("def_per", p.def_per);
    ProfileInt("dmg_per", p.dmg_per);
    ProfileInt("crit_per", p.crit_per);
    ProfileInt("flee_per", p.flee_per);
    ProfileInt("hp_per", p.hp_per);
    ProfileInt("ini_per", p.ini_per);
    ProfileFlag("shadowstep", p.shadowstep);
    ProfileInt("heal_per", p.heal_per);
    ProfileFlag("end_out_battle", p.end_out_battle);
    ProfileFlag("ignore_def", p.ignore_def);
    ProfileFlag("ignore_res", p.ignore_res);
    ProfileFlag("ignore_n_def", p.ignore_n_def);
    ProfileFlag("ignore_n_res", p.ignore_n_res);
    ProfileFlag("paralize", p.paralize);
    ProfileInt("dispell", p.dispell);
    ProfileInt("dispel_buffs", p.dispel_buffs);
    ProfileInt("dispel_debuffs", p.dispel_debuffs);
    ProfileFlag("push", p.push);
    ProfileText("push_collide", p.push_collide);
    ProfileText("resurrect_mode", p.resurrect_mode);
    ProfileFlag("banish", p.banish);
    // The skill is a pointer, shown only as set or not set.
    ProfileFlag("skill", p.skill != nullptr);
    ProfileText("add_skill", p.add_skill);
    ProfileInt("add_skill_uses", p.add_skill_uses);
    ProfileFlag("suicide", p.suicide);
    ProfileFlag("doppel", p.doppel);
    ProfileFlag("steal", p.steal);
    ProfileFlag("duel", p.duel);
    ProfileFlag("for_single_unit", p.for_single_unit);
    ProfileInt("autosummon", p.autosummon);
    ProfileInt("autosummonrange", p.autosummonrange);
    ProfileInt("autosummonover", p.autosummonover);
    std::printf("resourceItems %s\n", JoinList(p.resourceItems).c_str());
    ProfileInt("category", p.category);
    ProfileInt("kind", p.kind);
    ProfileFlag("periodic", p.periodic);
    ProfileFlag("changesStats", p.changesStats);
}

// The warning and error lines the check shows for one file; the rest of the
// file's are counted in one line after all the others.
constexpr uint32_t kCheckLinesPerFile = 100;

// The file a warning or error line is about: "*** ERROR (FILE): ...",
// "FILE(LINE) : ..." or "FILE : ...", where FILE looks like a path; empty
// for a line that names none.
std::string FileOfLine(const std::string& line)
{
    // Check passes warning lines here as well as error lines, and both are cut by the length of
    // the error prefix. The two prefixes must therefore stay equally long, or the file name of a
    // warning would be cut at the wrong place.
    std::string text = line.substr(std::strlen(LOG_PREFIX_ERROR));
    const std::string loader = "*** ERROR (";
    if (text.rfind(loader, 0) == 0)
    {
        // "*** ERROR (a/b.txt): bad" gives "a/b.txt". This form is taken as it stands, without the
        // path test used below; a line that lacks the closing "):" counts as naming no file.
        const size_t end = text.find("):", loader.size());
        return end == std::string::npos ? "" : text.substr(loader.size(), end - loader.size());
    }
    const size_t colon = text.find(" : ");
    if (colon == std::string::npos)
        return "";
    std::string file = text.substr(0, colon);
    const size_t open = file.rfind('(');
    // Drops a line number so that all lines of a file share one count: "units/a.txt(12)" becomes
    // "units/a.txt". Only digits may stand between the last "(" and the final ")", so a name like
    // "a(b)" keeps its brackets.
    if (!file.empty() && file.back() == ')' && open != std::string::npos &&
        file.find_first_not_of("0123456789", open + 1) == file.size() - 1)
        file.erase(open);
    // Ordinary messages can contain " : " too. The text before it must hold a dot or a slash to
    // pass as a file, and a quote rules it out, as in "profile 'a.b' : bad", where the dot belongs
    // to a quoted name.
    const bool pathLike = file.find_first_of("./\\") != std::string::npos && file.find('\'') == std::string::npos;
    return pathLike ? file : "";
}

// Reads the log lines the session gathered while loading, so it has to run after LoadGameData. It
// prints the lines, then the counts of those left out, then the totals, and returns the exit code.
int Check(UnitsData& session, gmMRVEffectManager& effects, bool strict)
{
    uint32_t warnings = 0;
    uint32_t errors = 0;
    uint32_t broken = 0;
    // Per file, in the order of their first line: how many of its lines were
    // shown and how many left out.
    std::vector<std::string> files;
    // The pair holds lines shown first and lines left out second. The map sorts by file name,
    // which is why the vector beside it keeps the order of appearance.
    std::map<std::string, std::pair<uint32_t, uint32_t>> shown;
    for (const std::string& line : session.Lines())
    {
        const bool warning = line.rfind(LOG_PREFIX_WARNING, 0) == 0;
        const bool error = line.rfind(LOG_PREFIX_ERROR, 0) == 0;
        // Counted before the limit is applied, so the totals at the end include lines that are not
        // printed.
        warnings += warning;
        errors += error;
        // The parser's own line that it left lines out always shows.
        const bool cut = line.find(PARSER_MESSAGES_CUT) != std::string::npos;
        broken += cut;
        // Lines that are neither a warning nor an error skip the limit and always print. Warnings
        // and errors without a file share the empty name, and so share one limit of 100.
        if ((warning || error) && !cut)
        {
            const std::string file = FileOfLine(line);
            // Adds the file with zero counts if it is new and leaves the counts of a known file as
            // they are; added tells the two cases apart.
            auto [at, added] = shown.try_emplace(file, 0, 0);
            if (added)
                files.push_back(file);
            // With 130 lines for one file, the first 100 print and raise the first count, and the
            // other 30 only raise the second.
            if (at->second.first == kCheckLinesPerFile)
            {
                at->second.second += 1;
                continue;
            }
            at->second.first += 1;
        }
        std::printf("%s\n", line.c_str());
    }
    for (const std::string& file : files)
    {
        // Zero for a file with exactly 100 lines or fewer, which then gets no closing line and
        // doesn't count as broken.
        const uint32_t left = shown[file].second;
        if (!left)
            continue;
        broken += 1;
        if (file.empty())
            std::printf("... and %u more warnings and errors that name no file\n", left);
        else
            std::printf("... and %u more warnings and errors in %s\n", left, file.c_str());
    }
    std::printf("effects %u\n", effects.GetProfileCount());
    PrintGameDataCounts(session);
    std::printf("warnings %u\n", warnings);
    std::printf("errors %u\n", errors);
    std::printf("broken files %u\n", broken);
    // An error, or a file too broken to list all its problems, fails any
    // check; a warning only a strict one.
    return errors || broken || (strict && warnings) ? 1 : 0;
}

int ProfilesCommand(const ZpToolArgs& args)
{
    // The three valid forms are worked out first and anything else ends in the usage text, so a
    // mistyped command costs no loading of game data.
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.empty())
        return ToolUsage("profiles");
    const std::string& what = options.words[0];
    const std::string kind = options.words.size() > 1 ? options.words[1] : "";
    bool known = kind == "effects" || IsGameDataKind(kind);
    bool list = what == "list" && options.words.size() == 2 && known;
    // These kinds can be shown whole, so "show" takes them with or without a name; every other
    // kind needs the name as a third word.
    bool table = kind == "voiceover" || kind == "geis" || kind == "ships";
    bool show = what == "show" && known && (options.words.size() == 3 || (table && options.words.size() == 2));
    bool check = what == "check" && options.words.size() == 1;
    if (!list && !show && !check)
        return ToolUsage("profiles");
    UnitsData session;
    if (!session.Open(options) || !session.OpenGraphics())
        return 1;
    session.LoadGameData();
    // Taken only after LoadGameData, because the global pointer is followed here without a test
    // for null.
    gmMRVEffectManager& effects = *g_effectManager;
    if (check)
        return Check(session, effects, options.strict);
    // Kinds other than effects are handled by the shared game data functions. An empty name stands
    // for a whole table shown without one.
    if (kind != "effects")
        return list ? ListGameData(session, kind) : ShowGameData(session, kind, options.words.size() > 2 ? options.words[2] : "");
    if (list)
    {
        for (uint32_t i = 0; i < effects.GetProfileCount(); ++i)
            std::printf("%u %s\n", i, effects.GetProfile(i)->name.GetText());
        std::printf("count %u\n", effects.GetProfileCount());
        return 0;
    }
    // A show of effects always has three words here, since effects is not one of the table kinds,
    // so words[2] exists.
    const MRVEFFECT* profile = effects.FindProfile(options.words[2].c_str());
    if (!profile)
        return ToolFail("no effect profile '%s'", options.words[2].c_str());
    Show(*profile);
    return 0;
}

int Describe(const UnitsOptions& options)
{
    UnitsData session;
    if (!session.Open(options) || !session.OpenGraphics())
        return 1;
    // With a unit the whole game data loads, so that its damage scales the
    // power values and the unit and item names resolve.
    if (options.hasUnit)
    {
        session.LoadGameData();
        // The core gets bare pointers to databases the session hands out, so they are good only as
        // long as this session is.
        session.Core().unitDescDatabase = &session.UnitDescs();
        session.Core().itemDatabase = &session.Items();
    }
    // With a unit the effects came in with the rest of the game data and are reached through the
    // global; without one only the effects are loaded, which is enough for the plain text.
    gmMRVEffectManager& effects = options.hasUnit ? *g_effectManager : session.LoadEffects();
    const MRVEFFECT* profile = effects.FindProfile(options.words[1].c_str());
    if (!profile)
        return ToolFail("no effect profile '%s'", options.words[1].c_str());
    // Declared after the session, so it is destroyed before it, on the early returns too.
    std::unique_ptr<MRVUNIT> unit;
    if (options.hasUnit)
    {
        ZPUID made;
        if (!session.Core().CreateUnit(options.unit.c_str(), made, false, true, false))
            return ToolFail("no unit profile '%s'", options.unit.c_str());
        unit.reset(MRVUNIT::FromId(made));
        // The stats are worked out before the damage is printed and before the unit is handed to
        // the description values below.
        unit->UpdateStats();
        std::printf("unit %s dmg %d\n", options.unit.c_str(), unit->stats.GetDmg());
    }
    const CString& textTemplate = options.bubble ? profile->bubbleText : profile->descText;
    // Without --unit this passes a null unit, and the text is expanded from the profile alone.
    MRVEFFECT_DESC_PARAM values(profile, unit.get());
    CString text;
    ExpandTextTemplate(text, textTemplate, &values);
    std::printf("template %s\n", ProfileLine(textTemplate).c_str());
    std::printf("text %s\n", ProfileLine(text).c_str());
    return 0;
}

int EffectsCommand(const ZpToolArgs& args)
{
    // "apply" is sent off before the shared parsing because it has options of its own, such as
    // --to and --ticks, which ApplyEffect takes out first.
    UnitsOptions options;
    if (!args.empty() && args[0] == "apply")
        return ApplyEffect(args);
    if (!ParseUnitsOptions(args, 0, options) || options.words.empty())
        return ToolUsage("effects");
    if (options.words[0] == "describe" && options.words.size() == 2)
        return Describe(options);
    if (options.words[0] == "duration" && options.words.size() == 3)
    {
        int32_t value = 0;
        if (!ToolParseInt(options.words[1], INT32_MIN, INT32_MAX, value))
            return ToolFail("bad duration '%s'", options.words[1].c_str());
        // 0 marks a word that is neither days nor turns and leads to the usage text, which relies
        // on neither duration constant being 0.
        int32_t unit = options.words[2] == "days" ? MRV_DURATION_DAYS
                       : options.words[2] == "turns" ? MRV_DURATION_TURNS
                                                     : 0;
        if (!unit)
            return ToolUsage("effects");
        std::printf("duration %s left %s\n", FormatEffectDuration(value, unit).GetText(),
                    FormatEffectTimeLeft(value, unit).GetText());
        return 0;
    }
    return ToolUsage("effects");
}

} // namespace

namespace {
const char kProfileKinds[] = "KIND: effects skills grids items spells rewards mapobjects units schemes voices\n"
                             "      names patterns ships\n"
                             "all take [--program DIR] [--set NAME=VALUE]...";
// The 100 in this text is written by hand and has to follow kCheckLinesPerFile if that changes.
const char kCheckOptions[] = "fails on an error, with --strict on a warning too\n"
                             "shows at most 100 warnings and errors of a file, then a line counting the rest\n"
                             "takes [--program DIR] [--set NAME=VALUE]...";
const char kEffectsOptions[] = "all take [--program DIR] [--set NAME=VALUE]...";
// ProfilesCommand compares the verb words itself, so a new verb needs a branch there as well as a
// row here.
const ZpToolVerb kProfilesVerbs[] = {
    {"list", "KIND", "the profiles of a kind", nullptr, kProfileKinds},
    {"show", "KIND NAME | voiceover|geis|ships", "one profile, or a whole table", nullptr, kProfileKinds},
    {"check", "[--strict]", "every profile read and checked", nullptr, kCheckOptions},
};
const ZpToolVerb kEffectsVerbs[] = {
    {"describe", "NAME [--bubble] [--unit PROFILE]", "an effect's description (for a unit of PROFILE)", nullptr,
     kEffectsOptions},
    {"duration", "VALUE days|turns", "an effect duration's text", nullptr, kEffectsOptions},
    {"apply", "EFFECT --to PROFILE [--caster PROFILE] [--arena] [--ticks N] [--hp N]", "an effect applied to a unit",
     nullptr, kEffectsOptions},
};
} // namespace

// The group name is the same word the command passes to ToolUsage; the two have to change
// together.
ZPTOOL_GROUP("profiles", "the game data's profile tables", kProfilesVerbs, ProfilesCommand);
ZPTOOL_GROUP("effects", "unit effects", kEffectsVerbs, EffectsCommand);
