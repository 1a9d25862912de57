// Veterans: the local human's leaders kept from one mission to the next,
// stored at the mission's end, placed by name on the next map, brought back
// by the screens, saved with the game and written at map start so that a
// restart brings the same veterans back; a mission they were not kept for
// releases them.

#include "game/core/profiles/gmMRVCoreProfiles.h"

#include "game/core/gmMRVCore.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>

namespace {

// Moves units between the world scene and a list of kept ids. StoreVeterans takes the local
// player's units out of the scene and notes the mission they are meant for, KeepVeteransFor frees
// them when a different one starts, and PlaceVeteransOnMap swaps them in for map units of the same
// name. Being listed means being owned: ClearVeteranUnits deletes what the list holds, so
// TakeVeteran must strike a unit off when it returns to play. The list holds ids, not pointers,
// and the loops pass over those that no longer resolve.
bool SameVeteranName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

bool IsRaceLeader(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->race_leader != 0;
}

// The profile a veteran was made from (its description id).
const char* VeteranProfile(const MRVUNIT& unit)
{
    // The unit's own profile name goes before its description's id. A unit with neither gives an
    // empty string, not null, so the callers can compare it directly.
    if (!unit.profileName.IsEmpty())
        return unit.profileName.GetText();
    return unit.desc ? unit.desc->id.GetText() : "";
}

} // namespace

void CoreProfiles::ClearVeteranUnits()
{
    // Deleting a null pointer does nothing, so an id that no longer resolves needs no test.
    for (const ZPUID& id : veteranUnits)
        delete MRVUNIT::FromId(id);
    veteranUnits.RemoveAll();
}

uint32_t CoreProfiles::CountVeteranUnits() const
{
    uint32_t count = 0;
    for (const ZPUID& id : veteranUnits)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            count += IsRaceLeader(*unit) ? 1 : 0;
    return count;
}

void CoreProfiles::GetVeteranUnits(CDynamicArray<ZPUID>& out) const
{
    for (const ZPUID& id : veteranUnits)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (IsRaceLeader(*unit))
                out.Add(id);
}

bool CoreProfiles::AddVeteranUnit(const ZPUID& id)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit)
        return false;
    unit->ReleaseScene();
    unit->hidden = true;
    veteranUnits.Add(id);
    return true;
}

void CoreProfiles::AddVeteranUnit(const ZPUID& unit, const char*)
{
    AddVeteranUnit(unit);
}

bool CoreProfiles::FindVeteranUnitByName(const char* name, ZPUID& out, int32_t* index) const
{
    // Cleared first, so a failed search leaves an empty id and not the caller's old one. The index
    // is left untouched in that case.
    out = ZPUID();
    for (uint32_t i = 0; i < veteranUnits.GetCount(); ++i)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(veteranUnits[i]);
        if (!unit)
            continue;
        if (name && *name && !SameVeteranName(unit->unitId, name) && strcasecmp(VeteranProfile(*unit), name) != 0)
            continue;
        out = veteranUnits[i];
        // The place counts every entry of the kept list, also those GetVeteranUnits leaves out, so
        // it is no index into that filtered result.
        if (index)
            *index = int32_t(i);
        return true;
    }
    return false;
}

bool CoreProfiles::FindVeteranUnit(ZPUID& out, const char* name, const char* descriptionId) const
{
    out = ZPUID();
    for (const ZPUID& id : veteranUnits)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        if (name && *name && !SameVeteranName(unit->unitId, name))
            continue;
        // Here both filters must fit, while FindVeteranUnitByName is content when its one name
        // fits either the unique name or the profile.
        if (descriptionId && *descriptionId && strcasecmp(VeteranProfile(*unit), descriptionId) != 0)
            continue;
        out = id;
        return true;
    }
    return false;
}

