// Attacks of a unit: the plain and the skill attack, the animation events
// that show their FX and land their hits, and the queries about roles,
// targets, hostility and zones of control.
#include "Headers/zp_igobject.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_grass.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <string>

namespace {


const char* Text(const CString& s) { return s.GetText() ? s.GetText() : ""; }

bool SameSide(const MRVUNIT& a, const MRVUNIT& b) { return TextEqualNoCase(Text(a.side), Text(b.side)); }

// The centre of a hex in the unit's graph, the origin without one.
Vector3 HexPoint(const MRVUNIT& unit, int32_t at)
{
    if (unit.graph && at >= 0 && uint32_t(at) < unit.graph->GetNodes().GetCount())
        return unit.graph->GetCellPosition(uint32_t(at));
    return Vector3(unit.position[0], unit.position[1], unit.position[2]);
}

constexpr float kTurnRate = 7.0f;

// Whether the model plays the animation or changes to it next; false while
// the unit is stopped or has no model.
bool IsPlayingOrNext(const MRVUNIT& unit, const char* animation)
{
    SkeletonInterface* skeleton = unit.stopped ? nullptr : FindSkeleton(unit.model);
    return skeleton && (skeleton->IsInState(animation) || skeleton->IsChangingTo(animation));
}

void ReplaceTop(MRVUNIT& unit, int32_t type)
{
    unit.PopState();
    unit.PushState(uint32_t(type), -1);
}

void ShowUnitMessage(const MRVUNIT& unit, const char* key)
{
    if (UnitGame* game = GetUnitGame())
        game->ShowBattleMessage(unit.mode == 1 ? BattleMessageSettings::ArenaBattleMessageFont.GetText()
                                               : BattleMessageSettings::WorldmapBattleMessageFont.GetText(),
                                uint32_t(BattleMessageSettings::ErrorBattleMessageColor), unit.position, TranslateText(key, key));
}

// Objects named "hexinfo" below the object, at their own positions (the
// character scene's space, which is the unit's).
void CollectMarkers(const ZPUID& root, int depth, CDynamicArray<Vector3>& out)
{
    ZPIGObject* object = root.IsNull() ? nullptr : ZPIGObject::FromUid(root);
    if (!object || depth > 64)
        return;
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
    {
        const ZPUID child = object->children[i];
        ZPIGObject* childObject = ZPIGObject::FromUid(child);
        if (!childObject)
            continue;
        if (strcasecmp(Text(childObject->name), "hexinfo") == 0)
            out.Add(childObject->position);
        CollectMarkers(child, depth + 1, out);
    }
}

} // namespace

bool CompareUnitsByNetworkId(const ZPUID& a, const ZPUID& b)
{
    const MRVUNIT* ua = MRVUNIT::FromId(a);
    const MRVUNIT* ub = MRVUNIT::FromId(b);
    const int32_t na = ua ? ua->networkId : -1, nb = ub ? ub->networkId : -1;
    return na < nb;
}

CString GetUnitIdText(const ZPUID& unit)
{
    const MRVUNIT* u = MRVUNIT::FromId(unit);
    return u ? u->unitId : CString();
}

void MRVUNIT::SetTarget(MRVUNIT* targetUnit, bool flag1, bool flag2)
{
    target = targetUnit ? targetUnit->id : ZPUID();
    if (targetUnit && targetUnit->targetFlags[0])
    {
        targetFlags[0] = targetUnit->targetFlags[0];
        targetFlags[1] = targetUnit->targetFlags[1];
    }
    else
    {
        targetFlags[0] = flag1;
        targetFlags[1] = flag2;
    }
}

