// The editor panels of portals, scene references, skeletons, camera tracks
// and meshes through the GUI.

#include "geometry/geometry_test_support.h"
#include "geometry/zp_go_portal.h"
#include "geometry/zp_go_reference.h"
#include "objects/model/zp_go_animation.h"
#include "objects/model/zp_go_bones.h"
#include "objects/model/zp_go_cameratrack.h"
#include "objects/model/zp_go_mesh.h"
#include "text_gui_support.h"

#include <string>

using namespace geometry_test;

namespace {

// Finds a control by (window, id) as index window x 10000 + id, and keeps
// the texts set by index.
class PanelGui : public TextKeepingGui
{
public:
    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        lookups.push_back({index, message, int32_t(wparam), int32_t(lparam)});
        return intptr_t(message) * 10000 + wparam;
    }
    struct Lookup
    {
        int32_t panel;
        uint32_t window;
        int32_t control;
        int32_t last;
    };
    std::vector<Lookup> lookups;
};

class EditorPanel : public GeometryTest
{
protected:
    EditorPanel() : savedScale(g_toolsScale) { g_toolsScale = 0.01f; }
    ~EditorPanel() override { g_toolsScale = savedScale; }
    template <class T>
    T& Make(const char* className)
    {
        ZPUID id;
        EXPECT_TRUE(geometry.CreateObject(className, id, nullptr));
        return static_cast<T&>(Obj(id));
    }
    PanelGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    float savedScale;
};

TEST_F(EditorPanel, APortalShowsAndTakesItsSectorsAndSizes)
{
    ZPPortal& portal = Make<ZPPortal>("ZPPortal");
    portal.SetSectorA(3);
    portal.SetWidth(2.5f);
    portal.FillEditorPanel(7);
    ASSERT_EQ(gui.lookups.size(), 4u);
    EXPECT_EQ(gui.lookups[0].panel, 7);
    EXPECT_EQ(gui.lookups[0].window, 9402u);
    EXPECT_EQ(gui.texts[94023900], "3");
    EXPECT_EQ(gui.texts[94023901], "-1");
    EXPECT_EQ(gui.texts[94023902], "2.500000");
    EXPECT_EQ(gui.texts[94023903], "1.500000");
    struct
    {
        int32_t control;
        const char* text;
    } edits[] = {{3900, "12"}, {3901, "-4"}, {3902, "0.75"}, {3903, "3"}};
    for (const auto& e : edits)
    {
        gui.texts[e.control] = e.text;
        EXPECT_FALSE(portal.OnEditorEvent(15, e.control, e.control, 0));
    }
    EXPECT_EQ(portal.GetSectorA(), 12);
    EXPECT_EQ(portal.GetSectorB(), -4);
    EXPECT_FLOAT_EQ(portal.GetWidth(), 0.75f);
    EXPECT_FLOAT_EQ(portal.GetHeight(), 3.0f);
    // Only a changed text counts.
    gui.texts[3900] = "99";
    portal.OnEditorEvent(2, 3900, 3900, 0);
    EXPECT_EQ(portal.GetSectorA(), 12);
}

TEST_F(EditorPanel, AReferenceShowsItsSceneAndTakesTheBrowsersChoice)
{
    ZPGoReference& reference = Make<ZPGoReference>("ZPGoReference");
    reference.sceneReference = "old.scene";
    reference.FillEditorPanel(5);
    ASSERT_EQ(gui.lookups.size(), 1u);
    EXPECT_EQ(gui.texts[94021101], "old.scene");
    // The browse button names the control; the browser's answer fills it.
    gui.texts[21] = "spot.scene";
    reference.OnEditorEvent(8000, 0, 0, 1104);
    EXPECT_STREQ(reference.sceneReference.GetText(), "old.scene");
    reference.OnEditorEvent(2, 21, 1102, 0);
    reference.OnEditorEvent(8000, 0, 0, 1104);
    EXPECT_STREQ(reference.sceneReference.GetText(), "spot.scene");
}

} // namespace