bool CoreProfiles::TakeVeteran(const ZPUID& id)
{
    const int32_t at = IndexOfUid(veteranUnits, id);
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (at < 0 || !unit)
        return false;
    // Without a world map the unit still leaves the list: a veteran handed
    // out by CreateUnit must not stay kept (it would be freed twice).
    const bool onMap = core.worldScene.GetHexmap() != nullptr;
    if (onMap)
        unit->SetMap(core.worldScene.GetGraph());
    // A unit marked as removed gets its counters and hit points renewed below, but is neither
    // shown nor given a scene.
    if (onMap && !unit->removed)
    {
        // Fully opaque: whatever fade it had ends as a finished fade-in.
        unit->fadeMode = 1;
        unit->fadeElapsed = unit->fadeDuration;
        unit->SetTransparency(0.0f);
        unit->ReleaseScene();
        unit->hidden = false;
        // Without graphics the unit is in play all the same, just with no scene loaded.
        if (CoreGraphics())
            unit->LoadScene(unit->GetSceneParentGroup(), false, true);
    }
    unit->spentAp = 0;
    // Mode 1 uses the second counter, all other modes the first; only the counter of the present
    // mode is cleared.
    unit->movesSpent[unit->mode == 1 ? 1 : 0] = 0;
    unit->spentCover = 0;
    unit->arenaCounters[0] = 0;
    unit->arenaCounters[1] = 0;
    unit->ClampIniChange(0);
    unit->stackPosition[0] = -1;
    unit->stackPosition[1] = -1;
    // The stats are refreshed before the maximum is read, so that the unit is filled up to its
    // present hit points limit.
    unit->UpdateStats();
    unit->SetHp(unit->GetMaxHp());
    veteranUnits.RemoveAt(uint32_t(at));
    return true;
}

void CoreProfiles::PlaceVeteransOnMap()
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    // The step back at the end of a replacement is harmless at i = 0: the unsigned index wraps and
    // ++i brings it to 0 again. Each replacement takes one veteran off the list, so the repeats
    // end.
    for (uint32_t i = 0; i < core.worldScene.Units.GetCount(); ++i)
    {
        MRVUNIT* mapUnit = MRVUNIT::FromId(core.worldScene.Units[i]);
        // Units without a name are passed over on both sides, or any unnamed veteran would match
        // any unnamed map unit.
        if (!mapUnit || mapUnit->unitId.IsEmpty())
            continue;
        MRVUNIT* veteran = nullptr;
        for (const ZPUID& id : veteranUnits)
            if (MRVUNIT* candidate = MRVUNIT::FromId(id))
                if (!candidate->unitId.IsEmpty() && SameVeteranName(candidate->unitId, mapUnit->unitId.GetText()))
                {
                    veteran = candidate;
                    break;
                }
        if (!veteran)
            continue;
        veteran->SetMap(core.worldScene.GetGraph());
        veteran->SetPosition(mapUnit->position, mapUnit->rotation, mapUnit->hex);
        veteran->SavePrevPosition();
        veteran->actionStates.RemoveAll();
        veteran->side = mapUnit->side;
        veteran->leader = true;
        // Must be copied before TakeVeteran, which decides by this flag whether to show the unit.
        veteran->removed = mapUnit->removed;
        // The id is swapped in place, so the order and the number of units stay as they were.
        core.worldScene.Units[i] = veteran->id;
        veteran->DisbandParty(true);
        // The map unit's party and reserve follow the veteran, front first.
        for (MRVUNIT* member = mapUnit->GetPartyMember(1); member; member = mapUnit->GetPartyMember(1))
        {
            if (!mapUnit->RemovePartyMember(member))
                break;
            veteran->AddPartyMember(member);
        }
        // Handed over while the map unit still exists, so the active id does not go on naming a
        // deleted unit.
        if (core.worldScene.ActiveUnitId == mapUnit->id)
            core.worldScene.ActiveUnitId = veteran->id;
        delete mapUnit;
        TakeVeteran(veteran->id);
        // The slots are arranged only now, when the members taken over already belong to the
        // veteran.
        MRVPARTYSLOTS slots;
        slots.InitFromHolder(veteran->id);
        slots.AutoArrange();
        MRVPARTYSLOTS::Apply(veteran->id, slots, nullptr);
        // The same place again: it holds the veteran now, which no longer
        // matches a kept one.
        --i;
    }
}