uint32_t MRVUNIT::StartAttack(int32_t hexTarget, bool send)
{
    const uint32_t serial = PushState(MRV_STATE_ATTACK, -1);
    targetHex = hexTarget;
    UnitGame* game = GetUnitGame();
    MRVUNIT* onHex = game ? game->ArenaMap().GetUnitCoveringHex(hexTarget) : nullptr;
    // Healers aim at their own side, everyone else at the others.
    if (onHex && SameSide(*onHex, *this) != IsHealer())
        onHex = nullptr;
    SetTarget(onHex, false, false);
    struck = false;
    PlayAnimation("Attack", 1, 1.0f);
    attackAnimationStarted = true;
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    if (fx && game && game->GetGameMode() == MRV_GAME_MODE_ARENA && Desc().unit_class == MRV_UNIT_CLASS_CASTER)
        fx->SetFadeState(1);
    if (game && game->IsNetworkGame() && send)
    {
        game->ReportUnitAttackSent(*this, hexTarget);
        game->Net_SendUnitAttack(this, hexTarget);
    }
    return serial;
}

uint32_t MRVUNIT::BeginAttack(MRVUNIT* targetUnit, const MRVSKILL* skill, int32_t hexTarget)
{
    attackSkill = skill;
    targetHex = hexTarget;
    target = targetUnit ? targetUnit->id : ZPUID();
    ResetStates(true);
    const uint32_t serial = PushState(MRV_STATE_SKILL_ATTACK, -1);
    PlayAnimation("Attack", 1, 1.0f);
    attackAnimationStarted = true;
    struck = false;
    return serial;
}

void MRVUNIT::StrikeSkill()
{
    if (struck)
        return;
    struck = true;
    if (UnitGame* game = GetUnitGame())
    {
        MRVUNIT* other = MRVUNIT::FromId(target);
        game->UseSkill(attackSkill, this, hex, other, targetHex);
    }
    targetHex = -1;
    target = ZPUID();
}

void MRVUNIT::ResolveAttackHits()
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        fx->SetFadeState(2);
    const MRVUNITDESC& d = Desc();
    if (hp == 0 || (d.atck_all && struck) || targetHex == -1)
        return;
    struck = true;
    CDynamicArray<ZPUID> targets;
    GetTargetsAt(targetHex, targets);
    std::vector<ZPUID> order(targets.begin(), targets.end());
    if (game->IsNetworkGame())
        std::stable_sort(order.begin(), order.end(), CompareUnitsByNetworkId);

    std::string names;
    CDynamicArray<ZPUID> reached;
    for (const ZPUID& t : order)
    {
        if (!names.empty())
            names += ", ";
        names += Text(GetUnitIdText(t));
        reached.Add(t);
    }
    const char* reach = d.atck_zone ? "zone" : d.atck_all ? "all" : "one";
    LogTrace("'%s' %s %s: %s", Text(unitId), IsHealer() ? "heals" : "attacks", reach, names.c_str());
    game->ReportAttackHits(*this, IsHealer(), reach, reached);

    const bool node = IsOnPowerNode(d.unit_class, hex);
    UpdateStats();
    if (IsHealer())
    {
        const int32_t amount = stats.GetDmg();
        for (const ZPUID& t : order)
            if (MRVUNIT* u = MRVUNIT::FromId(t))
            {
                u->Heal(amount, this, node);
                AddAttackerRecord(u, MRV_SKILL_ON_ATTACK, u->hex);
            }
        return;
    }
    bool landed = false;
    int64_t total = 0;
    for (const ZPUID& t : order)
        if (MRVUNIT* u = MRVUNIT::FromId(t))
        {
            int32_t dealt = 0;
            if (u->ApplyDamage(this, &random, node, 100, -1, &dealt))
            {
                landed = true;
                total += dealt;
                if (dealt > 0)
                    AddAttackerRecord(u, MRV_SKILL_ON_ATTACK, u->hex);
            }
        }
    if (landed && node && game->CanShowBattleMessage())
        game->ShowBattleMessage(BattleMessageSettings::ArenaBattleMessageFont.GetText(), uint32_t(BattleMessageSettings::BuffBattleMessageColor), position,
                                TranslateText("msg_PowerNode", "msg_PowerNode"));
    const int32_t vampire = stats.GetDerived(MRV_STAT_VAMPIRE);
    if (vampire != 0)
    {
        const int64_t gain = int64_t(vampire) * total / 100;
        const int64_t wanted = int64_t(hp) + gain;
        const int32_t change = SetHp(int32_t(std::clamp<int64_t>(wanted, 0, INT32_MAX)));
        if (change != 0 && game->CanShowBattleMessage())
            game->ShowBattleMessage(BattleMessageSettings::ArenaBattleMessageFont.GetText(), uint32_t(BattleMessageSettings::HealBattleMessageColor), position,
                                    ("+" + std::to_string(change)).c_str());
    }
}