TEST_F(EditorPanel, ASkeletonShowsAndTakesItsLookToCameraBox)
{
    ZPBones& bones = Make<ZPBones>("ZPBones");
    EXPECT_TRUE(bones.OnEditorEvent(2, 11802, 1, 0));
    EXPECT_TRUE(bones.GetLookToCamera());
    EXPECT_FALSE(bones.OnEditorEvent(2, 11800, 0, 0));
    EXPECT_TRUE(bones.GetLookToCamera());
    bones.FillEditorPanel(7);
    ASSERT_EQ(gui.lookups.size(), 2u);
    EXPECT_EQ(gui.lookups[0].panel, 7);
    EXPECT_EQ(gui.lookups[0].window, 9402u);
    EXPECT_EQ(gui.lookups[0].control, 11802);
    // The box found (window 9402, control 11802) is checked.
    EXPECT_EQ(gui.lookups[1].panel, 9402 * 10000 + 11802);
    EXPECT_EQ(gui.lookups[1].control, 1);
    EXPECT_TRUE(bones.OnEditorEvent(2, 11802, 0, 0));
    EXPECT_FALSE(bones.GetLookToCamera());
}

TEST_F(EditorPanel, ACameraTrackShowsItsFogAndTakesItsEditsAndClicks)
{
    // The page's controls as the panel finds them: window 9402 x 10000 + control.
    constexpr int32_t kPage = 9402 * 10000;
    ZPCameraTrack& track = Make<ZPCameraTrack>("ZPCameraTrack");
    track.trackFog = true;
    track.fogStart = 2.5f;
    track.fogEnd = 100.0f;
    track.fogDensity = 0.125f;
    track.fogType = 3;
    track.fogColour = 0xFF00FF00u;
    track.FillEditorPanel(7);
    EXPECT_EQ(gui.texts[kPage + 3604], "2.500");
    EXPECT_EQ(gui.texts[kPage + 3605], "100.000");
    EXPECT_EQ(gui.texts[kPage + 3606], "0.125");
    EXPECT_EQ(gui.texts[kPage + 3607], "LINEAR");
    bool checked = false, coloured = false;
    for (const PanelGui::Lookup& l : gui.lookups)
    {
        checked = checked || (l.panel == kPage + 3603 && l.window == 4002u && l.control == 1);
        coloured = coloured || (l.panel == kPage + 3608 && l.window == 4u && uint32_t(l.control) == 0xFF00FF00u);
    }
    EXPECT_TRUE(checked) << "the fog box is checked";
    EXPECT_TRUE(coloured) << "the colour box shows the fog colour";

    // An edit of a number box takes its text; a click on the fog box its state.
    gui.texts[50] = "12.75";
    EXPECT_FALSE(track.OnEditorEvent(15, 50, 3604, 0));
    EXPECT_FLOAT_EQ(track.fogStart, 12.75f);
    gui.texts[51] = "0.5";
    EXPECT_FALSE(track.OnEditorEvent(15, 51, 3606, 0));
    EXPECT_FLOAT_EQ(track.fogDensity, 0.5f);
    EXPECT_FALSE(track.OnEditorEvent(2, 0, 3603, 0));
    EXPECT_FALSE(track.trackFog);
    // The fog type steps on a click, and on an edit of its box, past LINEAR
    // back to EXP.
    EXPECT_FALSE(track.OnEditorEvent(2, 60, 3607, 0));
    EXPECT_EQ(track.fogType, 1);
    EXPECT_EQ(gui.texts[60], "EXP");
    EXPECT_FALSE(track.OnEditorEvent(15, 60, 3607, 0));
    EXPECT_EQ(track.fogType, 2);
    EXPECT_EQ(gui.texts[60], "EXP 2");
    // The colour chooser's answer is the new colour.
    EXPECT_FALSE(track.OnEditorEvent(9200, 0, 3608, 0x123456));
    EXPECT_EQ(track.fogColour, 0x123456u);
    EXPECT_FLOAT_EQ(track.fogEnd, 100.0f) << "no event reached the fog end";
}

