// Magic zones: their description, the races they affect, the FX copies on
// their hexes and the moments their effect falls.

#include "game/scene/gmMRVAcMagicZone.h"

#include "base/crt_rand.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <string>
#include <strings.h>

namespace {

// Builds map zones that put a rule effect on units standing in or entering their hexes. Init reads
// the description through ParseDescToken, creates a hidden effect source, copies it onto the
// passable hexes and works out which races are affected. After that, TurnUpdate, OnSideChange and
// OnUnitStep each act only when the event setting is theirs. The first two go through
// ApplyToRaces, which walks the hex list, while a step treats the one unit that moved. They share
// the race mask, which must be computed before an event is handled.
GMMRVActionClass* CreateMagicZone() { return new MRVAC_MAGICZONE(); }
const char* MagicZoneTypeName() { return "magiczone"; }
const ActionClassRegistrar::Functions kMagicZoneFunctions = {&CreateMagicZone, &MagicZoneTypeName};
// Being a namespace-scope object, it passes the table to the registrar class during static
// initialization, with no call from elsewhere in the code. The factory returns a plain new object,
// so whoever calls it takes ownership.
ActionClassRegistrar s_magicZoneRegistrar(kMagicZoneFunctions);

constexpr uint32_t kFxHiddenFlag = 0x1000000u;
constexpr float kTwoPi = 6.28318530718f;

struct ZoneKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// RegisterDescKeywords hands these ids to the parser and ParseDescToken switches on the same ids,
// so a new keyword needs both an entry here and a case there.
const ZoneKeyword kZoneKeywords[] = {
    {TMZ_RADIUS, "radius", ""},         {TMZ_EFFECT, "effect", "TMZ_EFFECT"}, {TMZ_FX, "fx", "TMZ_FX"},
    {TMZ_RACE, "race", "TMZ_RACE"},     {TMZ_EVENT, "on", "TMZ_EVENT"},
};

// The position of a word is the event value stored by ParseDescToken, so the order must follow
// MRVAC_MAGICZONE_EVENT: "side_end" is at index 2, which is MAGICZONE_ON_SIDE_END. The loop that
// searches this table has its bound of 4 written out.
const char* const kZoneEvents[] = {"turn", "side_bgn", "side_end", "unit_step"};

// The id is cleared whether or not an object was found, so a second call for the same id does
// nothing. An id whose object is already gone is simply dropped.
void DeleteFxObject(ZPUID& id)
{
    if (g_scene && ZPIGObject::FromUid(id))
        g_scene->DeleteObject(id);
    id = ZPUID();
}

void ShowFxObject(const ZPUID& id, bool show)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
    {
        if (show)
            object->ClearFlags(kFxHiddenFlag, true);
        else
            object->SetFlags(kFxHiddenFlag, true);
    }
}

// The race index of a unit's side name, -1 for none.
int32_t UnitRace(const MRVUNIT& unit)
{
    const SceneGame* game = GetSceneGame();
    return game ? game->GetRaceIdByName(unit.side.GetText()) : ::GetRaceIdByName(unit.side.GetText());
}

// The race is used as an index without a check, so it must be 0 to 5. A false result has two
// meanings, a side that is not computer-run or no side at all, and exists tells them apart;
// without a game both come out false.
bool IsComputerRace(int32_t race, bool& exists)
{
    static const char* const names[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
    const SceneGame* game = GetSceneGame();
    const MRV_PLAYSIDE* side = game ? game->GetPlaysideByRaceName(names[race]) : nullptr;
    exists = side != nullptr;
    return side && side->playerType == 0;
}

} // namespace

MRVAC_MAGICZONE::MRVAC_MAGICZONE() : GMMRVActionClass(MRV_ACTION_KIND_MAGICZONE) {}

MRVAC_MAGICZONE::~MRVAC_MAGICZONE()
{
    DeleteFxObject(fxGroup);
    DeleteFxObject(fxSource);
    DeleteFxObject(fxProxy);
}