void MRVUNIT::PlayAttackFx()
{
    if (hp == 0 || targetHex == -1)
        return;
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    if (!fx)
        return;
    const MRVUNITDESC& d = Desc();
    const Vector3 point = HexPoint(*this, targetHex);
    std::string name = Text(d.fxproc), scene = Text(d.fxscene);
    if (name.empty() && scene.empty())
    {
        name = "lighting";
        scene = "resources\\fx_small_attack_damage.scene";
    }
    if (d.atck_all && !d.atck_zone)
    {
        CDynamicArray<ZPUID> targets;
        GetTargetsAt(targetHex, targets);
        for (MRVFXOBJECT* played : fx->PlayFxOnTargets(this, targets, name.c_str(), scene.c_str(), d.no_rotate == 0))
            AddFx(played);
        for (const ZPUID& t : targets)
            if (const MRVUNIT* u = MRVUNIT::FromId(t))
                DrawGrassTrail(u->position);
        return;
    }
    if (d.atck_zone)
    {
        CDynamicArray<ZPUID> targets;
        GetTargetsAt(targetHex, targets);
        bool any = false;
        for (const ZPUID& t : targets)
            if (MRVUNIT* u = MRVUNIT::FromId(t))
            {
                AddFx(fx->PlayFx(any ? ZPUID() : id, name.c_str(), scene.c_str(), u->position));
                DrawGrassTrail(u->position);
                any = true;
            }
        if (!any)
        {
            const float at[3] = {point.x, point.y, point.z};
            AddFx(fx->PlayFx(id, name.c_str(), scene.c_str(), at));
            DrawGrassTrail(at);
        }
        return;
    }
    MRVUNIT* other = MRVUNIT::FromId(target);
    if (d.fxscene_xsize && other && other->Desc().nodesx >= 2)
    {
        const size_t dot = scene.rfind('.');
        const std::string stem = dot == std::string::npos ? scene : scene.substr(0, dot);
        const std::string ext = dot == std::string::npos ? std::string() : scene.substr(dot + 1);
        scene = stem + "_" + std::to_string(other->Desc().nodesx) + "x." + ext;
    }
    AddFx(fx->PlayFxOnUnit(this, other, &point, name.c_str(), scene.c_str(), false, d.no_rotate == 0));
    const float at[3] = {point.x, point.y, point.z};
    DrawGrassTrail(at);
}

void MRVUNIT::PlayCastFx()
{
    const MRVUNITDESC& d = Desc();
    if (d.fxcast.IsEmpty())
    {
        LogWarning("Unit \"%s\" fxcast scene not set", Text(d.id));
        return;
    }
    Vector3 point = graph && targetHex >= 0 ? HexPoint(*this, targetHex)
                                            : Vector3(position[0], position[1], position[2] - 5.0f);
    struck = false;
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        AddFx(fx->PlayFxOnUnit(this, MRVUNIT::FromId(target), targetHex == -1 ? nullptr : &point, "lighting",
                               Text(d.fxcast), false, d.no_rotate == 0));
}

