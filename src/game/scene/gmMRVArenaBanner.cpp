// The arena banners: the banner's model with its skeleton, its start and
// turn actions on the animation's events, the hex effects that strike with
// their FX, the wall it summons, the units it teleports, and its block in
// the save game.
#include "game/scene/gmMRVArenaBanner.h"

#include "base/crt_rand.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

// Carries a banner from its model to the effects it lands. The constructor registers the receiver
// and then loads the model, whose skeleton gets the banner's id as its target. PrepareFieldEffects
// lists hexes with random delays; StartTurnAction picks the action kind and plays "Attack", or
// acts at once when that state cannot be set. Skeleton events come in through OnMessage and run
// the cast FX and ExecuteActions, which works on units or starts the field timer. Update then
// launches the listed FX as their delays pass, and "Damage" messages land their effects. The hex
// list must be ready before the timer starts.
ArenaBanner::Trace* ArenaBanner::s_trace = nullptr;

namespace {

constexpr uint32_t kBannerKind = 92;
constexpr int32_t kBannerGroupType = 5;
constexpr uint32_t kBannerSkeletonFlag = 0x4000;
// Laying an effect on a hex tests the blocked bit alone, so a hex with a unit on it still
// qualifies. Summoning and teleporting test both bits, since they put a unit there.
constexpr uint32_t kNodeBlocked = 0x1;
constexpr uint32_t kNodeOccupied = 0x2;
constexpr int32_t kFieldRandomCount = 9;
// Field records a save block may hold: more than any field has cells.
constexpr int32_t kMaxSavedFieldRecords = 65536;

// Resolves the id anew at each use instead of keeping a pointer, and the cast gives null for an
// object that is no skeleton. Callers have to test the result.
SkeletonInterface* Skeleton(const ZPUID& id)
{
    return dynamic_cast<SkeletonInterface*>(ZPIGObject::FromUid(id));
}

// True when none of the mask's bits is set on the cell. A missing graph or a cell beyond its nodes
// has no flags to object with and counts as free, so callers check the map bounds themselves.
bool NodeFree(const HexGraph* graph, int32_t cell, uint32_t mask)
{
    if (!graph || cell < 0 || uint32_t(cell) >= graph->GetNodes().GetCount())
        return true;
    return (graph->GetNode(uint32_t(cell)).flags & mask) == 0;
}

// For each position in turn, a swap with a position drawn over the count.
void Shuffle(CDynamicArray<int32_t>& cells, RANDOM& random)
{
    const uint32_t count = cells.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // An empty list never gets here, so the remainder has no zero divisor. The draw covers the
        // whole list, not just the rest of it, and one number is taken per cell; changing either
        // changes the order a given stream produces.
        const uint32_t j = random.Next() % count;
        std::swap(cells[i], cells[j]);
    }
}

// The stream the banners shuffle with: the core's, else one of their own.
RANDOM& ShuffleStream(GMMRV_ARENA_SCENE* scene)
{
    static RANDOM own("banner");
    // The static initialiser runs the Sync once, at the first call, and the comma makes its value
    // true. A plain call here would restart the stream before each shuffle.
    static const bool seeded = (own.Sync(1), true);
    (void)seeded;
    return scene && scene->coreRandom ? *scene->coreRandom : own;
}

// Centre of a cell in a grid whose columns stand 1.5 hex sizes apart and whose odd columns sit
// half a row further along z. With width 10 and hex size 2, cell 13 is column 3, row 1: x is 9 and
// z is 3.464 + 1.732 = 5.196. The map width must not be zero.
Vector3 CellPosition(const ZPHexmap& map, int32_t cell)
{
    const int32_t width = int32_t(map.width);
    const int32_t column = cell % width;
    const int32_t row = cell / width;
    const float s = map.hexSize;
    const float root3 = std::sqrt(3.0f);
    return Vector3(float(column) * 1.5f * s, 0.0f,
                   float(row) * root3 * s + ((column & 1) ? root3 * 0.5f * s : 0.0f));
}

