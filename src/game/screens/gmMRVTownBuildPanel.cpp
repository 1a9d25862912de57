// The town view's build panels: the page of the open build tree with its
// built, not-built and lock signs, the selected building's panel with its
// five build conditions, the build itself (one building per side and turn),
// which buildings the town scene shows, the fades of a new building and the
// glow of the tree tabs.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>
#include <Headers/zp_igobject.h>

#include <cstdio>
#include <strings.h>

namespace {

// Drives the building side of the town view. OpenBuildTreePage loads a tree's page, lays signs
// over its buttons and ends in SelectBuilding, which sets selectedBuilding and lets
// FillBuildingPanel work out the refusal flags and canBuild. BuildSelected relies on that result:
// it takes the cost, builds, reopens the page and passes the new building to AnimateNewBuilding.
// StepFades then moves the fades on with each call until they end, or FinishFades cuts them short.
// ShowBuiltBuildings sets the scene without any fade.
constexpr const char* kBuiltSign = "resources\\interface\\signs\\signs_town3d_built.t";
constexpr const char* kNotBuiltSign = "resources\\interface\\signs\\signs_town3d_nobuilt.t";
constexpr const char* kSelectorSign = "resources\\interface\\signs\\signs_town3d_selector.t";
constexpr const char* kLockSign = "resources\\interface\\signs\\sign_town_lock.t";
constexpr const char* kUnhideShader = "System\\XShader\\while_transparent.xshader";
constexpr const char* kUnhideDoneShader = "System\\XShader\\while_to_dif_by_transparent.xshader";
constexpr const char* kHideShader = "system\\xshader\\transparent.xshader";
constexpr const char* kAdditionalTree = "additional buildings";

// Control ids of the panel. The tab of tree i is kTabFirst + i, so the seven tabs take 4342 to
// 4348.
enum : int32_t
{
    kPanelName = 5000,
    kPanelDescription = 5001,
    kPanelUpgradeFrom = 5002,
    kPanelUnit = 5003,
    kPanelUnitBig = 5004,
    kPanelBuildButton = 5005,
    kPanelGold = 5007,
    kPanelStone = 5008,
    kPanelUnitText = 5010,
    kPanelUpgradeFrame = 5011,
    kPanelUnitFrame = 5012,
    kPanelNoResources = 5013,
    kPanelNotInMission = 5014,
    kPanelRequirements = 5015,
    kPanelBuiltThisTurn = 5016,
    kPanelIconBig = 5017,
    kTabFirst = 4342,
    kTabCount = 7,
    kTreeTitle = 90308,
    kPanelClosed = 90309,
    kDefaultSelection = 510001,
};

constexpr uint32_t kButtonColour = 4100;
constexpr uint32_t kButtonGlowQuery = 10501;
constexpr uint32_t kWindowTiled = 21;
constexpr uint32_t kWindowPassClicks = 45;

// Turns an id into its object, or null when the id is null or the object is gone. The fades keep
// ids between calls and resolve them here each time, since a stored pointer could outlive its
// object.
ZPIGObject* BuildObject(const ZPUID& id)
{
    if (id.IsNull() || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    return ZPIGObject::FromUid(id);
}

// Every object of the subtree, the root first.
void CollectTree(ZPIGObject* object, CDynamicArray<ZPIGObject*>& out)
{
    // A child whose id no longer resolves arrives here as null, so the list never holds a null
    // pointer.
    if (!object)
        return;
    out.Add(object);
    for (const ZPUID& child : object->children)
        CollectTree(BuildObject(child), out);
}

// Changes only those objects under the group that carry the attribute; the rest of the building
// keeps its alpha.
void SetFxAlpha(ZPIGObject* group, const char* attribute, float alpha)
{
    CDynamicArray<ZPIGObject*> all;
    CollectTree(group, all);
    for (ZPIGObject* object : all)
        if (object->attributes.Find(attribute) >= 0)
            object->SetAlpha(alpha, false);
}

// A null attribute selects every object of the subtree. Only meshes take a shader, so objects that
// fail the cast are passed over.
void SetFxShader(ZPIGObject* group, const char* attribute, const char* shader)
{
    CDynamicArray<ZPIGObject*> all;
    CollectTree(group, all);
    for (ZPIGObject* object : all)
        if (!attribute || object->attributes.Find(attribute) >= 0)
            if (auto* mesh = dynamic_cast<ZPMesh*>(object))
                mesh->SetXShader(shader);
}

// The tree is recognised by its name alone. Its buildings stand side by side instead of replacing
// one another, so ShowBuiltBuildings and AnimateNewBuilding treat them differently.
bool IsAdditionalTree(const CString& name)
{
    return name.EqualNoCase(kAdditionalTree);
}

// Like the two helpers below, it ignores a null window, so callers can pass the result of a lookup
// straight in. A null text is written as an empty one.
void PanelSetText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

void PanelShow(const ZPUID& window, bool show)
{
    if (g_gui && !window.IsNull())
        g_gui->ShowWindow(&window, show ? kShowWindow : kHideWindow);
}

void PanelSetPicture(const ZPUID& window, const char* picture)
{
    // An empty path is sent as a null pointer, the same as no picture at all.
    if (g_gui && !window.IsNull())
        g_gui->SendMessage(&window, kWindowPicture, reinterpret_cast<intptr_t>(picture && *picture ? picture : nullptr),
                           0);
}

} // namespace

// Lays a picture window over another, shifted by dx and dy and enlarged by dw and dh. For a 64 by
// 64 button at (100, 50), the values -8, -8, 19, 16 give a sign at (92, 42) that measures 83 by
// 80. A null id means it could not be made. The caller has to keep the id, as nothing here records
// the window for later destruction.
ZPUID GMMRV_TOWN_VIEW_INTERFACE::CreateSign(const ZPUID& over, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                            const char* picture)
{
    RECT rect{0, 0, 0, 0};
    if (!g_gui || !g_gui->GetWindowRect(&over, &rect))
        return ZPUID();
    const int32_t index = g_gui->CreateWindow("zpwndstd", "", 0x80, int32_t(rect.left) + dx, int32_t(rect.top) + dy,
                                              int32_t(rect.right - rect.left) + dw, int32_t(rect.bottom - rect.top) + dh,
                                              0);
    if (index < 0)
        return ZPUID();
    g_gui->SendMessageByIndex(index, kWindowPicture, reinterpret_cast<intptr_t>(picture), 0);
    g_gui->SendMessageByIndex(index, kWindowTiled, 1, 0);
    // The sign covers the button it marks, which still has to receive the clicks.
    g_gui->SendMessageByIndex(index, kWindowPassClicks, 1, 0);
    ZPUID made;
    g_gui->GetWindowUid(&made, index);
    return made;
}

void GMMRV_TOWN_VIEW_INTERFACE::ShowPanels(bool show)
{
    for (const CDynamicArray<ZPUID>* list : {&rightPanelWindows, &leftPanelWindows})
        for (const ZPUID& window : *list)
            PanelShow(window, show);
    PanelShow(treeTitleWindow, show);
    // This window is the counterpart of the panels: it shows exactly when they are hidden.
    PanelShow(panelClosedWindow, !show);
}

void GMMRV_TOWN_VIEW_INTERFACE::OpenBuildTreePage(int32_t tree)
{
    MRVTOWN* shown = Town();
    if (!shown)
        return;
    // Only the ids are dropped here; the sign windows themselves are listed in treePageWindows,
    // which is destroyed below.
    signWindows.RemoveAll();
    openTree = tree;
    ShowPanels(true);
    DestroyWindows(treePageWindows);
    char file[260];
    // Trees count from 0 and the layout files from 1, so tree 0 loads the file ending in "_1.rs".
    std::snprintf(file, sizeof file, "system\\buildtree_%s_%d.rs", shown->owner.GetText(), int(tree + 1));
    // A page that does not load stays empty: its buildings get no signs.
    if (g_gui)
        g_gui->LoadLayout(&treePageWindows, file, ScreenWindowCallback(*this), nullptr, 0);
    // Stands in for a tree index out of range, so the code below needs no special case. It is
    // static because page refers to it.
    static const TownBuildTree emptyTree;
    const TownBuildTree& page =
        tree >= 0 && uint32_t(tree) < shown->buildTrees.GetCount() ? shown->buildTrees[uint32_t(tree)] : emptyTree;
    PanelSetText(treeTitleWindow, page.name.GetText());
    const int32_t limit = TownBuildLevelLimit();
    for (const TownBuilding& building : page.buildings)
    {
        ZPUID button;
        if (g_gui)
            g_gui->FindById(&button, &treePageWindows, building.guiId);
        if (button.IsNull() || !g_gui->IsWindow(&button))
        {
            // Each building adds one entry, null when it has no button or its sign could not be
            // made, so entry i of signWindows belongs to building i of the tree.
            signWindows.Add(ZPUID());
            continue;
        }
        PanelSetPicture(button, building.icon.GetText());
        g_gui->SendMessage(&button, kButtonColour, -1, 0);
        const ZPUID sign = CreateSign(button, -8, -8, 19, 16, building.built ? kBuiltSign : kNotBuiltSign);
        if (!sign.IsNull())
        {
            g_gui->SendMessage(&sign, kWindowSetFade, building.built ? 0 : 1, 0);
            treePageWindows.Add(sign);
        }
        signWindows.Add(sign);
        // The limit itself is still allowed: at a limit of 3, level 3 stays open and level 4 gets
        // the lock. CanBuildNow and FillBuildingPanel use the same three tests, so a change here
        // belongs there too.
        if (building.disabled || building.locked || building.level > limit)
        {
            const ZPUID lock = CreateSign(button, 0, 0, 0, 0, kLockSign);
            if (!lock.IsNull())
                treePageWindows.Add(lock);
        }
    }
    // Opening a page resets the selection, so a caller that wants to keep it must select again
    // afterwards, as BuildSelected does.
    SelectBuilding(kDefaultSelection);
}

void GMMRV_TOWN_VIEW_INTERFACE::CloseBuildPanel()
{
    openTree = -1;
    // With no selection FillBuildingPanel and BuildSelected return early, so nothing can be built
    // while the panel is closed.
    selectedBuilding = nullptr;
    ShowPanels(false);
    DestroyWindows(treePageWindows);
    signWindows.RemoveAll();
    // The selector is not listed in treePageWindows, so DestroyWindows does not reach it and it is
    // closed on its own.
    if (g_gui && !selectorWindow.IsNull() && g_gui->IsWindow(&selectorWindow))
        g_gui->SendMessage(&selectorWindow, kWindowClose, 0, 0);
    selectorWindow = ZPUID();
    SelectCameraTrack();
}

void GMMRV_TOWN_VIEW_INTERFACE::SelectBuilding(int32_t guiId)
{
    MRVTOWN* shown = Town();
    if (!shown)
        return;
    // Used when the open tree offers nothing to select, so that selectedBuilding is not null
    // afterwards. It is static because the pointer outlives this call, and it is reset each time
    // so that it stays blank.
    static TownBuilding emptyBuilding;
    emptyBuilding = TownBuilding();
    TownBuilding* chosen = nullptr;
    if (openTree >= 0 && uint32_t(openTree) < shown->buildTrees.GetCount())
    {
        TownBuildTree& tree = shown->buildTrees[uint32_t(openTree)];
        for (TownBuilding& building : tree.buildings)
            if (building.guiId == guiId)
            {
                chosen = &building;
                break;
            }
        // An id that matches no building falls back to the second one in the list; a tree with
        // fewer than two leaves the blank building selected.
        if (!chosen && tree.buildings.GetCount() > 1)
            chosen = &tree.buildings[1];
    }
    selectedBuilding = chosen ? chosen : &emptyBuilding;
    // The old selector goes before a new one is made, otherwise its id would be overwritten and
    // the window would remain.
    if (g_gui && !selectorWindow.IsNull() && g_gui->IsWindow(&selectorWindow))
        g_gui->SendMessage(&selectorWindow, kWindowClose, 0, 0);
    selectorWindow = ZPUID();
    ZPUID button;
    if (g_gui)
        g_gui->FindById(&button, &treePageWindows, guiId);
    if (!button.IsNull() && g_gui->IsWindow(&button))
        selectorWindow = CreateSign(button, -7, -8, 16, 16, kSelectorSign);
    FillBuildingPanel();
    SelectCameraTrack();
}

// Tests the locks, the level, the cost and the town's own requirements, but not whether the side
// has already built this turn; UpdateTabGlow checks that separately. Without an active side the
// answer is no.
bool GMMRV_TOWN_VIEW_INTERFACE::CanBuildNow(MRVTOWN& shownTown, const TownBuilding& building) const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    const MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    if (!side || building.built || building.disabled || building.locked || building.level > TownBuildLevelLimit())
        return false;
    // Owning exactly the cost is enough: 500 gold pays for a building that costs 500.
    if (side->GetResourceAmount(MRV_RESOURCE_GOLD) < building.costGold ||
        side->GetResourceAmount(MRV_RESOURCE_STONE) < building.costStone)
        return false;
    return shownTown.CanBuild(building.name.GetText());
}