void MRVUNIT::PlayActionSound(const char* soundEvent, const char* volumeText)
{
    float factor = 1.0f;
    if (volumeText && volumeText[0])
    {
        char* end = nullptr;
        const double v = std::strtod(volumeText, &end);
        if (end && *end == '\0' && end != volumeText)
            factor = float(v * 0.01);
    }
    const float volume = std::clamp(UnitRules::fPersonActionSoundVolume, 0.0f, 1.0f) * factor;
    if (UnitGame* game = GetUnitGame())
        game->PlayUnitActionSound(*this, soundEvent, volume);
}

int32_t MRVUNIT::OnMessage(const char* eventName, const ZPUID*, MESSAGE& message)
{
    if (!eventName)
        return 0;
    const bool skill = GetState() == MRV_STATE_SKILL_ATTACK;
    if (strcasecmp(eventName, "Damage") == 0)
        skill ? StrikeSkill() : ResolveAttackHits();
    else if (strcasecmp(eventName, "DelayedFx") == 0)
    {
    }
    else if (strcasecmp(eventName, "FxStrike") == 0)
        skill ? StrikeSkill() : PlayAttackFx();
    else if (strcasecmp(eventName, "Strike") == 0)
    {
        if (skill)
            StrikeSkill();
        else
        {
            PlayAttackFx();
            ResolveAttackHits();
        }
    }
    else if (strcasecmp(eventName, "fxcast") == 0)
        skill ? StrikeSkill() : PlayCastFx();
    else if (strncasecmp(eventName, "snd_", 4) == 0)
    {
        // Up to two text arguments: the sound event and its volume.
        std::string sound, volume;
        if (message.PeekType() == 's')
            if (const char* s = message.GetString())
                sound = s;
        if (message.PeekType() == 's')
            if (const char* v = message.GetString())
                volume = v;
        PlayActionSound(sound.empty() ? eventName : sound.c_str(), volume.c_str());
    }
    else if (UnitGame* game = GetUnitGame())
        game->OnUnitEvent(*this, eventName, message);
    return 0;
}

bool MRVUNIT::IsHealer() const { return Desc().healer != 0; }

bool MRVUNIT::HasAreaAttack() const { return Desc().atck_zone != 0 || Desc().atck_all != 0; }

bool MRVUNIT::IsPartyAllHealers() const
{
    if (hp > 0 && !IsHealer())
        return false;
    for (const ZPUID& member : partyMembers)
        if (const MRVUNIT* u = MRVUNIT::FromId(member))
            if (u != this && u->hp > 0 && !u->IsHealer())
                return false;
    return true;
}

CString MRVUNIT::GetUnitClassString() const
{
    switch (Desc().unit_class)
    {
    case MRV_UNIT_CLASS_MELEE: return "MELEE";
    case MRV_UNIT_CLASS_CASTER: return "CASTER";
    case MRV_UNIT_CLASS_RANGE: return "RANGE";
    case MRV_UNIT_CLASS_ROGUE: return "ROGUE";
    default:
        LogWarning("MRVUNIT::GetUnitClassString : unknown unit class id");
        return "UNKNOWN UNITCLASS";
    }
}

bool MRVUNIT::IsValidTarget(const MRVUNIT* caster, const MRVUNIT* targetUnit, const MRVSKILL* skill) const
{
    if (!skill || !targetUnit)
        return false;
    if (skill->cast_target == MRV_SKILL_TARGET_ANY)
        return true;
    if (!caster)
        return false;
    switch (skill->cast_target)
    {
    case MRV_SKILL_TARGET_SELF: return caster == targetUnit || SameSide(*caster, *targetUnit);
    case MRV_SKILL_TARGET_FRIENDLY: return SameSide(*caster, *targetUnit);
    case MRV_SKILL_TARGET_ENEMY: return !SameSide(*caster, *targetUnit);
    default: return false;
    }
}

bool MRVUNIT::WasBattleWith(const char* sideName) const
{
    const char* n = sideName ? sideName : "";
    for (const CString& partner : battlePartners)
        if (strcasecmp(Text(partner), n) == 0)
            return true;
    return false;
}