void CoreProfiles::StoreVeterans()
{
    // The mission whose start keeps these veterans: the campaign's next one,
    // after its last the first of the campaign that follows it.
    int32_t index = -1;
    const MRVCAMPAIGN* campaign = Campaigns().FindMission(core.missionFile.GetText(), index);
    keptVeteranMission = CString();
    // With three missions, finishing index 1 gives 2 < 3 and keeps the veterans for mission 2.
    // Finishing index 2 fails the test and turns to the next campaign's first mission. If neither
    // exists the name stays empty.
    if (campaign && index >= 0 && uint32_t(index + 1) < campaign->missions.GetCount())
        keptVeteranMission = campaign->missions[uint32_t(index + 1)];
    else if (const MRVCAMPAIGN* next = campaign ? Campaigns().Find(campaign->nextCampaign.GetText()) : nullptr)
        if (next->missions.GetCount() > 0)
            keptVeteranMission = next->missions[0];
    // There is no step in the loop head: a stored unit leaves the array and the next one moves
    // into its place, so only units passed over advance i.
    for (uint32_t i = 0; i < core.worldScene.Units.GetCount();)
    {
        const ZPUID id = core.worldScene.Units[i];
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || (unit->desc && unit->desc->landguardian) || unit->summon ||
            (unit->desc && std::strstr(unit->desc->id.GetText(), "livingarmor")) || !core.IsLocalUnit(unit))
        {
            ++i;
            continue;
        }
        // A town must let go of its leader before the unit leaves the scene.
        for (const ZPUID& townId : core.worldScene.Towns)
            if (MRVTOWN* town = MRVTOWN::FromId(townId))
                if (town->GetLeader() == unit)
                    town->ReleaseLeader(unit, false);
        // A veteran kept earlier under the same name gives way to the present unit, so one name
        // does not return twice. The test against unit itself keeps a unit already listed from
        // being deleted here.
        ZPUID older;
        int32_t olderIndex = -1;
        for (uint32_t v = 0; v < veteranUnits.GetCount(); ++v)
            if (const MRVUNIT* kept = MRVUNIT::FromId(veteranUnits[v]))
                if (kept != unit && SameVeteranName(kept->unitId, unit->unitId.GetText()))
                {
                    older = veteranUnits[v];
                    olderIndex = int32_t(v);
                    break;
                }
        if (olderIndex >= 0)
        {
            veteranUnits.RemoveAt(uint32_t(olderIndex));
            delete MRVUNIT::FromId(older);
        }
        veteranUnits.Add(id);
        core.worldScene.RemoveUnit(id);
        unit->ReleaseScene();
        unit->hidden = true;
        unit->DisbandParty(false);
        // The unit outlives the mission, so it must not go on pointing to that mission's map.
        unit->SetMap(nullptr);
        unit->EffectDelAll(true);
        // Only equipment stays with a veteran.
        for (uint32_t item = unit->inventory.GetCount(); item-- > 0;)
        {
            const MRVUNITITEM* owned = MRVUNITITEM::FromId(unit->inventory[item]);
            const MRVITEM* profile =
                owned && unit->items && owned->profile >= 0 ? unit->items->ItemAt(uint32_t(owned->profile)) : nullptr;
            // An item whose profile cannot be found goes too, and testing that first guards the
            // two reads after it.
            if (!profile || profile->type > 8 || profile->GetEquipSlot() == -1)
                unit->RemoveItemAt(item, true);
        }
    }
}

void CoreProfiles::SaveVeteransToText()
{
    std::string text;
    for (const ZPUID& id : veteranUnits)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            unit->WriteUnit(text, false, false, false);
    // The old text is replaced even when nothing is kept; restoring from the empty text then just
    // clears the list.
    veteranText = text;
}

void CoreProfiles::RestoreVeteransFromText()
{
    ClearVeteranUnits();
    if (veteranText.empty())
        return;
    ZP_PARSER parser(false);
    SFLoadGameParserInit(parser);
    parser.SetText(veteranText.c_str(), int32_t(veteranText.size()), CString("veteran"));
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        const char* word = parser.GetTokenText();
        if (token < FIRST_FORMAT_KEYWORD || !word || strcasecmp(word, "unit_data") != 0)
            continue;
        auto* unit = new MRVUNIT();
        // The databases are set before LoadUnit so that they are in place while the record is
        // read.
        unit->unitDescs = core.GetUnitDescs();
        unit->items = core.GetItems();
        const bool whole = unit->LoadUnit(parser);
        // Added even when its record is incomplete, so that the list owns the unit and it is freed
        // later. The reading then stops.
        AddVeteranUnit(unit->id);
        if (!whole)
        {
            LogError("veteran text is cut short");
            break;
        }
    }
}

void CoreProfiles::KeepVeteransFor(const char* sceneFile)
{
    const char* file = sceneFile ? sceneFile : "";
    // Campaign missions are kept with "\\" folders.
    std::string given = file, kept = keptVeteranMission.GetText();
    // Both names are changed as copies, so "maps/a.map" matches a kept "Maps\A.map" while the
    // stored name stays as it is.
    for (std::string* text : {&given, &kept})
        for (char& c : *text)
            c = c == '/' ? '\\' : c;
    if (strcasecmp(kept.c_str(), given.c_str()) != 0)
    {
        // The listener is told first, while the units still exist.
        core.Listener().OnReleaseVeterans();
        ClearVeteranUnits();
    }
    keptVeteranMission = "";
}