// The fields are reset first because ParseDescToken appends to raceSpecs; a second Init would
// otherwise mix old and new entries. The base Init runs before the description is loaded, and the
// hexes wait for the radius that the description sets. A description that fails to load ends Init
// before any effect object or hex list is made.
bool MRVAC_MAGICZONE::Init(const char* name, const Vector3& where)
{
    raceSpecs.RemoveAll();
    lastUseTurn = 0;
    radius = 0;
    event = MAGICZONE_ON_SIDE_BEGIN;
    GMMRVActionClass::Init(name, where);
    if (!LoadMapObjectDesc(*this, name))
        return false;
    if (!fxName.IsEmpty())
        CreateFx();
    zoneHexes.RemoveAll();
    if (ZPHexmap* map = (GetSceneGame() ? GetSceneGame()->WorldMap().GetHexmap() : nullptr); map && hex >= 0)
    {
        CDynamicArray<uint32_t> cells;
        // A negative radius counts as 0. The cells are converted to signed numbers because
        // IsHexInZone and the unit's hex use signed values.
        map->CollectCellsInRadius(cells, uint32_t(hex), uint32_t(radius < 0 ? 0 : radius));
        for (uint32_t cell : cells)
            zoneHexes.Add(int32_t(cell));
        if (ZPIGObject::FromUid(fxSource))
            for (uint32_t i = zoneHexes.GetCount(); i-- > 0;)
            {
                const uint32_t cell = uint32_t(zoneHexes[i]);
                // Impassable cells get no visual copy but stay in zoneHexes, so the rule effect
                // still covers them.
                if (cell < map->graph.GetNodes().GetCount() && (map->graph.GetNode(cell).flags & HEXNODE_IMPASSABLE))
                    continue;
                // The unique name is data: it goes through "%s", never as a format.
                const CString copyName = CString(uniqueName.GetText()) + " fx";
                const ZPUID copy = g_scene->CreateReferenceCopy(fxSource, copyName.GetText());
                if (ZPIGObject* object = ZPIGObject::FromUid(copy))
                {
                    Vector3 centre;
                    map->GetCellCenter(cell, centre);
                    object->SetPosition(centre);
                    // Each copy gets a random turn about the vertical axis, so neighbouring hexes
                    // don't look identical. A random value of 0 gives no turn and 32767 gives a
                    // full circle.
                    object->SetRotation(Vector3(0.0f, float(crt_rand()) * kTwoPi / 32767.0f, 0.0f));
                    ShowFxObject(copy, true);
                    g_scene->AttachObject(fxGroup, copy);
                }
            }
    }
    ComputeRaceMask();
    return true;
}

// Builds the source that Init copies from: the effect file is loaded into the proxy, the proxy is
// attached to the source, and the source is hidden so that only the copies are seen. For a unique
// name "z1" the objects are called "z1 fx reference", "z1 fx source" and "z1 fx proxy". When the
// source or proxy can't be made, the source id ends up null and Init then skips the copies.
void MRVAC_MAGICZONE::CreateFx()
{
    if (!g_scene)
        return;
    const std::string base = std::string(uniqueName.GetText()) + " fx ";
    g_scene->CreateObject("ZPGroup", fxGroup, (base + "reference").c_str());
    g_scene->CreateObject("ZPGoRefSource", fxSource, (base + "source").c_str());
    g_scene->CreateObject("ZPGroup", fxProxy, (base + "proxy").c_str());
    if (!ZPIGObject::FromUid(fxSource) || !ZPIGObject::FromUid(fxProxy))
    {
        DeleteFxObject(fxSource);
        return;
    }
    g_scene->LoadIntoGroup(fxName.GetText(), fxProxy, true);
    g_scene->AttachObject(fxSource, fxProxy);
    ShowFxObject(fxSource, false);
}

bool MRVAC_MAGICZONE::Use(MRVUNIT*) { return false; }
bool MRVAC_MAGICZONE::IsVisitable() { return false; }
bool MRVAC_MAGICZONE::ActsOnStep() { return true; }
bool MRVAC_MAGICZONE::IsUsable(const char*) { return false; }
int32_t MRVAC_MAGICZONE::GetUseState(const char*) { return 1; }