void GMMRV_TOWN_VIEW_INTERFACE::FillBuildingPanel()
{
    MRVTOWN* shown = Town();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!shown || !core || !selectedBuilding)
        return;
    const TownBuilding& b = *selectedBuilding;
    const MRV_PLAYSIDE* side = core->GetActivePlayside();
    const gmMRVUnitDescDatabase* descs = core->GetUnitDescs();
    PanelSetText(Control(kPanelName), b.displayName.GetText());
    PanelSetText(Control(kPanelDescription), b.description.GetText());
    // The upgrade picture and its frame appear only if the named unit is found in the database.
    const MRVUNITDESC* from = descs && !b.unitUpgradeFrom.IsEmpty() ? descs->Find(b.unitUpgradeFrom.GetText()) : nullptr;
    PanelShow(Control(kPanelUpgradeFrom), from != nullptr);
    PanelShow(Control(kPanelUpgradeFrame), from != nullptr);
    if (from)
        PanelSetPicture(Control(kPanelUpgradeFrom), from->subicon.GetText());
    // Only the first unit of the building is shown. Without one, the building's big icon takes its
    // place, if it has any.
    const MRVUNITDESC* unit = descs && b.units.GetCount() > 0 ? descs->Find(b.units[0].GetText()) : nullptr;
    PanelShow(Control(kPanelUnit), unit != nullptr);
    PanelShow(Control(kPanelUnitFrame), unit != nullptr);
    PanelShow(Control(kPanelUnitBig), unit != nullptr);
    if (unit)
    {
        PanelSetPicture(Control(kPanelUnit), unit->subicon.GetText());
        PanelSetPicture(Control(kPanelUnitBig), unit->dialog_icon.GetText());
        PanelSetText(Control(kPanelUnitText),
                      unit->minidesc.IsEmpty() ? "" : TranslateText(unit->minidesc.GetText(), unit->minidesc.GetText()));
        PanelShow(Control(kPanelIconBig), false);
    }
    else
    {
        PanelSetText(Control(kPanelUnitText), "");
        PanelShow(Control(kPanelIconBig), !b.iconBig.IsEmpty());
        if (!b.iconBig.IsEmpty())
            PanelSetPicture(Control(kPanelIconBig), b.iconBig.GetText());
    }
    char number[32];
    std::snprintf(number, sizeof number, "%d", int(b.costGold));
    PanelSetText(Control(kPanelGold), number);
    std::snprintf(number, sizeof number, "%d", int(b.costStone));
    PanelSetText(Control(kPanelStone), number);

    // Turns false as soon as one warning holds, but the remaining conditions are still evaluated,
    // because RefusalText lists all the reasons and not just the first.
    bool ok = true;
    // A warning sign shows in full colour while its condition holds.
    auto condition = [&ok](const ZPUID& sign, bool holds, bool& flag) {
        if (sign.IsNull())
            return;
        g_gui->SendMessage(&sign, kWindowSetFade, holds ? 0 : 1, 0);
        // The toolkit draws no greyed look: a warning that does not hold
        // is hidden instead of being shown in full colour.
        g_gui->ShowWindow(&sign, holds ? kShowWindow : kHideWindow);
        flag = holds;
        if (holds)
            ok = false;
    };
    // The reverse of the cost test in CanBuildNow. Without an active side it is false, so no
    // shortage is reported.
    const bool poor = side && (b.costGold > side->GetResourceAmount(MRV_RESOURCE_GOLD) ||
                               b.costStone > side->GetResourceAmount(MRV_RESOURCE_STONE));
    condition(Control(kPanelNoResources), poor, lacksResources);
    condition(Control(kPanelNotInMission), b.disabled || b.locked || b.level > TownBuildLevelLimit(), notInMission);
    condition(Control(kPanelRequirements), !shown->CanBuild(b.name.GetText()), lacksRequirements);
    // This is the rule of one building per turn: BuildSelected stores the turn number in
    // buildTurn, and the condition holds until turnNumber moves on.
    condition(Control(kPanelBuiltThisTurn), side && side->buildTurn == core->turnNumber, builtThisTurn);
    // Being built already has no warning sign of its own; it shows in the faded build button and
    // in a line of RefusalText.
    alreadyBuilt = b.built;
    if (b.built)
        ok = false;
    if (const ZPUID button = Control(kPanelBuildButton); !button.IsNull())
        g_gui->SendMessage(&button, kWindowSetFade, ok ? 0 : 1, 0);
    // BuildSelected reads this result without testing again, so the panel has to be refilled after
    // a change of resources, turn or town.
    canBuild = ok;
}

