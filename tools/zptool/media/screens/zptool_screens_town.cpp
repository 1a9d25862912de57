// "zptool screens price" and the town verbs of "zptool screens run": the
// gold the town screens ask, a town opened in its town view by name, and a
// building selected and built there by name.
#include "zptool_screens_town.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/screens/gmMRVTownScreens.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The option values of "--name V" pairs; flags given alone. False for an
// unknown word, a repeated option or a value that does not parse.
struct PriceOptions
{
    // Indexed by the option's place in the names list of the call. An option not given keeps 0,
    // and given tells that apart from an explicit 0. A names list may hold at most eight entries.
    int32_t values[8] = {};
    bool given[8] = {};
    bool veteran = false;
};

// Walks the words after the command and the price kind, filling values and given by position in
// names. The callers then check which options their kind requires.
bool ParsePriceOptions(const ZpToolArgs& args, const std::vector<const char*>& names, PriceOptions& out)
{
    for (size_t i = 2; i < args.size(); ++i)
    {
        // The flag is taken for every kind, and may be repeated; heal and resurrect refuse it
        // afterwards.
        if (args[i] == "--veteran")
        {
            out.veteran = true;
            continue;
        }
        // names.size() stands for no match.
        size_t which = names.size();
        for (size_t n = 0; n < names.size(); ++n)
            if (args[i] == names[n])
                which = n;
        // The order of the tests matters: an unknown word must be caught before which is used as
        // an index, and the end of the words before the next one is read.
        if (which == names.size() || out.given[which] || i + 1 >= args.size() ||
            !ToolParseInt(args[i + 1], -1000000000, 1000000000, out.values[which]))
            return false;
        out.given[which] = true;
        // Steps over the value just read: after "--gold 500" the loop goes on behind 500.
        ++i;
    }
    return true;
}

} // namespace

// Each kind parses its own options, passes them to the matching price function and prints the
// result. The indices into values and given follow the order of the names in that kind's list.
int ScreensTownPriceCommand(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("screens");
    const std::string& kind = args[1];
    PriceOptions o;
    if (kind == "heal")
    {
        // --missing, --gold, --heal-cost (1), --discount (a leader when given)
        if (!ParsePriceOptions(args, {"--missing", "--gold", "--heal-cost", "--discount"}, o) || !o.given[0] ||
            !o.given[1] || o.veteran)
            return ToolUsage("screens");
        // The last argument says whether --discount was given at all, so "--discount 0" differs
        // from leaving it out: it stands for a leader with no discount. The cost setting is used
        // when --heal-cost is absent.
        const TownHealOffer offer =
            TownHealPrice(o.values[0], o.values[1], o.given[2] ? o.values[2] : ScreenSettings::HealCost, o.values[3], o.given[3]);
        std::printf("heal %u cost %u\n", offer.amount, offer.cost);
        return 0;
    }
    if (kind == "resurrect")
    {
        // Level and leadership cost are both required, and a level below 1 is refused before the
        // price is worked out.
        if (!ParsePriceOptions(args, {"--level", "--leadership-cost", "--discount"}, o) || !o.given[0] ||
            !o.given[1] || o.veteran || o.values[0] < 1)
            return ToolUsage("screens");
        std::printf("cost %lld\n", static_cast<long long>(TownResurrectPrice(o.values[0], o.values[1], o.values[2],
                                                                              o.given[2], ScreenSettings::ResurrectBaseCost,
                                                                              ScreenSettings::ResurrectCostFactor,
                                                                              ScreenSettings::ResurrectLeadershipFactor)));
        return 0;
    }
    if (kind == "hire")
    {
        // The level may be left out for an ordinary unit and then counts as 1, but --veteran
        // requires it to be given.
        if (!ParsePriceOptions(args, {"--cost", "--level", "--discount"}, o) || !o.given[0] ||
            (o.veteran && !o.given[1]))
            return ToolUsage("screens");
        std::printf("cost %lld\n", static_cast<long long>(TownHirePrice(o.values[0], o.given[1] ? o.values[1] : 1,
                                                                         o.veteran, o.values[2], o.given[2])));
        return 0;
    }
    return ToolUsage("screens");
}

