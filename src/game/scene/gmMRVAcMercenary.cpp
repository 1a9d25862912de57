// Mercenary camps and unit upgrade points.

#include "game/scene/gmMRVAcMercenary.h"

#include "game/scene/gmMRVAcCore.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <cstring>
#include <string>

namespace {

// Sets up two map objects whose use opens a screen: a camp with units for hire and a point that
// sells upgrades. Each reads its own description in LoadDesc, the camp into a list of offers it
// owns and the point into a price factor, and Use then passes its id or factor to the screen. An
// offer registers itself under an id of its own until SetUnit replaces that with the id of an
// existing unit.
GMMRVActionClass* CreateMercenaryCamp() { return new MRVAC_MERCENARY(); }
const char* MercenaryCampTypeName() { return "mercenary"; }
const ActionClassRegistrar::Functions s_mercenaryCampFunctions = {&CreateMercenaryCamp, &MercenaryCampTypeName};
const ActionClassRegistrar s_mercenaryCampKind(s_mercenaryCampFunctions);

GMMRVActionClass* CreateUpgradePoint() { return new MRVAC_UNITUPGRADE(); }
const char* UpgradePointTypeName() { return "unitupgrade"; }
const ActionClassRegistrar::Functions s_upgradePointFunctions = {&CreateUpgradePoint, &UpgradePointTypeName};
const ActionClassRegistrar s_upgradePointKind(s_upgradePointFunctions);

bool IsMercenaryDescEnd(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

// The file name without folder and extension.
std::string MercenaryMapName(const char* path)
{
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// A "unit" statement's offer: the name, then the statement's end skipped.
// The offer of the next unit statement; null, with a warning, for a unit the
// game does not know.
std::unique_ptr<MercenaryOffer> ReadMercenaryOffer(ZP_PARSER& parser)
{
    auto offer = std::make_unique<MercenaryOffer>();
    offer->name = parser.GetString();
    const SceneGame* game = GetSceneGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    if (descs && !descs->Find(offer->name.GetText()))
    {
        parser.Warning("unknown unit : '%s'", offer->name.GetText());
        offer.reset();
    }
    // This token is consumed for unknown units as well, so the caller's loop resumes at the same
    // place either way. If no unit database is available, the name is accepted unchecked.
    parser.GetToken();
    return offer;
}

} // namespace

// --- Offers ---

MercenaryOffer::MercenaryOffer()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
}

// Only an id issued for the offer itself is taken out of the registry; a unit's id belongs to the
// unit and stays registered.
MercenaryOffer::~MercenaryOffer()
{
    if (!unit && g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
}

void MercenaryOffer::SetUnit(const ZPUID& unitId)
{
    // The offer's own id must be released before it is overwritten. On a later call the unit flag
    // is already set, so the former unit's id is just replaced.
    if (!unit && g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
    id = unitId;
    unit = true;
}

bool MercenaryMapMatches(const char* section, const char* current)
{
    return TextEqualNoCase(section, current);
}

// --- Mercenary camps ---

MRVAC_MERCENARY::MRVAC_MERCENARY() : GMMRVActionClass(MRV_ACTION_KIND_MERCENARY) {}

MRVAC_MERCENARY::~MRVAC_MERCENARY()
{
    for (MercenaryOffer* offer : offers)
        delete offer;
    offers.RemoveAll();
}

// Ownership moves to the raw pointer in the list, which the destructor deletes. Null is ignored,
// so LoadDesc can pass on the result for an unknown unit directly.
void MRVAC_MERCENARY::AddOffer(std::unique_ptr<MercenaryOffer> offer)
{
    if (offer)
        offers.Add(offer.release());
}

// The base keywords are not added, since LoadDesc reads the tokens itself. The id 50 is also used
// by the upgrade point, which works because each class handles only its own keywords.
bool MRVAC_MERCENARY::RegisterDescKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(MRVMERCENARY_UNIT, "unit", "MRVMERCENARY_UNIT");
    parser.AddKeyword(MRVMERCENARY_MAP, "map", "MRVMERCENARY_MAP");
    return true;
}

// Units are first taken only from sections naming the current mission's file. If no section
// matched, the parser goes back to the start and a second pass takes every unit, whatever section
// it is in. A matching section without units still counts as found, so that camp offers nothing.
bool MRVAC_MERCENARY::LoadDesc(ZP_PARSER& parser)
{
    const std::string current = MercenaryMapName(MapObjectCore::MissionFile().GetText());
    const char* start = parser.GetPosition();
    bool taking = false;
    bool found = false;
    for (int32_t token = parser.GetToken(); !IsMercenaryDescEnd(token); token = parser.GetToken())
    {
        if (token == MRVMERCENARY_MAP)
        {
            if (taking)
            {
                // While a matching section is being read, the next map keyword closes it, and no
                // name is read after it.
                taking = false;
                continue;
            }
            if (MercenaryMapMatches(parser.GetString(), current.c_str()))
                taking = found = true;
        }
        else if (token == MRVMERCENARY_UNIT && taking)
            AddOffer(ReadMercenaryOffer(parser));
    }
    if (!found)
    {
        parser.SetPosition(start);
        for (int32_t token = parser.GetToken(); !IsMercenaryDescEnd(token); token = parser.GetToken())
            if (token == MRVMERCENARY_UNIT)
                AddOffer(ReadMercenaryOffer(parser));
    }
    return true;
}

bool MRVAC_MERCENARY::Use(MRVUNIT*)
{
    MapObjectCore::CloseAllInterfaces();
    // The target is set before the screen is told to open and shown, so the screen is already tied
    // to this camp by then.
    MapObjectCore::SetInterfaceTarget("TownHireUnitInterface", ownId);
    MapObjectCore::Tell(TownHireOpen{1u, true, false});
    MapObjectCore::ShowInterface("TownHireUnitInterface");
    return true;
}

// --- Unit upgrade points ---

MRVAC_UNITUPGRADE::MRVAC_UNITUPGRADE() : GMMRVActionClass(MRV_ACTION_KIND_UNITUPGRADE) {}

bool MRVAC_UNITUPGRADE::RegisterDescKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(MRVTOWN_UNIT_UPGRADE_KOFFICIENT, "unit_upgrade_kofficient", "MRVTOWN_UNIT_UPGRADE_KOFFICIENT");
    return true;
}

// Without a factor statement the default of 1.0 stays in force.
bool MRVAC_UNITUPGRADE::LoadDesc(ZP_PARSER& parser)
{
    for (int32_t token = parser.GetToken(); !IsMercenaryDescEnd(token); token = parser.GetToken())
        if (token == MRVTOWN_UNIT_UPGRADE_KOFFICIENT)
            factor = parser.GetFloat();
    return true;
}

bool MRVAC_UNITUPGRADE::Use(MRVUNIT* unit)
{
    if (!unit)
        return false;
    MapObjectCore::ShowInterface("UnitUpgrade");
    MapObjectCore::Tell(UnitUpgradeSetPriceFactor{factor});
    return true;
}