CString GMMRV_TOWN_VIEW_INTERFACE::RefusalText() const
{
    // The flags are those of the last FillBuildingPanel, and the lines follow the order of this
    // table. With notInMission and lacksResources set, the text for "Msg_BuildInMission" comes
    // first, then a line break and the text for "Msg_BuildNoRes"; with no flag set the result is
    // empty.
    const struct
    {
        bool set;
        const char* textId;
    } reasons[] = {
        {notInMission, "Msg_BuildInMission"}, {lacksRequirements, "Msg_BuildPrev"}, {lacksResources, "Msg_BuildNoRes"},
        {builtThisTurn, "Msg_BuildNextTurn"}, {alreadyBuilt, "Msg_BuildAlready"},
    };
    CString text;
    for (const auto& reason : reasons)
    {
        if (!reason.set)
            continue;
        if (!text.IsEmpty())
            text += "\n";
        text += TranslateText(reason.textId, reason.textId);
    }
    return text;
}

void GMMRV_TOWN_VIEW_INTERFACE::BuildSelected()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    if (!core || !shown || !selectedBuilding)
        return;
    if (!canBuild)
    {
        const int32_t owner = g_gui && townWindows.GetCount() > 0 ? g_gui->GetWindowIndex(&townWindows[0]) : 0;
        core->Screens().ShowMessageBox(TranslateText("Msg_HLWarning", "Msg_HLWarning"), RefusalText().GetText(), 1,
                                       owner);
        return;
    }
    // Copied because OpenBuildTreePage resets the selection, after which selectedBuilding points
    // to something else.
    const CString name = selectedBuilding->name;
    const int32_t guiId = selectedBuilding->guiId;
    TownBuilding* building = shown->FindBuilding(name.GetText(), false);
    if (!building)
        return;
    // The stage the new building replaces, whose model AnimateNewBuilding fades out. Null starts
    // no fade-out.
    TownBuilding* predecessor = shown->FindUpgradeParent(name.GetText());
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    if (side)
    {
        // The cost is taken by adding a negative amount: a price of 500 adds -500.
        side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), -building->costGold);
        side->AddResource(GetResourceName(MRV_RESOURCE_STONE), -building->costStone);
        // The script event and the map notice go out only when the builder's race is the one that
        // owns the town.
        if (side->raceName.EqualNoCase(shown->owner.GetText()))
        {
            core->SendScriptEvent(side->raceName.GetText(), name.GetText(), "GetBuilding", 0);
            core->Tell(WorldMapSetBuildingTarget{side->raceName.GetText(), name.GetText()});
        }
    }
    shown->Build(name.GetText());
    // Reloading the page renews the signs from the changed built state. It also jumps to the
    // default selection, which the next line undoes.
    OpenBuildTreePage(openTree);
    SelectBuilding(guiId);
    UpdatePlaysideResource();
    AnimateNewBuilding(shown->FindBuilding(name.GetText(), false), predecessor);
    // Has to be set before FillBuildingPanel, which compares it with the turn number; otherwise
    // the panel would still offer another building this turn.
    if (side)
        side->buildTurn = core->turnNumber;
    FillBuildingPanel();
    core->Sound().PlayGEISSound(2, 1.0f);
    // The side changed through the payment and buildTurn, the town through the building, so each
    // is marked.
    if (side)
        core->Net_MarkObjectChanged(side->id);
    core->Net_MarkObjectChanged(shown->id);
}