bool MRVAC_MAGICZONE::RegisterDescKeywords(ZP_PARSER& parser)
{
    GMMRVActionClass::RegisterDescKeywords(parser);
    for (const ZoneKeyword& k : kZoneKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    return true;
}

// The base class gets each token first, and only those it declines reach the switch. An unknown
// event word leaves the event as it was.
bool MRVAC_MAGICZONE::ParseDescToken(ZP_PARSER& parser, int32_t token)
{
    if (GMMRVActionClass::ParseDescToken(parser, token))
        return true;
    switch (token)
    {
    case TMZ_RADIUS: radius = parser.GetInt(); return true;
    case TMZ_EFFECT: effectName = parser.GetString(); return true;
    case TMZ_FX: fxName = parser.GetString(); return true;
    case TMZ_EVENT:
    {
        const CString name(parser.GetString());
        for (int32_t i = 0; i < 4; ++i)
            if (strcasecmp(name.GetText(), kZoneEvents[i]) == 0)
                event = i;
        return true;
    }
    case TMZ_RACE:
    {
        const CString text(parser.GetString());
        const char* name = text.GetText();
        int32_t spec = 0;
        if (*name == '!')
        {
            // The flag sits above the low byte, so it can be combined with any race value: "!ai"
            // becomes 0x100 | 8 = 0x108.
            spec = MAGICZONE_RACE_NEGATED;
            ++name;
        }
        int32_t race = -1;
        if (strcasecmp(name, "all") == 0)
            race = MAGICZONE_RACE_ALL;
        else if (strcasecmp(name, "player") == 0)
            race = MAGICZONE_RACE_PLAYER;
        else if (strcasecmp(name, "ai") == 0)
            race = MAGICZONE_RACE_AI;
        else if (strcasecmp(name, "owner") == 0)
            race = MAGICZONE_RACE_OWNER;
        else
            race = ::GetRaceIdByName(name);
        if (race < 0)
        {
            LogWarning("%s(%d) : wrong race name '%s'", parser.GetFileName().GetText(), parser.GetLineNumber(),
                       text.GetText());
            // The bad entry is dropped but the token counts as handled, so loading goes on with
            // the remaining races.
            return true;
        }
        raceSpecs.Add(spec | race);
        return true;
    }
    default: WarnUnrecognizedDescToken(parser, token); return false;
    }
}

// Without specs, races 1 to 5 are affected and race 0 is not. Otherwise the first spec picks the
// starting state, and the specs are then applied in order, later ones overriding earlier ones. A
// single 0x102 starts with all true and clears race 2; the list 2, 3 starts with all false and
// sets just those two.
void MRVAC_MAGICZONE::ComputeRaceMask()
{
    if (raceSpecs.IsEmpty())
    {
        for (int32_t i = 0; i < 6; ++i)
            affected[i] = i != 0;
        return;
    }
    const bool start = (raceSpecs[0] & MAGICZONE_RACE_NEGATED) != 0;
    for (bool& a : affected)
        a = start;
    for (int32_t spec : raceSpecs)
    {
        const bool value = (spec & MAGICZONE_RACE_NEGATED) == 0;
        const int32_t what = spec & 0xFF;
        if (what < 6)
            affected[what] = value;
        else if (what == MAGICZONE_RACE_ALL)
            for (bool& a : affected)
                a = value;
        else if (what == MAGICZONE_RACE_PLAYER || what == MAGICZONE_RACE_AI)
            for (int32_t race = 1; race < 6; ++race)
            {
                bool exists = false;
                const bool computer = IsComputerRace(race, exists);
                // A race without a side counts as a player race but not as a computer one. Race 0
                // is outside this loop, so only its own index or "all" can change it.
                if (what == MAGICZONE_RACE_PLAYER ? !computer : (exists && computer))
                    affected[race] = value;
            }
        else if (what == MAGICZONE_RACE_OWNER)
        {
            const int32_t race = ::GetRaceIdByName(owner.GetText());
            if (race >= 0 && race < 6)
                affected[race] = value;
        }
    }
}

bool MRVAC_MAGICZONE::IsHexInZone(int32_t where) const
{
    return zoneHexes.Find(where) >= 0;
}

// Sends the interaction before the effect is added, so it goes out even when the add then fails.
// AddEffectHere is the variant that sends nothing.
bool MRVAC_MAGICZONE::AddEffect(MRVUNIT& unit, bool byName)
{
    SceneGame* game = GetSceneGame();
    if (game)
        game->Net_SendMapObjectInteract(unit, *this);
    if (byName)
        return unit.EffectAdd(effectName.GetText(), true, false, nullptr, 0, nullptr, nullptr);
    return AddEffectHere(unit);
}

bool MRVAC_MAGICZONE::AddEffectHere(MRVUNIT& unit)
{
    const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(effectName.GetText()) : nullptr;
    return profile && unit.EffectAddImpl(&unit, profile, true, false, nullptr, 0, nullptr, nullptr, nullptr);
}

// In the default mode a machine whose turn it isn't does nothing, and the acting one sends each
// hit. With onEveryMachine the turn check and the sending are both skipped, so every machine must
// make the same call itself.
bool MRVAC_MAGICZONE::ApplyToRaces(const bool (&races)[6], bool onEveryMachine)
{
    SceneGame* game = GetSceneGame();
    if (game && !onEveryMachine && !game->Net_IsLocalTurnOrOffline())
        return false;
    auto* scene = game ? dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()) : nullptr;
    if (!scene)
        return false;
    bool added = false;
    for (int32_t where : zoneHexes)
    {
        ZPUID id;
        MRVUNIT* unit = scene->GetObjectIdAtHex(where, id) ? MRVUNIT::FromId(id) : nullptr;
        const int32_t race = unit ? UnitRace(*unit) : -1;
        if (race >= 0 && race < 6 && races[race])
            added |= onEveryMachine ? AddEffectHere(*unit) : AddEffect(*unit, false);
    }
    // Dead units are cleared once after the loop, not while the hexes are still being walked.
    if (added)
        game->CleanupDeadUnitsOfZone();
    return added;
}