// The effect is given in the name of the banner's side, so without a scene game or a side of that
// name nothing is added.
void AddBannerEffect(MRVUNIT& unit, const char* effect, const char* sideName)
{
    SceneGame* game = GetSceneGame();
    const MRV_PLAYSIDE* side = game ? game->GetPlaysideByRaceName(sideName) : nullptr;
    if (!effect || !*effect || !side)
        return;
    unit.EffectAdd(effect, true, false, nullptr, -1, side, nullptr);
}

// Gives a null id when there is no FX manager, no scene name or no object came of it. Callers that
// track the FX test for that before they store the id.
ZPUID PlayLighting(const char* fxScene, const Vector3& at)
{
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    if (!fx || !fxScene || !*fxScene)
        return ZPUID();
    const float position[3] = {at.x, at.y, at.z};
    MRVFXOBJECT* object = fx->PlayFx(ZPUID(), "lighting", fxScene, position);
    return object ? object->GetId() : ZPUID();
}

bool IsSavedName(const CString& text)
{
    // Write puts names between double quotes, so a quote inside would end the name early on
    // reading. The cast to unsigned matters: where char is signed, bytes from 0x80 up would be
    // negative and be refused as control bytes.
    for (const char* p = text.GetText(); *p; ++p)
        if (*p == '"' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

} // namespace

// A null item profile leaves the description null as well; such a banner loads no model and
// StartTurnAction refuses it.
ArenaBanner::ArenaBanner(GMMRV_ARENA_SCENE* owner, const MRVITEM* itemProfile, int32_t cell, const Vector3& at,
                         const ZPUID& parentGroup, const char* sideName)
    : desc(itemProfile ? itemProfile->banner.get() : nullptr), scene(owner), hex(cell), position(at),
      side(sideName ? sideName : "")
{
    if (itemProfile)
        item = itemProfile->id;
    // The id has to exist before BuildModel, which hands it to the skeleton as the target of its
    // events.
    if (g_objectRegistry)
        id = g_objectRegistry->Add(static_cast<CMessageReceiver*>(this), kBannerKind);
    if (desc)
        BuildModel(parentGroup);
}

ArenaBanner::~ArenaBanner()
{
    // The marks on the arena cells are taken off while the record list still tells which hexes
    // they are on.
    ClearFieldEffects();
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
    // The group may already have gone with its parent or the scene, so the id is resolved before
    // the delete.
    if (g_scene && !groupId.IsNull() && groupId.GetObject())
        g_scene->DeleteObject(groupId);
}

// Either the group is loaded and placed or groupId ends up null; a half-built group is deleted
// again. A model without a skeleton is accepted, and its actions then run without an animation.
void ArenaBanner::BuildModel(const ZPUID& parentGroup)
{
    const CString groupName = CString("Banner_of_") + side;
    if (!g_scene || !g_scene->CreateObjectByType(groupId, kBannerGroupType, groupName.GetText()))
    {
        groupId = ZPUID();
        return;
    }
    if (!parentGroup.IsNull() && parentGroup.GetObject())
        g_scene->AttachObject(parentGroup, groupId, false, false);
    const bool loaded = g_scene->LoadIntoGroup(desc->banner_scene.GetText(), groupId, true);
    if (!loaded)
    {
        g_scene->DeleteObject(groupId);
        groupId = ZPUID();
        LogError("Banner scene [%s] load error", desc->banner_scene.GetText());
        return;
    }
    if (g_scene->FindObjectByType(skeletonId, SKELETON_KIND, &groupId, nullptr))
    {
        if (SkeletonInterface* skeleton = Skeleton(skeletonId))
        {
            // With the banner as target, the skeleton's "FxCast" and "FxStrike" events can reach
            // OnMessage, which compares the sender with skeletonId.
            skeleton->SetTargetUid(id);
            skeleton->SetVisible(false, false);
            skeleton->SetSaveable(false, false);
            skeleton->SetPlaying(true);
            skeleton->SetStateByName("Idle", true, true);
            skeleton->SetFlags(kBannerSkeletonFlag, true);
        }
    }
    else
        skeletonId = ZPUID();
    if (ZPIGObject* group = ZPIGObject::FromUid(groupId))
        group->SetPosition(position);
}

// Chooses which actions the later events will run: actionKind is stored here and ExecuteActions
// filters by it. True means that the action has begun, not that it has finished; IsBusy tells
// about that.
bool ArenaBanner::StartTurnAction(int32_t kind)
{
    if (disabled || !desc)
        return false;
    bool any = false;
    // Looking for a matching action first keeps a banner with nothing to do in this phase from
    // playing its attack.
    for (const BannerAction& action : desc->actions)
        any = any || action.start == uint8_t(kind);
    if (!any)
        return false;
    acting = true;
    actionKind = uint8_t(kind);
    SkeletonInterface* skeleton = Skeleton(skeletonId);
    if (skeleton && skeleton->SetStateByName("Attack", true, true))
    {
        attackPlaying = true;
        return true;
    }
    // No animation means no events to wait for, so the cast FX and the actions follow at once, in
    // the order cast, then strike.
    attackPlaying = false;
    PlayCastFx();
    ExecuteActions();
    return true;
}

// Advances three independent things: the delayed hex FX, the return from "Attack" to "Idle", and
// the list of FX still alive. IsBusy reads what is left of them.
void ArenaBanner::Update(float dt)
{
    // A negative timer means that no field effect is running. ExecuteActions sets it to zero,
    // which starts the delays of all records together.
    if (fieldTimer >= 0.0f)
    {
        fieldTimer += dt;
        bool pending = false;
        ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
        for (BannerFieldEffect& record : fieldEffects)
        {
            // A record is pending while an FX launched in an earlier update still exists or while
            // its delay lies ahead.
            if (!record.fxObject.IsNull() && MRVFXOBJECT::FromId(record.fxObject))
                pending = true;
            if (record.delay < 0.0f)
                continue;
            if (record.delay > fieldTimer)
            {
                pending = true;
                continue;
            }
            // The negative delay marks the record as launched, so the test above skips it in later
            // updates. With a delay of 0.5 and steps of 0.2 the FX starts in the third update, at
            // 0.6.
            record.delay = -1.0f;
            if (map)
                record.fxObject = PlayLighting(record.fxScene.GetText(), CellPosition(*map, record.hex));
        }
        fieldPending = pending;
        if (!pending)
            fieldTimer = -1.0f;
    }
    if (attackPlaying)
    {
        SkeletonInterface* skeleton = Skeleton(skeletonId);
        // The change into "Attack" counts as attacking too; otherwise an update during the
        // transition would take the attack for finished and send the skeleton back to "Idle".
        const bool attacking = skeleton && skeleton->IsPlaying() &&
                               (skeleton->IsInState("Attack") || skeleton->IsChangingTo("Attack"));
        if (!attacking)
        {
            attackPlaying = false;
            if (skeleton)
                skeleton->SetStateByName("Idle", false, false);
        }
    }
    for (uint32_t i = 0; i < fxObjects.GetCount();)
    {
        if (MRVFXOBJECT::FromId(fxObjects[i]))
        {
            ++i;
            continue;
        }
        // The last id fills the gap and i stays, so the moved id is tested next. From A, B, C with
        // A gone the list becomes C, B and C is looked at again.
        fxObjects[i] = fxObjects[fxObjects.GetCount() - 1];
        fxObjects.SetSize(fxObjects.GetCount() - 1);
    }
}

bool ArenaBanner::IsBusy() const
{
    return acting && (attackPlaying || fieldPending || fieldTimer >= 0.0f || !fxObjects.IsEmpty());
}

// Messages before the first action are ignored. The skeleton's events are handled first and end
// there, so a "Damage" from the skeleton does not strike the hexes; from any other sender it does.
// Event names match in either case of letters.
int32_t ArenaBanner::OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& /*message*/)
{
    if (!acting || !eventName)
        return 0;
    if (sender && *sender == skeletonId && !skeletonId.IsNull())
    {
        if (strcasecmp(eventName, "FxStrike") == 0)
            ExecuteActions();
        else if (strcasecmp(eventName, "FxCast") == 0)
            PlayCastFx();
        return 0;
    }
    if (strcasecmp(eventName, "Damage") == 0)
        StrikeFieldEffects(sender ? *sender : ZPUID());
    return 0;
}