void GMMRV_TOWN_VIEW_INTERFACE::UpdateTabGlow()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    const MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    for (int32_t i = 0; i < kTabCount; ++i)
    {
        // A tab glows when its tree has at least one building that CanBuildNow accepts and the
        // side has not built this turn. After a build all tabs therefore go dark until the turn
        // number changes.
        bool glow = false;
        // side is null when there is no core, so testing it first keeps core from being read.
        if (shown && side && side->buildTurn != core->turnNumber && uint32_t(i) < shown->buildTrees.GetCount())
            for (const TownBuilding& building : shown->buildTrees[uint32_t(i)].buildings)
                if (CanBuildNow(*shown, building))
                {
                    glow = true;
                    break;
                }
        const ZPUID tab = Control(kTabFirst + i);
        if (tab.IsNull())
            continue;
        // The tab is asked for its state first, and a message follows only when that differs.
        if ((g_gui->SendMessage(&tab, kButtonGlowQuery, 0, 0) != 0) != glow)
            g_gui->SendMessage(&tab, kButtonChecked, glow ? 1 : 0, 0);
    }
}

void GMMRV_TOWN_VIEW_INTERFACE::ShowBuiltBuildings()
{
    ZPIGObject* group = BuildObject(sceneGroup);
    if (!group)
        return;
    // Starts from a hidden town, so that only what is switched on below can be seen.
    group->SetVisible(false, true);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(townRenderParams, true);
    ZPUID root;
    if (g_scene)
        g_scene->GetRoot(root);
    // The background is looked up from the scene root, not from sceneGroup as the buildings are.
    // It is shown even when there is no town.
    if (ZPIGObject* background = BuildObject(FindSceneObject("Capital_Background", root)))
    {
        background->UpdateLighting(1);
        background->SetVisible(true, true);
    }
    MRVTOWN* shown = Town();
    if (!shown)
        return;
    // A building without a scene group name gives null, which show ignores.
    auto groupOf = [this](const TownBuilding& building) {
        return building.sceneGroup.IsEmpty() ? nullptr
                                             : BuildObject(FindSceneObject(building.sceneGroup.GetText(), sceneGroup));
    };
    auto show = [](ZPIGObject* object, bool on) {
        if (!object)
            return;
        if (on)
        {
            object->UpdateLighting(1);
            // A fade that was cut off may have left a lower alpha behind.
            object->SetAlpha(1.0f, true);
        }
        object->SetVisible(on, true);
    };
    // Hiding is a pass of its own over all trees. In a shared loop a later tree could hide a group
    // that an earlier one had just shown.
    for (const TownBuildTree& tree : shown->buildTrees)
        for (const TownBuilding& building : tree.buildings)
            show(groupOf(building), false);
    for (const TownBuildTree& tree : shown->buildTrees)
    {
        const TownBuilding* last = nullptr;
        // The stages of a tree replace one another in list order, so the last one built stands for
        // all: with stages 1 and 2 built and 3 not, only stage 2 is seen.
        for (const TownBuilding& building : tree.buildings)
            if (building.built && !building.noLock)
                last = &building;
        if (last)
            show(groupOf(*last), true);
        if (IsAdditionalTree(tree.name))
            for (const TownBuilding& building : tree.buildings)
                show(groupOf(building), building.built);
        // Buildings with noLock were left out of the search for the last stage, so each goes by
        // its own built flag.
        for (const TownBuilding& building : tree.buildings)
            if (building.noLock)
                show(groupOf(building), building.built);
    }
}