// Answers an empty text when the verb ran and the error text otherwise. levelcap and townview are
// handled before the check on the number of words; town and build share that check and look their
// target up by name, ignoring case.
std::string TownScreensVerb(GMMRVCORE& core, const std::vector<std::string>& w)
{
    if (w[0] == "levelcap")
    {
        int32_t cap = 0;
        ZPHexmap* map = core.worldScene.GetHexmap();
        if (!map || !ToolParseInt(w[1], -1, 1000, cap))
            return "levelcap N: no world map or a bad limit";
        map->buildingsLevelCap = cap;
        return "";
    }
    if (w[0] == "townview")
    {
        auto* view = dynamic_cast<GMMRV_TOWN_VIEW_INTERFACE*>(core.Screens().GetInterfaceByName("TownViewInterface"));
        if (!view)
            return "no town view";
        // Counts the sign slots that hold a window, printed against the size of the array, so 3/5
        // means two empty slots.
        uint32_t signs = 0;
        for (const ZPUID& sign : view->signWindows)
            signs += sign.IsNull() ? 0u : 1u;
        std::printf("townview tree %d scene \"%s\" loads %u signs %u/%u unhiding %d hiding %d\n", int(view->openTree),
                    view->loadedSceneOwner.GetText(), view->sceneLoads, signs, view->signWindows.GetCount(),
                    view->unhidingGroup.IsNull() ? 0 : 1, view->hidingGroup.IsNull() ? 0 : 1);
        return "";
    }
    // The verbs from here on take one name; town may have a unit's name as a third word.
    if (w.size() != 2 && !(w[0] == "town" && w.size() == 3))
        return "usage: " + w[0] + " NAME";
    if (w[0] == "town")
    {
        for (const ZPUID& id : core.worldScene.Towns)
        {
            // Either the unique name or the shown name matches. When several towns share a name,
            // the first in the world's list is opened.
            MRVTOWN* town = MRVTOWN::FromId(id);
            if (!town || (strcasecmp(town->uniqueName.GetText(), w[1].c_str()) != 0 &&
                          strcasecmp(town->name.GetText(), w[1].c_str()) != 0))
                continue;
            // Without a unit the town is opened with its leader left as it is.
            if (w.size() == 3)
            {
                // The unit enters the town as its leader, as on the map.
                MRVUNIT* unit = MRVUNIT::FindByUnitId(w[2].c_str());
                // The town's present leader steps out for it.
                if (MRVUNIT* present = town->GetLeader(); present && present != unit)
                    town->ReleaseLeader(present, false);
                if (!unit || !core.OpenTown(unit->id, town, false))
                    return "the unit " + w[2] + " cannot lead " + w[1];
            }
            core.SetOpenTownId(town->id);
            core.CloseAllInterfaces(nullptr);
            core.SetGameMode(MRV_GAME_MODE_TOWN_VIEW);
            return "";
        }
        return "no town " + w[1];
    }
    // Building needs the view already open on a town, so a town line has to come before it in a
    // script.
    auto* view = dynamic_cast<GMMRV_TOWN_VIEW_INTERFACE*>(core.Screens().GetInterfaceByName("TownViewInterface"));
    MRVTOWN* town = view && view->isOpen ? view->Town() : nullptr;
    if (!town)
        return "the town view is not open";
    // Trees are searched in order, and the first building with the name wins if two trees have one
    // alike.
    for (uint32_t tree = 0; tree < town->buildTrees.GetCount(); ++tree)
        for (const TownBuilding& building : town->buildTrees[tree].buildings)
        {
            if (strcasecmp(building.name.GetText(), w[1].c_str()) != 0)
                continue;
            // The page is turned when the building sits in another tree than the one shown, so
            // that the selection is made on its own page.
            if (view->openTree != int32_t(tree))
                view->OpenBuildTreePage(int32_t(tree));
            view->SelectBuilding(building.guiId);
            // building refers to the town's own entry, so its flag can be read again after the
            // attempt. A building that stood already prints "refused", as does one that was not
            // built. Either way the verb counts as run, and the printed line carries the outcome.
            const bool wasBuilt = building.built;
            view->BuildSelected();
            std::printf("build %s %s\n", w[1].c_str(), !wasBuilt && building.built ? "done" : "refused");
            return "";
        }
    return "no building " + w[1];
}