void ArenaBanner::PlayCastFx()
{
    if (!desc || desc->fxcast.IsEmpty() || !scene)
        return;
    const ZPUID fx = PlayLighting(desc->fxcast.GetText(), scene->GetHexCenter(hex));
    if (!fx.IsNull())
        fxObjects.Add(fx);
}

void ArenaBanner::ExecuteActions()
{
    if (!desc || !scene)
        return;
    // The units are gathered once, before the actions run, so units summoned by one action are not
    // affected by a later action of the same pass.
    CDynamicArray<MRVUNIT*> units;
    scene->GetLivingFieldUnits(units);
    for (const BannerAction& action : desc->actions)
    {
        if (action.start != actionKind)
            continue;
        switch (action.target)
        {
        case BANNER_TARGET_OWNER:
        case BANNER_TARGET_ENEMY:
        case BANNER_TARGET_ALL:
            for (MRVUNIT* unit : units)
            {
                // Sides are compared by name without regard to case. BANNER_TARGET_ALL passes both
                // conditions below and so reaches each unit in the list.
                const bool own = unit->side.EqualNoCase(side.GetText());
                if ((action.target == BANNER_TARGET_OWNER && !own) || (action.target == BANNER_TARGET_ENEMY && own))
                    continue;
                AddBannerEffect(*unit, action.effect.GetText(), side.GetText());
            }
            break;
        case BANNER_TARGET_FIELD_CENTER:
        // Nothing strikes here: the timer starts and Update launches the records that
        // PrepareFieldEffects laid down. With an empty record list the next Update stops the timer
        // again.
        case BANNER_TARGET_FIELD_RANDOM: fieldTimer = 0.0f; break;
        case BANNER_TARGET_SUMMON_WALL:
        {
            SceneGame* game = GetSceneGame();
            // In a network game the wall is summoned on the local turn alone; without a scene game
            // SummonWall still runs, and reports to the trace.
            if (!game || game->Net_IsLocalTurnOrOffline())
                SummonWall(action);
            break;
        }
        case BANNER_TARGET_TELEPORT: TeleportUnits(action); break;
        default: break;
        }
    }
}