// Sets up the fades that StepFades carries out: in for the new building, out for the stage it
// replaces. There is one id for each direction, so a fade still running is put into its final
// state before its id is reused. A null building starts nothing.
void GMMRV_TOWN_VIEW_INTERFACE::AnimateNewBuilding(TownBuilding* building, TownBuilding* predecessor)
{
    if (!building)
        return;
    // Start the fade-in: a fade-in still running ends first.
    if (ZPIGObject* running = BuildObject(unhidingGroup))
    {
        running->SetVisible(true, true);
        running->SetAlpha(1.0f, true);
    }
    unhidingGroup = ZPUID();
    const ZPUID found =
        building->sceneGroup.IsEmpty() ? ZPUID() : FindSceneObject(building->sceneGroup.GetText(), sceneGroup);
    if (ZPIGObject* group = BuildObject(found))
    {
        group->UpdateLighting(1);
        group->SetVisible(true, true);
        group->SetAlpha(1.0f, true);
        SetFxShader(group, "fx_unhide", kUnhideShader);
        // Only the marked parts start at alpha 0; the rest of the building is visible at once.
        SetFxAlpha(group, "fx_unhide", 0.0f);
        unhidingGroup = found;
    }
    unhideTime = 0.0f;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(3, 1.0f);
    // These buildings replace no earlier stage. A fade-out already running is left to go on.
    if (building->noLock || IsAdditionalTree(building->treeName))
        return;
    // Start the fade-out of the stage it replaces.
    if (ZPIGObject* running = BuildObject(hidingGroup))
    {
        running->SetAlpha(1.0f, true);
        running->SetVisible(false, true);
    }
    hidingGroup = ZPUID();
    if (!predecessor || predecessor->sceneGroup.IsEmpty())
        return;
    const ZPUID old = FindSceneObject(predecessor->sceneGroup.GetText(), sceneGroup);
    if (ZPIGObject* group = BuildObject(old))
    {
        // The whole group is hidden and then only the parts marked "fx_hide" are shown again, so
        // the other parts vanish at once and just these are seen to fade.
        group->SetVisible(false, true);
        SetFxShader(group, nullptr, kHideShader);
        CDynamicArray<ZPIGObject*> all;
        CollectTree(group, all);
        for (ZPIGObject* object : all)
            if (object->attributes.Find("fx_hide") >= 0)
                object->SetVisible(true, false);
        hidingGroup = old;
        hideTime = 1.0f;
    }
}