void MRVUNIT::AddWasBattleWith(const char* sideName)
{
    if (!WasBattleWith(sideName))
        battlePartners.push_back(CString(sideName ? sideName : ""));
}

bool MRVUNIT::IsHostileTo(const char* sideName) const
{
    const char* n = sideName ? sideName : "";
    if (removed || story || IsInTown() || IsInside() || !dialog.IsEmpty() || strcasecmp(Text(side), n) == 0 ||
        !HasHitPointsOrAliveMembers())
        return false;
    UnitGame* game = GetUnitGame();
    if (game && WasBattleWith(n))
    {
        const MRV_PLAYSIDE* other = game->GetPlaysideByRaceName(n);
        if (other && other->playerType == 0 && !game->IsHexSeenByHumanSide(hex))
            return false;
    }
    return true;
}

bool MRVUNIT::IsInZoneOfControl(MRVUNIT* other, int32_t otherHex)
{
    UnitGame* game = GetUnitGame();
    const HexGraph* arena = game ? game->ArenaMap().GetGraph() : nullptr;
    if (!other || !arena)
        return false;
    CDynamicArray<uint32_t> own, theirs, zone;
    GetCellsAt(hex, own);
    other->GetCellsAt(otherHex, theirs);
    const int32_t radius = Desc().control;
    if (radius < 0)
        return false;
    for (uint32_t cell : own)
        arena->grid.CollectCellsInRadius(uint32_t(radius), cell, zone);
    for (uint32_t cell : theirs)
        for (uint32_t z : zone)
            if (z == cell)
                return true;
    return false;
}

bool MRVUNIT::SideAllowsRetreat() const
{
    UnitGame* game = GetUnitGame();
    const MRV_PLAYSIDE* playside = game ? game->GetPlaysideByRaceName(Text(side)) : nullptr;
    return !playside || playside->allowRetreat;
}