TEST_F(EditorPanel, AMeshShowsItsShadersAndTakesTheChosenFiles)
{
    // The page's edits as the panel finds them: window 9402 x 10000 + control.
    constexpr int32_t kFragment = 94023811, kTransparent = 94023813, kMain = 94031800;
    ZPMesh& mesh = Make<ZPMesh>("ZPMesh");
    mesh.FillEditorPanel(7);
    ASSERT_EQ(gui.lookups.size(), 3u);
    EXPECT_EQ(gui.lookups[0].panel, 7);
    EXPECT_EQ(gui.texts[kFragment], "system\\fragment\\default.fr");
    EXPECT_EQ(gui.texts[kTransparent], "system\\xshader\\transparent.xshader");
    EXPECT_EQ(gui.texts[kMain], "system\\xshader\\default.xshader");

    struct Case
    {
        uint32_t flags;
        int32_t control;
        const char* file;
        int32_t shown;
        const char* zpshader;
    };
    const Case cases[] = {
        {0, 3811, "system\\fragment\\water.fr", kFragment, ""},
        {0, 3813, "system\\xshader\\glass.xshader", kTransparent, ""},
        {0, 11800, "system\\xshader\\stone.xshader", kMain, ""},
        // With bit 22 the main xshader also names itself in the attributes.
        {1u << 22, 11800, "system\\xshader\\glass.xshader", kMain, "glass"},
        {1u << 22, 11800, "shaders/rock.v2.xshader", kMain, "rock.v2"},
    };
    for (const Case& c : cases)
    {
        mesh.dwflags = (mesh.dwflags & ~(1u << 22)) | c.flags;
        mesh.attributes.Clear();
        gui.texts[21] = c.file;
        EXPECT_FALSE(mesh.OnEditorEvent(2, 21, c.control, 0));
        EXPECT_FALSE(mesh.OnEditorEvent(8000, 0, 0, 0));
        gui.texts.clear();
        mesh.FillEditorPanel(7);
        EXPECT_EQ(gui.texts[c.shown], c.file) << c.control;
        const char* named = mesh.attributes.GetString("zpshader");
        EXPECT_EQ(std::string(named ? named : ""), c.zpshader) << c.file;
    }
}

TEST_F(EditorPanel, AMeshTakesAChosenFileOnlyForAShaderEditJustChanged)
{
    ZPMesh& mesh = Make<ZPMesh>("ZPMesh");
    const std::string main = mesh.GetMainXShader();
    gui.texts[21] = "system\\xshader\\glass.xshader";
    // No edit pending, then an edit of another control of the page.
    mesh.OnEditorEvent(8000, 0, 0, 0);
    mesh.OnEditorEvent(2, 21, 3812, 0);
    mesh.OnEditorEvent(8000, 0, 0, 0);
    EXPECT_EQ(mesh.GetMainXShader(), main);
    // An edit applies once; a later file chosen elsewhere leaves it.
    mesh.OnEditorEvent(2, 21, 11800, 0);
    mesh.OnEditorEvent(2, 22, 3812, 0);
    mesh.OnEditorEvent(8000, 0, 0, 0);
    EXPECT_EQ(mesh.GetMainXShader(), main);
    mesh.OnEditorEvent(2, 21, 11800, 0);
    mesh.OnEditorEvent(8000, 0, 0, 0);
    EXPECT_STREQ(mesh.GetMainXShader(), "system\\xshader\\glass.xshader");
    gui.texts[21] = "system\\xshader\\stone.xshader";
    mesh.OnEditorEvent(8000, 0, 0, 0);
    EXPECT_STREQ(mesh.GetMainXShader(), "system\\xshader\\glass.xshader");
}

TEST_F(EditorPanel, AMorphAnimationShowsItsFileAndTakesTheBrowsersChoice)
{
    ZPGoAnimation& animation = Make<ZPGoAnimation>("ZPGoAnimation");
    animation.FillEditorPanel(7);
    ASSERT_EQ(gui.lookups.size(), 1u);
    EXPECT_EQ(gui.lookups[0].panel, 7);
    EXPECT_EQ(gui.lookups[0].control, 1002);
    EXPECT_EQ(gui.texts[94021002], "Set Morph");
    // A file chosen before the button was pressed is not taken.
    gui.texts[31] = "Resources\\Models\\Flag\\flag.vfr";
    animation.OnEditorEvent(8000, 0, 0, 1002);
    EXPECT_TRUE(animation.morphFile.IsEmpty());
    animation.OnEditorEvent(2, 31, 1002, 0);
    animation.OnEditorEvent(8000, 0, 0, 1001);
    EXPECT_TRUE(animation.morphFile.IsEmpty());
    animation.OnEditorEvent(8000, 0, 0, 1002);
    EXPECT_STREQ(animation.morphFile.GetText(), "Resources\\Models\\Flag\\flag.vfr");
    // No file service here: the frames did not load and the page asks again.
    EXPECT_TRUE(animation.framesId.IsNull());
    animation.FillEditorPanel(7);
    EXPECT_EQ(gui.texts[94021002], "Set Morph");
    // With frames that resolve, the page shows the file without its folders.
    int frames = 0;
    animation.framesId = registry.Add(&frames, 74);
    animation.FillEditorPanel(7);
    EXPECT_EQ(gui.texts[94021002], "flag.vfr");
    registry.Remove(animation.framesId);
    animation.framesId = ZPUID();
}