// Lists cells in index order. Field effects leave countOccupied false and may fall on units; the
// teleport sets it, so that cells still taken stay out.
void ArenaBanner::CollectFreeCells(CDynamicArray<int32_t>& out, bool countOccupied) const
{
    out.RemoveAll();
    ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    if (!map)
        return;
    const HexGraph* graph = scene->GetGraph();
    const uint32_t mask = countOccupied ? (kNodeBlocked | kNodeOccupied) : kNodeBlocked;
    for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
        if (NodeFree(graph, int32_t(cell), mask))
            out.Add(int32_t(cell));
}

// The raw draw; callers scale it by 2 / 32768, so 16384 becomes a delay of 1.0 on the field timer.
int32_t ArenaBanner::DrawDelayMs() { return crt_rand(); }

void ArenaBanner::MarkCells(bool on)
{
    if (!scene)
        return;
    // Each side has its own mark per cell, 0 for the player's banner and 1 for the enemy's, so
    // clearing one leaves the other's standing. A banner the scene holds in neither place marks
    // nothing.
    const int32_t mark = scene->PlayerBanner.get() == this ? 0 : scene->EnemyBanner.get() == this ? 1 : -1;
    if (mark < 0)
        return;
    for (const BannerFieldEffect& record : fieldEffects)
        if (record.hex >= 0 && uint32_t(record.hex) < scene->ArenaCells.GetCount())
            scene->ArenaCells[uint32_t(record.hex)].banner[mark] = on ? 1 : 0;
}