void MRVAC_MAGICZONE::TurnUpdate()
{
    // The mask is refreshed for every event type, since OnSideChange and OnUnitStep read it too
    // and the sides behind "player", "ai" and "owner" can change during play.
    ComputeRaceMask();
    const SceneGame* game = GetSceneGame();
    const int32_t turn = game ? game->GetTurnNumber() : 0;
    if (event != MAGICZONE_ON_TURN || lastUseTurn == turn)
        return;
    // Recording the turn keeps further calls in the same turn from repeating the effect. The start
    // value 0 also means that nothing happens while the turn number is 0.
    lastUseTurn = turn;
    if (SceneGame* changing = GetSceneGame())
        changing->Net_MarkObjectChanged(ownId);
    ApplyToRaces(affected);
}

void MRVAC_MAGICZONE::OnSideChange(const char* endingSide, const char* beginningSide)
{
    const char* side = event == MAGICZONE_ON_SIDE_BEGIN ? beginningSide
                       : event == MAGICZONE_ON_SIDE_END ? endingSide
                                                        : nullptr;
    if (!side)
        return;
    const int32_t race = ::GetRaceIdByName(side);
    if (race < 0 || race >= 6 || !affected[race])
        return;
    // The mask is narrowed to the side that is changing, so other affected races in the zone are
    // left alone.
    bool only[6] = {};
    only[race] = true;
    // In a network game every machine passes the turn on from the same
    // message, and none acts while it does (the one that handed the turn on
    // no longer, the next one not before the message is applied): each puts
    // the side change's effect on its own units, with nothing to send.
    const SceneGame* game = GetSceneGame();
    ApplyToRaces(only, game && game->IsNetworkGame());
}

bool MRVAC_MAGICZONE::OnUnitStep(MRVUNIT* unit)
{
    SceneGame* game = GetSceneGame();
    if (event != MAGICZONE_ON_UNIT_STEP || !unit || (game && !game->Net_IsLocalTurnOrOffline()) ||
        !IsHexInZone(unit->hex))
        return false;
    const int32_t race = UnitRace(*unit);
    if (race < 0 || race >= 6 || !affected[race])
        return false;
    // The result is ignored: a step by an affected unit returns true even if no effect was added.
    AddEffect(*unit, true);
    if (game)
        game->CleanupDeadUnitsOfZone();
    return true;
}

// Puts the effect on without checking event, hex or race and without sending anything, so the
// caller must already have decided that this unit is hit.
void MRVAC_MAGICZONE::ApplyToUnit(MRVUNIT* unit)
{
    if (!unit)
        return;
    const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(effectName.GetText()) : nullptr;
    if (profile)
        unit->EffectAddImpl(unit, profile, true, false, nullptr, 0, nullptr, nullptr, nullptr);
    if (SceneGame* game = GetSceneGame())
        game->CleanupDeadUnitsOfZone();
}