// The fade-in has two phases, each raising alpha towards 1 under its own shader. With dt at 0.25,
// unhideTime reaches 1.0 on the fourth call, which also starts the second phase at 0.25; the
// seventh call brings unhideTime2 to 1.0 and ends the fade. The fade-out runs independently of it.
void GMMRV_TOWN_VIEW_INTERFACE::StepFades(float dt)
{
    if (ZPIGObject* group = BuildObject(unhidingGroup))
    {
        if (unhideTime < 1.0f)
        {
            unhideTime += dt;
            if (unhideTime < 1.0f)
                SetFxAlpha(group, "fx_unhide", unhideTime);
            else
            {
                // Alpha falls back to dt as the shader changes. unhideTime stays at 1 or above
                // from here on, which sends later calls to the second phase.
                unhideTime2 = dt;
                SetFxAlpha(group, "fx_unhide", dt);
                SetFxShader(group, "fx_unhide", kUnhideDoneShader);
            }
        }
        else
        {
            unhideTime2 += dt;
            if (unhideTime2 < 1.0f)
                SetFxAlpha(group, "fx_unhide", unhideTime2);
            else
            {
                group->SetAlpha(1.0f, true);
                unhidingGroup = ZPUID();
            }
        }
    }
    else
        unhidingGroup = ZPUID();
    if (ZPIGObject* group = BuildObject(hidingGroup); group && hideTime > 0.0f)
    {
        // Runs at twice the pace of a fade-in phase: with dt at 0.25, hideTime goes from 1.0 to
        // 0.5 and then to 0, which ends it on the second call.
        hideTime -= 2.0f * dt;
        if (hideTime > 0.0f)
            group->SetAlpha(hideTime, true);
        else
        {
            // Alpha returns to 1 although the group is hidden next, so that it is not transparent
            // when shown again.
            group->SetAlpha(1.0f, true);
            group->SetVisible(false, true);
            hidingGroup = ZPUID();
        }
    }
    else if (!BuildObject(hidingGroup))
        hidingGroup = ZPUID();
}

// Puts both fades into their end state at once: the new building opaque, the replaced stage
// hidden. With both ids null StepFades has nothing to move until AnimateNewBuilding sets a new
// one.
void GMMRV_TOWN_VIEW_INTERFACE::FinishFades()
{
    if (ZPIGObject* group = BuildObject(unhidingGroup))
        group->SetAlpha(1.0f, true);
    unhidingGroup = ZPUID();
    if (ZPIGObject* group = BuildObject(hidingGroup))
    {
        group->SetAlpha(1.0f, true);
        group->SetVisible(false, true);
    }
    hidingGroup = ZPUID();
    unhideTime = 1.0f;
    hideTime = 1.0f;
}