void ArenaBanner::ClearFieldEffects()
{
    // Must come before the list is emptied, since MarkCells finds the cells through the records.
    MarkCells(false);
    fieldEffects.RemoveAll();
}

// Replaces the old records, collects hexes for each matching action, then marks the cells and
// draws the delays. An action with another target adds no record.
void ArenaBanner::PrepareFieldEffects(int32_t kind)
{
    ClearFieldEffects();
    ZPHexmap* map = desc && scene ? scene->GetHexmap() : nullptr;
    if (!map)
        return;
    const int32_t width = int32_t(map->width);
    const int32_t height = int32_t(map->height);
    const HexGraph* graph = scene->GetGraph();
    for (const BannerAction& action : desc->actions)
    {
        if (action.start != uint8_t(kind))
            continue;
        auto add = [&](int32_t cell) {
            BannerFieldEffect record;
            record.hex = cell;
            record.fxScene = action.parameter;
            record.effect = action.effect;
            fieldEffects.Add(record);
        };
        if (action.target == BANNER_TARGET_FIELD_CENTER && width > 0)
        {
            const int32_t centre = scene->ArenaCenterHex;
            const int32_t c = centre % width;
            const int32_t r = centre / width;
            // Takes four rows in each of three columns, the middle one shifted up by one. For a
            // centre at column 5, row 4 these are rows 3 to 6 of columns 4 and 6 and rows 2 to 5
            // of column 5, twelve hexes at most.
            for (int32_t d = -1; d <= 2; ++d)
            {
                const int32_t cells[3][2] = {{c - 1, r + d}, {c, r + d - 1}, {c + 1, r + d}};
                for (const auto& cr : cells)
                {
                    // Column and row are checked before they become an index. Column -1 of row 3
                    // in a map 10 wide would give cell 29, the far end of row 2.
                    if (cr[0] < 0 || cr[0] >= width || cr[1] < 0 || cr[1] >= height)
                        continue;
                    const int32_t cell = cr[0] + cr[1] * width;
                    if (NodeFree(graph, cell, kNodeBlocked))
                        add(cell);
                }
            }
        }
        else if (action.target == BANNER_TARGET_FIELD_RANDOM)
        {
            CDynamicArray<int32_t> free;
            CollectFreeCells(free, false);
            Shuffle(free, ShuffleStream(scene));
            // The first nine cells of the shuffled list are nine different random hexes; a field
            // with fewer free cells yields as many as it has.
            for (uint32_t i = 0; i < free.GetCount() && i < uint32_t(kFieldRandomCount); ++i)
                add(free[i]);
        }
    }
    MarkCells(true);
    for (BannerFieldEffect& record : fieldEffects)
        record.delay = float(DrawDelayMs()) * 2.0f / 32768.0f;
}

// Lands the effect of each waiting record that the sender may trigger. Records not launched yet
// have no FX object and are passed over.
void ArenaBanner::StrikeFieldEffects(const ZPUID& sender)
{
    for (BannerFieldEffect& record : fieldEffects)
    {
        if (record.done || record.fxObject.IsNull() || record.effect.IsEmpty())
            continue;
        // A movie strikes with its own objects only, and only while it
        // plays; any other FX takes every "Damage" event.
        if (record.fxObject.kind == MOVIE2_OBJECT_KIND)
        {
            const ZPGoMovie2* movie = ZPGoMovie2::FromUid(record.fxObject);
            if (!movie || !movie->ContainsUid(sender))
                continue;
        }
        // Set before the hex is looked at, so a record is used up even when nobody stands there,
        // and a second "Damage" event cannot apply it again.
        record.done = true;
        ZPUID target;
        if (scene && scene->GetObjectIdAtHex(record.hex, target))
            if (MRVUNIT* unit = MRVUNIT::FromId(target))
                AddBannerEffect(*unit, record.effect.GetText(), side.GetText());
    }
}

