// Resource sources, power nodes and guardian nodes.

#include "game/scene/gmMRVAcResource.h"

#include "game/scene/gmMRVAcCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <string>

namespace {

// Registers three kinds of map object by type name and gives each its own behaviour on top of the
// common action class. A static registrar links each kind's create and name functions into the
// list that CreateActionClass searches. Init runs the common Init first and then
// LoadMapObjectDesc, which finds the profile and feeds its description back through
// RegisterDescKeywords and ParseDescToken. A resource source adds two numbers to the common
// header, and reading must follow the order of writing. Using a guardian node hands it to the
// unit's side and summons a rod at its entrance.
GMMRVActionClass* CreateResourceSource() { return new MRVAC_RESOURCE(); }
const char* ResourceSourceTypeName() { return "resource"; }
const ActionClassRegistrar::Functions s_resourceSourceFunctions = {&CreateResourceSource, &ResourceSourceTypeName};
const ActionClassRegistrar s_resourceSourceKind(s_resourceSourceFunctions);

GMMRVActionClass* CreatePowerNode() { return new MRVAC_POWERNODE(); }
const char* PowerNodeTypeName() { return "powernode"; }
const ActionClassRegistrar::Functions s_powerNodeFunctions = {&CreatePowerNode, &PowerNodeTypeName};
const ActionClassRegistrar s_powerNodeKind(s_powerNodeFunctions);

GMMRVActionClass* CreateGuardianNode() { return new MRVAC_GUARDIANNODE(); }
const char* GuardianNodeTypeName() { return "GuardianNode"; }
const ActionClassRegistrar::Functions s_guardianNodeFunctions = {&CreateGuardianNode, &GuardianNodeTypeName};
const ActionClassRegistrar s_guardianNodeKind(s_guardianNodeFunctions);

// π/3 in single precision: one step of a hex direction.
constexpr float kHexDirectionAngle = 1.0471976f;

} // namespace

// --- Resource sources ---

MRVAC_RESOURCE::MRVAC_RESOURCE() : GMMRVActionClass(MRV_ACTION_KIND_RESOURCE) {}

bool MRVAC_RESOURCE::Init(const char* name, const Vector3& where)
{
    // The common Init returns false even when it succeeds, so its result is dropped and the
    // description's result is the one reported.
    GMMRVActionClass::Init(name, where);
    return LoadMapObjectDesc(*this, name);
}

int32_t MRVAC_RESOURCE::GetUseState(const char* sideName) { return owner.EqualNoCase(sideName) ? 1 : 0; }

bool MRVAC_RESOURCE::RegisterDescKeywords(ZP_PARSER& parser)
{
    GMMRVActionClass::RegisterDescKeywords(parser);
    parser.AddKeyword(PERTURN, "perturn", "PERTURN");
    parser.AddKeyword(TRES_SIZE, "size", "TRES_SIZE");
    parser.AddKeyword(TRES_RES, "resource", "TRES_RES");
    return true;
}

bool MRVAC_RESOURCE::ParseDescToken(ZP_PARSER& parser, int32_t token)
{
    // The common keywords get the first look; only a token the base refuses reaches this switch,
    // so the ids here must not clash with the base's.
    if (GMMRVActionClass::ParseDescToken(parser, token))
        return true;
    switch (token)
    {
    case PERTURN:
        // Steps over the one token that stands between the keyword and its value. The common
        // keywords read their values without this step.
        parser.GetToken();
        perTurn = parser.GetInt();
        return true;
    case TRES_SIZE:
        parser.GetToken();
        size = parser.GetInt();
        return true;
    case TRES_RES:
        parser.GetToken();
        resourceName = parser.GetString();
        return true;
    default:
        parser.ErrorUnrecognizedToken();
        return false;
    }
}

bool MRVAC_RESOURCE::WriteHeader(std::string& out)
{
    GMMRVActionClass::WriteHeader(out);
    // Follows the common part, which already ends in a semicolon: perTurn 50 and size 2 add
    // "50,2;".
    out += std::to_string(perTurn) + "," + std::to_string(size) + ";";
    return true;
}

bool MRVAC_RESOURCE::ReadHeader(ZP_PARSER& parser)
{
    GMMRVActionClass::ReadHeader(parser);
    // Steps over the semicolon that closes the common part; the next GetToken takes the comma
    // between the two numbers.
    parser.GetToken();
    perTurn = parser.GetInt();
    parser.GetToken();
    size = parser.GetInt();
    return true;
}

// --- Power nodes ---

MRVAC_POWERNODE::MRVAC_POWERNODE() : GMMRVActionClass(MRV_ACTION_KIND_POWERNODE) {}

bool MRVAC_POWERNODE::Init(const char* name, const Vector3& where)
{
    GMMRVActionClass::Init(name, where);
    // The result is ignored, so a power node without a profile still counts as initialised, unlike
    // the other two kinds here.
    LoadMapObjectDesc(*this, name);
    return true;
}

// --- Guardian nodes ---

MRVAC_GUARDIANNODE::MRVAC_GUARDIANNODE() : GMMRVActionClass(MRV_ACTION_KIND_GUARDIANNODE) {}

bool MRVAC_GUARDIANNODE::Init(const char* name, const Vector3& where)
{
    GMMRVActionClass::Init(name, where);
    return LoadMapObjectDesc(*this, name);
}

CString GuardianRodProfile(const char* sideName)
{
    // The legions' rod is filed under another name. Other sides use their own, so "elves" gives
    // "elves_rod-1".
    if (CString(sideName ? sideName : "").EqualNoCase("legions"))
        return CString("demons_rod-1");
    CString rod;
    rod.Format("%s_rod-1", sideName ? sideName : "");
    return rod;
}

bool MRVAC_GUARDIANNODE::Use(MRVUNIT* unit)
{
    // Tested before the common Use, so a refused summon leaves the turn stamps and the owner as
    // they were.
    if (unit && unit->summon)
    {
        if (MapObjectCore::IsHumanTurn())
            MapObjectCore::ShowPopup(entranceHex, TranslateText("msg_SummonCantMakeRod", "msg_SummonCantMakeRod"));
        return false;
    }
    if (!GMMRVActionClass::Use(unit))
        return false;
    GMMRV_ARENA_SCENE* scene = MapObjectCore::WorldScene();
    // With a unit already on the entrance hex the use still counts, but the owner stays and no rod
    // is summoned.
    if (scene && scene->GetUnitAtHex(entranceHex))
        return true;
    if (!unit)
        return true;
    SetOwner(unit->side.GetText());
    const CString rod = GuardianRodProfile(unit->side.GetText());
    uint32_t direction = 0;
    const ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    // The hex is checked before it is made unsigned; outside the map the rod faces direction 0.
    if (map && entranceHex >= 0 && map->IsInside(uint32_t(entranceHex)))
        direction = uint32_t(map->GetCell(uint32_t(entranceHex)).objectAngle);
    // Direction 2, for example, gives 2 x 1.0471976 = 2.0943952 radians, or 120 degrees.
    const float angle = float(direction) * kHexDirectionAngle;
    if (MapObjectCore::SummonUnit(rod.GetText(), unit->side.GetText(), entranceHex, angle))
        MapObjectCore::RefreshMinimap();
    // Marked again because the mark made by the common Use came before the owner changed.
    MapObjectCore::Net_MarkObjectChanged(ownId);
    return true;
}
