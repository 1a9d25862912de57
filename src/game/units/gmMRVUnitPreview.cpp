/*
 * Answers the hex map's questions about a unit's preview model by looking its profile up in the
 * unit descriptions and copying out the scene, transparency and body part scenes.
 */
#include "game/units/gmMRVUnitPreview.h"

#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"

bool UnitDescModelSource::DescribeUnitModel(const char* profile, HexUnitModelDesc& out)
{
    const gmMRVUnitDescDatabase* descs = m_descs;
    // Looked up on each call and not stored, so the shared source follows whichever game is
    // running. Without a game or a matching description the call fails and out stays untouched.
    if (!descs)
        if (UnitGame* game = GetUnitGame())
            descs = game->GetUnitDescs();
    const MRVUNITDESC* desc = descs ? descs->Find(profile) : nullptr;
    if (!desc)
        return false;
    out = HexUnitModelDesc();
    out.name = desc->id;
    // A description without scenes still succeeds, with the scene left at its default.
    if (!desc->unit_scene.IsEmpty())
        out.scene = desc->unit_scene[0].scene;
    out.forceTransparent = desc->force_transparent != 0;
    static_assert(HexUnitModelDesc::kBodyParts == MRV_BODY_PART_COUNT, "one scene per body part");
    for (int32_t part = 0; part < MRV_BODY_PART_COUNT; ++part)
        out.bodyParts[part] = desc->sets[0][part];
    return true;
}

void UnitDescModelSource::LoadBodyPart(const char* scene, const ZPUID& model, int32_t part)
{
    LoadSceneIntoGroup(scene, model, part);
}

HexUnitModelSource* GetGameUnitModelSource()
{
    static UnitDescModelSource s_source;
    return &s_source;
}