// Appends to both lists without clearing them. The same index in each belongs to one record,
// provided they come in with equal lengths.
void ArenaBanner::ListFieldEffects(CDynamicArray<int32_t>& hexes, CDynamicArray<CString>& effects) const
{
    for (const BannerFieldEffect& record : fieldEffects)
    {
        hexes.Add(record.hex);
        effects.Add(record.effect);
    }
}

// Fills one column with summoned units, one step from the side's nearest unit towards the centre
// column. It needs that side to stand wholly on one half of the field; otherwise nothing is
// summoned.
void ArenaBanner::SummonWall(const BannerAction& action)
{
    ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    if (side.IsEmpty() || action.effect.IsEmpty() || !map)
        return;
    const int32_t width = int32_t(map->width);
    const int32_t height = int32_t(map->height);
    const int32_t c0 = width > 0 ? scene->ArenaCenterHex % width : 0;
    // The smallest distances found on either side of the centre column. Width is larger than any
    // real distance and so stands for none; a unit on the centre column sets both to zero.
    int32_t f = width, b = width;
    bool any = false;
    for (const ZPUID& unitId : scene->Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !unit->side.EqualNoCase(side.GetText()) || unit->hex < 0)
            continue;
        any = true;
        const int32_t d = unit->hex % width - c0;
        if (d >= 0)
            f = std::min(f, d);
        if (d <= 0)
            b = std::min(b, -d);
    }
    if (!any)
        return;
    int32_t column;
    // With the centre at column 7 and own units in columns 10 and 12, f is 3 and the wall goes to
    // 7 + 3 - 1 = 9. With units in columns 2 and 4, b is 3 and it goes to 7 - 3 + 1 = 5. Both
    // distances set means units on both halves, or on the centre, and ends the call.
    if (b == width)
    {
        if (f == width)
            return;
        column = c0 + f - 1;
    }
    else
    {
        if (f != width)
            return;
        column = c0 - b + 1;
    }
    if (column < 0 || column >= width)
        return;
    const HexGraph* graph = scene->GetGraph();
    SceneGame* game = GetSceneGame();
    for (int32_t row = 0; row < height; ++row)
    {
        const int32_t cell = column + row * width;
        if (!NodeFree(graph, cell, kNodeBlocked | kNodeOccupied))
            continue;
        if (s_trace)
            s_trace->Summon(action.effect.GetText(), side.GetText(), cell);
        if (game)
            game->SummonUnit(action.effect.GetText(), side.GetText(), cell);
    }
    // Sent once after the whole column, not after each summoned unit.
    if (game)
        game->Tell(ArenaRebuildUnitPanels{});
}

void ArenaBanner::TeleportUnits(const BannerAction& action)
{
    ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    if (!map)
        return;
    CDynamicArray<MRVUNIT*> units;
    scene->GetLivingFieldUnits(units);
    HexGraph* graph = scene->GetGraph();
    // The units' own hexes are released first, so they count as free below and units can trade
    // places.
    for (MRVUNIT* unit : units)
        if (graph && unit->hex >= 0)
            graph->ClearCellFlags(uint32_t(unit->hex), kNodeOccupied);
    CDynamicArray<int32_t> free;
    CollectFreeCells(free, true);
    Shuffle(free, ShuffleStream(scene));
    const uint32_t cellCount = free.GetCount();
    // Both lists bound the pairs: with fewer free cells than units the
    // running index never leaves the cell list.
    const uint32_t n = std::min(units.GetCount(), cellCount);
    // Spare cells past the first n are used first to replace a cell that a unit already stands on;
    // when they run out the index wraps to the start.
    uint32_t j = n;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (free[i] != units[i]->hex)
            continue;
        if (j >= cellCount)
            j = 0;
        // Swapping a cell with itself would leave the unit where it is. With three units, three
        // cells and a clash at i = 0, j wraps from 3 to 0, moves on to 1, and cells 0 and 1 change
        // places.
        if (j == i)
            j = j + 1 >= cellCount ? 0 : j + 1;
        std::swap(free[i], free[j]);
        ++j;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        MRVUNIT& unit = *units[i];
        const int32_t from = unit.hex;
        const int32_t to = free[i];
        // Still possible when one cell is all there is; the unit then stays, without FX or trace.
        if (to == from)
            continue;
        const Vector3 at = CellPosition(*map, to);
        const float p[3] = {at.x, at.y, at.z};
        const float r[3] = {unit.rotation[0], unit.rotation[1], unit.rotation[2]};
        unit.SetPosition(p, r, to);
        unit.UpdateScenePosition();
        if (s_trace)
            s_trace->Teleport(unit, from, to);
        const ZPUID fx = PlayLighting(action.parameter.GetText(), at);
        if (!fx.IsNull())
            fxObjects.Add(fx);
    }
    // Follows the loop because a unit may take a hex that another one leaves later in the same
    // loop.
    scene->PlaceUnitsOnHexes();
}