bool MRVUNIT::IsOnPowerNode(int32_t unitClass, int32_t at)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return false;
    switch (unitClass)
    {
    case MRV_UNIT_CLASS_MELEE: return game->IsHexInZone("sn_melee", at);
    case MRV_UNIT_CLASS_CASTER: return game->IsHexInZone("sn_magic", at);
    case MRV_UNIT_CLASS_RANGE: return game->IsHexInZone("sn_range", at);
    case MRV_UNIT_CLASS_ROGUE: return game->IsHexInZone("sn_melee", at) || game->IsHexInZone("sn_range", at);
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// The attack states of the update

void MRVUNIT::StepAttackAtHex()
{
    const int32_t at = GetStateParam();
    if (at == -1)
    {
        ReplaceTop(*this, MRV_STATE_FINISHED);
        return;
    }
    CDynamicArray<ZPUID> targets;
    if (GetTargetsAt(at, targets) == 0)
    {
        ReplaceTop(*this, MRV_STATE_IDLE);
        PlayAnimation("Idle", 1, 1.0f);
        return;
    }
    // In reach: a target can be hit from where the unit stands.
    CDynamicArray<uint32_t> approach, cells;
    CDynamicArray<ZPUID> units;
    const bool reachable = FindPath(at, approach, cells, units) && approach.GetCount() == 0;
    UnitGame* game = GetUnitGame();
    if (game && game->IsAttackWithoutMove())
    {
        if (reachable)
            StartAttack(at, true);
        else
        {
            ReplaceTop(*this, MRV_STATE_IDLE);
            PlayAnimation("Idle", 1, 1.0f);
        }
        return;
    }
    if (reachable)
    {
        if (game && game->RequestCover(*this, at))
            game->ChooseCoverUnit(*this, at);
        else
            StartAttack(at, true);
        return;
    }
    if (!IsOrderedState() && GetRemainingMovePoints() <= 0)
    {
        if (game && game->IsLocalUnit(id))
        {
            ReplaceTop(*this, MRV_STATE_IDLE);
            ShowUnitMessage(*this, "NoMovepoints");
        }
        else
            PushState(MRV_STATE_FINISHED, -1);
        return;
    }
    CDynamicArray<uint32_t> way;
    const int32_t end = FindApproachPath(at, way);
    if (end == -1)
    {
        if (!game || !game->IsComputerUnit(id))
            ShowUnitMessage(*this, "sid_cantmoveblocked");
        ResetStates(true);
        PushState(MRV_STATE_IDLE, -1);
        return;
    }
    SetPath(way);
    moveTargetHex = end;
    pathTarget = end;
    mapRefresh = true;
    // The attack state stays below the walk and is taken up again after it.
    PushState(MRV_STATE_WALK, -1);
}

void MRVUNIT::StepUseItem()
{
    UnitGame* game = GetUnitGame();
    if (mode != 1 || !game)
        return;
    MRVUNIT* on = FromId(target);
    if (!on)
        on = this;
    // The acting unit (the one in this state) uses the item, whichever unit
    // was last selected; the leader of its side in the battle, who carries
    // the item and its use points, pays for it.
    MRVUNIT* user = this;
    MRVUNIT* payer = game->GetArenaActiveUnit();
    if (!payer)
        payer = user;
    const MRVITEM* item = game->GetUsedItem();
    const bool used = user && item && user->UseItem(item, on, payer, user, true);
    game->SetUsedItem(nullptr);
    game->Tell(ArenaItemUsed{});
    game->ResetTargeting();
    game->ClearTargeting();
    game->SetCursor(0);
    SetTarget(nullptr, false, false);
    // The state goes before the points are spent: spending pushes the next
    // state (or finishes the turn), which must not sit above a use-item
    // state that would use the item again.
    PopState();
    if (used)
        SpendActionPoints(1);
}

void MRVUNIT::StepAttack(float t)
{
    const bool playing = IsPlayingOrNext(*this, "Attack");
    if (!playing)
    {
        if (attackAnimationStarted)
        {
            // The animation ran out: the attack is over. A unit without a
            // skeleton has no clip to send its strike: it strikes now, as
            // it would on every other machine.
            if (!struck && !FindSkeleton(model))
            {
                LogTrace("'%s' ends its attack without a skeleton (scene %d, model %d, released %d, removed %d, "
                         "in gui %d)",
                         unitId.GetText(), int(ZPIGObject::FromUid(visibleScene) != nullptr),
                         int(ZPIGObject::FromUid(model) != nullptr), int(sceneReleased), int(removed), int(shownInGui));
                PlayAttackFx();
                ResolveAttackHits();
            }
            PlayAnimation("Idle", 1, 1.0f);
            PopState();
            if (GetState() == MRV_STATE_ATTACK_AT_HEX)
                PopState();
            SpendActionPoints(1);
            return;
        }
        PlayAnimation("Attack", 1, 1.0f);
        attackAnimationStarted = true;
    }
    else if (!attackAnimationStarted)
    {
        PlayAnimation("Attack", 1, 1.0f);
        attackAnimationStarted = true;
    }
    if (graph && targetHex >= 0 && targetHex != hex && uint32_t(targetHex) < graph->GetNodes().GetCount() &&
        !Desc().no_rotate)
        TurnTowards(graph->GetCellPosition(uint32_t(targetHex)), kTurnRate, t);
}

void MRVUNIT::StepSkillAttack()
{
    if (IsPlayingOrNext(*this, "Attack") || !attackAnimationStarted)
        return;
    if (!struck && !FindSkeleton(model))
        StrikeSkill();
    PlayAnimation("Idle", 1, 1.0f);
    PopState();
    ReportSpentSkill();
}

void MRVUNIT::StepCover(float t)
{
    PlayAnimation("Idle", 1, 1.0f);
    UnitGame* game = GetUnitGame();
    if (!game || game->GetCoverUnit() != id)
        return;
    if (const MRVUNIT* active = FromId(game->GetSelectedUnitId()))
        if (active != this)
            TurnTowards(Vector3(active->position[0], active->position[1], active->position[2]), kTurnRate, t);
}

// ---------------------------------------------------------------------------
// Grass trails, FX, the centre bone and hex-info markers

void MRVUNIT::DrawGrassTrail(const float (&point)[3])
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    const UnitMap& scene = game->GetGameMode() == MRV_GAME_MODE_ARENA ? game->ArenaMap() : game->WorldMap();
    HexmapGrass* grass = scene.GetHexmap() ? scene.GetHexmap()->grass.get() : nullptr;
    if (!scene.HasGrass() && !grass)
        return;
    const float dx = point[0] - position[0], dy = point[1] - position[1], dz = point[2] - position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float time = UnitRules::GrassAttackTrailTime;
    const float speed = time > 0.0f ? distance / time : 0.0f;
    if (grass)
        grass->AddImpulseRect(Vector3(point[0], point[1], point[2]), Vector3(position[0], position[1], position[2]),
                              UnitRules::GrassAttackTrailWidth, UnitRules::GrassAttackTrailAmplitude, speed);
    game->AddGrassTrail(point, position, UnitRules::GrassAttackTrailWidth, UnitRules::GrassAttackTrailAmplitude, speed);
}

