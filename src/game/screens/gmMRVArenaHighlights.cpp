// The outlines of the battle HUD: the active unit, the unit under the cursor
// and, while a cover is held or offered, the cover unit, each asked of the
// scene for one frame in the colour of its side.

#include "game/screens/gmMRVArenaHud.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"

namespace {

// Picks the units to outline and asks the view to highlight the model each one currently shows.
// HighlightUnits gathers the core's state into a query, ChooseHighlights decides from that query
// and the colours alone, and HighlightUnits then looks up each chosen unit again to find its
// model.
constexpr uint32_t kCoverHeld = 0x20;
constexpr uint32_t kCoverOffered = 0x100;

ArenaHighlightUnit DescribeUnit(const GMMRVCORE& core, const ZPUID& id)
{
    ArenaHighlightUnit out;
    const MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit)
        return out;
    // Set only once the unit is found, so a stale id leaves a null one and the IsNull tests in
    // ChooseHighlights skip it.
    out.id = id;
    out.local = core.IsLocalUnit(unit);
    out.removed = unit->removed;
    out.alive = unit->hp > 0;
    return out;
}

// The model the unit shows now: its morph's while it is morphed, its ship
// while it sails.
ZPUID ShownModel(const MRVUNIT& unit)
{
    if (const MRVUNIT* morph = MRVUNIT::FromId(unit.morphReplacement))
        return morph->GetCurrentSceneId();
    return unit.GetCurrentSceneId();
}

} // namespace

std::vector<ArenaHighlight> GMMRV_ARENA_INTERFACE::ChooseHighlights(const ArenaHighlightQuery& query,
                                                                    const ArenaHighlightColours& colours)
{
    std::vector<ArenaHighlight> out;
    if (query.hidden)
        return out;
    const ArenaHighlightUnit& active = query.active;
    // The pointer being over the GUI drops the hovered and active outlines, but not the cover pair
    // further down.
    if (!query.overGui)
    {
        const ArenaHighlightUnit& hovered = query.hovered;
        // The active unit is excluded here because it gets its own entry next; otherwise hovering
        // over it would list it twice with different colours.
        if (query.viewerHuman && !hovered.id.IsNull() && hovered.id != active.id && !hovered.removed &&
            hovered.alive)
            out.push_back({hovered.id, hovered.local ? colours.ally : colours.enemy});
        if (!active.id.IsNull() && !active.removed)
            out.push_back({active.id, active.local ? colours.current : colours.enemy});
    }
    const bool held = (query.optionBits & kCoverHeld) != 0;
    const ArenaHighlightUnit& cover = query.cover;
    // A cover unit that is not local gets no outline, and the active unit then gets no second
    // entry either.
    if ((held || (query.optionBits & kCoverOffered)) && !cover.id.IsNull() && cover.local)
    {
        // Held wins when both bits are set, as with 0x120. The two colours are swapped between the
        // pair: a held cover takes the current colour and the active unit the enemy one, while an
        // offered cover does the reverse. Here the enemy colour does not tell the side.
        const uint32_t coverColour = held ? colours.current : colours.enemy;
        if (!cover.removed)
            out.push_back({cover.id, coverColour});
        if (!active.id.IsNull())
            out.push_back({active.id, held ? colours.enemy : colours.current});
    }
    return out;
}

void GMMRV_ARENA_INTERFACE::HighlightUnits(bool overGui)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    ArenaHighlightQuery query;
    query.hidden = IsHiddenMode();
    query.overGui = overGui;
    const MRV_PLAYSIDE* viewer = core->GetActivePlayside();
    // With no active side, or one of another player type, the hovered unit is not outlined.
    query.viewerHuman = viewer && viewer->playerType == 1;
    query.active = DescribeUnit(*core, core->arenaScene.GetActiveUnit());
    query.hovered = DescribeUnit(*core, unitUnderCursor);
    query.cover = DescribeUnit(*core, core->coverUnit);
    query.optionBits = core->coreFlags;
    const ArenaHighlightColours colours{uint32_t(ScreenSettings::ArenaCurrentUnitColor),
                                        uint32_t(ScreenSettings::ArenaAllyUnitColor),
                                        uint32_t(ScreenSettings::ArenaEnemyUnitColor)};
    for (const ArenaHighlight& highlight : ChooseHighlights(query, colours))
        if (const MRVUNIT* unit = MRVUNIT::FromId(highlight.unit))
            core->View().HighlightObject(ShownModel(*unit), highlight.colour);
}
