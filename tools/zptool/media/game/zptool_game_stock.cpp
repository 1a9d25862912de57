// "zptool game": the game-script verbs of the map objects that give, pay,
// sell and hire: shop stock and types, mercenary offers, upgrade factors,
// steps onto piles and heaps, loot marks, use tests and states, and the
// sides' resources; the core requests they cause are printed.
#include "zptool.h"
#include "zptool_game_verbs.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcCore.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints one recorded interface call. The three early returns cover calls that carry only a screen
// name; "msg" alone goes on to print a format and typed values.
void PrintCall(const InterfaceCallRecord& c)
{
    if (c.call == "show")
        return (void)std::printf("core ShowInterface %s\n", c.screen.GetText());
    if (c.call == "close-all")
        return (void)std::printf("core CloseAllInterfaces%s%s\n", c.screen.IsEmpty() ? "" : " ", c.screen.GetText());
    if (c.call != "msg")
        return (void)std::printf("core %s %s\n", c.call.GetText(), c.screen.GetText());
    std::printf("core SendInterfaceMessage %s %s", c.screen.GetText(), c.format.GetText());
    // The type letter picks which member of the value is read: real for 'f', text for 's', number
    // for the others. 'b' prints number as a word, and any other letter prints it as an unsigned
    // whole number.
    for (const InterfaceValue& v : c.values)
    {
        if (v.type == 'f')
            std::printf(" %.6f", v.real);
        else if (v.type == 's')
            std::printf(" \"%s\"", v.text.GetText());
        else if (v.type == 'b')
            std::printf(" %s", v.number ? "true" : "false");
        else
            std::printf(" %llu", static_cast<unsigned long long>(v.number));
    }
    std::printf("\n");
}

// Prints one core request as it is made. A summon gets a labelled line of its own, and the others
// show the operation followed by its arguments.
void PrintRecord(const CoreRecord& r)
{
    if (r.operation == "SummonUnit")
    {
        // The arguments are split at white space, so "wolf red 12" gives the profile "wolf", the
        // side "red" and hex 12. A missing word leaves its text empty.
        std::istringstream in(r.args);
        std::string profile, side, hex;
        in >> profile >> side >> hex;
        std::printf("summon \"%s\" side \"%s\" hex %s\n", profile.c_str(), side.c_str(), hex.c_str());
        return;
    }
    std::printf("core %s%s%s\n", r.operation.c_str(), r.args.empty() ? "" : " ", r.args.c_str());
}

// "-" stands for no unit and gives null, but so does a name that is not found. Callers have to
// look at the word itself to tell the two apart.
MRVUNIT* ScriptUnit(const std::string& name) { return name == "-" ? nullptr : MRVUNIT::FindByUnitId(name.c_str()); }

// Each record adds its own leading space, so the caller prints "stock%s" and an empty shop gives
// just "stock".
std::string CountList(const CDynamicArray<MRVSHOPSTOCK>& stock)
{
    std::string text;
    for (const MRVSHOPSTOCK& record : stock)
        text += " \"" + std::string(record.name.GetText()) + "\" " + std::to_string(record.count);
    return text;
}

// Runs a verb on an object already known to be a shop. The returned text is the error, and an
// empty one means success; the comma expressions print first and then return "".
std::string ShopVerbs(GameVerbContext& c, const std::vector<std::string>& w, MRVAC_SHOP& shop)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "shopdesc" && n == 2)
        return std::printf("shopdesc %d\n", GMMRVActionClass::LoadDescFile(shop, w[2].c_str()) ? 1 : 0), "";
    if ((verb == "stock" || verb == "take") && n == 3)
    {
        int32_t count = 0;
        // The whole int32_t range is allowed. The lower bound is written as a subtraction because
        // 2147483648 does not fit an int, so its negation would not be an int constant.
        if (!ToolParseInt(w[3], -2147483647 - 1, 2147483647, count))
            return "bad count";
        // The change runs inside the wrapper so that core requests made by the shop are printed
        // along with it.
        WithPrintedCoreRequests(c.core, [&] {
            if (verb == "stock")
                shop.AddStock(w[2].c_str(), count);
            else
                shop.TakeStock(w[2].c_str(), count);
        });
        return "";
    }
    if (verb == "stockline" && n == 1)
        return std::printf("stock%s\n", CountList(shop.stock).c_str()), "";
    if (verb == "shoptype" && n == 1)
        return std::printf("shoptype %d \"%s\"\n", int32_t(shop.shopType), GetShopTypeName(shop.shopType)), "";
    return "unknown line";
}