void MRVUNIT::AddFx(MRVFXOBJECT* fx)
{
    if (!fx)
        return;
    for (uint32_t i = fxList.GetCount(); i-- > 0;)
        if (!MRVFXOBJECT::FromId(fxList[i]))
            fxList.RemoveAt(i);
    fxList.Add(fx->GetId());
}

bool MRVUNIT::HasRunningFx(bool skipMovies)
{
    for (const ZPUID& fxId : fxList)
        if (MRVFXOBJECT* fx = MRVFXOBJECT::FromId(fxId))
        {
            if (skipMovies && fx->GetMovieFlag())
                continue;
            if (!fx->IsDone())
                return true;
        }
    return false;
}

Vector3 MRVUNIT::GetCenterBonePosition()
{
    const Vector3 own(position[0], position[1], position[2]);
    ZPIGObject* scene = visibleScene.IsNull() ? nullptr : ZPIGObject::FromUid(visibleScene);
    SkeletonInterface* skeleton = scene ? FindSkeleton(model) : nullptr;
    if (!skeleton)
        return own;
    const int32_t bone = skeleton->FindBone(Text(Desc().centerbone));
    Matrix4 matrix;
    if (bone < 0 || !skeleton->GetBoneMatrix(bone, matrix, false))
        return own;
    return Vector3(matrix.m[12], matrix.m[13], matrix.m[14]);
}

void MRVUNIT::CollectHexInfoMarkers()
{
    footprint.RemoveAll();
    if (mode == 1)
        CollectMarkers(visibleScene, 0, footprint);
}

// ---------------------------------------------------------------------------
// Where a world-map walk stops

int32_t MRVUNIT::FindPathStop(CDynamicArray<ZPUID>& out)
{
    out.RemoveAll();
    UnitGame* game = GetUnitGame();
    if (!game || path.GetCount() == 0 || !game->WorldMap().GetGraph())
        return -1;
    int32_t stop = game->FindFirstHexInHostileZone(path, *this);
    for (const ZPUID& otherId : game->WorldMap().GetUnits())
    {
        MRVUNIT* other = FromId(otherId);
        if (!other || other == this || other->removed || other->hidden ||
            game->WorldMap().IsHexHidden(other->hex))
            continue;
        for (uint32_t j = 0; j < path.GetCount(); ++j)
            if (other->hex == int32_t(path[j]))
            {
                out.Add(other->id);
                if (!SameSide(*other, *this) && other->dialog.IsEmpty() && (stop == -1 || int32_t(j) < stop))
                    stop = int32_t(j);
                break;
            }
    }
    return stop;
}