// Stores the side, item, hex and position, and of each record its hex and two names. Delays and
// the done state are not written; Read draws new delays and starts the records afresh. Names and
// their order must match what Read expects.
void ArenaBanner::Write(std::string& out) const
{
    char line[512];
    std::snprintf(line, sizeof line, "arena_banner \"%s\" \"%s\" %d %.3f %.3f %.3f\n", side.GetText(), item.GetText(),
                  hex, double(position.x), double(position.y), double(position.z));
    out += line;
    out += "{\n";
    if (!fieldEffects.IsEmpty())
    {
        out += "  field_hexes 1 " + std::to_string(fieldEffects.GetCount()) + "\n";
        for (const BannerFieldEffect& record : fieldEffects)
        {
            std::snprintf(line, sizeof line, "      %d \"%s\" \"%s\"\n", record.hex, record.fxScene.GetText(),
                          record.effect.GetText());
            out += line;
        }
    }
    out += "}\n";
}

bool ArenaBanner::Read(ZP_PARSER& parser)
{
    if (parser.GetToken() != BLOCK_IN)
        return false;
    actionKind = 0;
    for (;;)
    {
        const int32_t token = parser.GetToken();
        if (token == BLOCK_OUT)
            return true;
        if (token == END_OF_DATA || token == TOKEN_END)
            return false;
        if (strcasecmp(parser.GetTokenText(), "field_hexes") != 0)
            continue;
        // A further "field_hexes" entry replaces the records of the one before, with their cell
        // marks.
        ClearFieldEffects();
        // The first number after the key is read past; the second is the record count.
        parser.GetInt();
        const int32_t count = parser.GetInt();
        // The count comes from the saved game: records are read one by one
        // while the block still holds them, never sized from the count.
        for (int32_t i = 0; i < count && i < kMaxSavedFieldRecords; ++i)
        {
            int32_t next = parser.GetToken();
            while (next == LINEFEED)
                next = parser.GetToken();
            if (next == BLOCK_OUT)
            {
                // The block ended before the count was reached. This exit skips the marking after
                // the loop, so it marks the cells itself.
                MarkCells(true);
                return true;
            }
            // A minus sign arrives as a token of its own, so a negative hex begins with it. The
            // token is put back below to let GetInt read the number with its sign.
            if (next != NUMBER && next != MINUS)
                break;
            parser.UngetToken();
            BannerFieldEffect record;
            record.hex = parser.GetInt();
            record.fxScene = parser.GetString();
            record.effect = parser.GetString();
            // A name the block cannot hold again (a double quote, a control
            // byte) is no name a banner gave: the record is left out.
            if (!IsSavedName(record.fxScene) || !IsSavedName(record.effect))
            {
                LogWarning("arena_banner : field effect of hex %d dropped, bad name", record.hex);
                continue;
            }
            record.delay = float(DrawDelayMs()) * 2.0f / 32768.0f;
            fieldEffects.Add(record);
        }
        MarkCells(true);
    }
}