// Serves "stepon" and "canuse", which differ only in the method called on the object. Returns the
// error text, empty on success.
std::string ObjectUnitVerbs(GameVerbContext& c, const std::vector<std::string>& w, GMMRVActionClass& object)
{
    const std::string& verb = w[0];
    MRVUNIT* unit = ScriptUnit(w[2]);
    // "canuse" may ask about no unit, so "-" passes a null pointer to CanUnitUse. "stepon" needs a
    // real unit, and a misspelt name is refused for both.
    if (!unit && (w[2] != "-" || verb == "stepon"))
        return "unknown unit";
    bool result = false;
    WithPrintedCoreRequests(c.core, [&] {
        result = verb == "stepon" ? object.OnUnitStep(unit) : object.CanUnitUse(unit);
    });
    return std::printf("%s %d\n", verb.c_str(), result ? 1 : 0), "";
}

// Returns false only when verb and word count fit none of the forms here, so a known verb with the
// wrong count is left unclaimed. When true is returned, error is either emptied or set, so no text
// from an earlier line remains.
bool HandleStockVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "missionfile" && n == 1)
    {
        // Only stores the name in the core; nothing is loaded here.
        c.core.missionFile = w[1].c_str();
        return error.clear(), true;
    }
    if (verb == "sideresources" && n == 1)
    {
        const MRV_PLAYSIDE* side = c.scene.FindPlaySide(w[1].c_str());
        if (!side)
            return error = "unknown side", true;
        std::printf("resources \"%s\"", side->raceName.GetText());
        for (int32_t r = 0; r < int32_t(MRV_RESOURCE_COUNT); ++r)
            std::printf(" %d", side->GetResourceAmount(r));
        std::printf("\n");
        return error.clear(), true;
    }
    // The forms are checked before the object is looked up, so a line that belongs to another
    // handler is never answered with "unknown object".
    const bool shopVerb = ((verb == "shopdesc") && n == 2) || ((verb == "stock" || verb == "take") && n == 3) ||
                          ((verb == "stockline" || verb == "shoptype") && n == 1);
    const bool objectVerb = ((verb == "offers" || verb == "factor" || verb == "loot") && n == 1) ||
                            ((verb == "stepon" || verb == "canuse" || verb == "usestate") && n == 2);
    if (!shopVerb && !objectVerb)
        return false;
    GMMRVActionClass* object = FindGameScriptObject(c.scene, w[1]);
    if (!object)
        return error = "unknown object", true;
    if (shopVerb)
    {
        auto* shop = dynamic_cast<MRVAC_SHOP*>(object);
        // The conditional is evaluated first, then assigned to error, then true is returned. An
        // object of another class is therefore reported without calling ShopVerbs.
        return error = shop ? ShopVerbs(c, w, *shop) : "not a shop", true;
    }
    error.clear();
    if (verb == "offers")
    {
        // The cast gives null for any other class of map object, which turns a wrong name into an
        // error text instead of a bad read.
        auto* camp = dynamic_cast<MRVAC_MERCENARY*>(object);
        if (!camp)
            return error = "not a mercenary camp", true;
        std::printf("offers");
        for (const MercenaryOffer* offer : camp->offers)
            std::printf(" \"%s\"", offer->name.GetText());
        std::printf("\n");
        return true;
    }
    if (verb == "factor")
    {
        auto* point = dynamic_cast<MRVAC_UNITUPGRADE*>(object);
        if (!point)
            return error = "not an upgrade point", true;
        return std::printf("factor %.6f\n", double(point->factor)), true;
    }
    // Marks the object as taken and prints nothing; its effect shows only in what later verbs
    // report.
    if (verb == "loot")
        return object->SetTaken(), true;
    if (verb == "usestate")
        return std::printf("usestate %d\n", object->GetUseState(w[2].c_str())), true;
    error = ObjectUnitVerbs(c, w, *object);
    return true;
}

const GameVerbRecord s_stockVerbs(&HandleStockVerbs);

} // namespace

void WithPrintedCoreRequests(GMMRVCORE& core, const std::function<void()>& fn)
{
    // A fresh trace listens just for this call, so the interface calls printed below are only
    // those fn caused.
    CoreTrace trace;
    CoreTrace* kept = dynamic_cast<CoreTrace*>(core.GetListener());
    trace.onRecord = &PrintRecord;
    // The callback is set before the trace is attached, so the first request fn makes is already
    // printed.
    core.AttachListener(&trace);
    fn();
    // The local trace must be detached before it goes out of scope, or the core would keep a
    // pointer to a dead object. Its records stay readable until then.
    core.AttachListener(kept);
    // Requests are printed while fn runs but interface calls only afterwards, so the output does
    // not show how the two kinds were interleaved.
    for (const InterfaceCallRecord& call : trace.GetInterfaceCalls())
        PrintCall(call);
    std::fflush(stdout);
}
