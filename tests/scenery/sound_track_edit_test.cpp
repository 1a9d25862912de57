// Track editing of sound emitters: adding points on the ground, selecting
// them by their pick boxes, moving them by a click or with the locator, and
// deleting the selected one; clicks as world points under a test editor.
#include "scenery_test_support.h"

#include <string>
#include <vector>

using namespace scenery_test;

namespace {

// A click at a world point: the cursor ray comes straight down onto it and
// the ground pick finds it (or nothing, for a miss).
class ClickHost final : public SoundTrackEditHost
{
public:
    // Keeps a reference to the scene and makes and deletes locators in it, so the host may only be
    // called while the scene lives. TearDown of the base unsets the edit host before it shuts the
    // scene down.
    explicit ClickHost(ZP_SCENE& scene) : m_scene(scene) {}
    bool ClickPressed(int32_t) override { return clicked; }
    bool WindowUnderCursor() override { return overWindow; }
    // The point is filled in even for a miss, so only the return value tells whether there is
    // ground.
    bool PickUnderCursor(Vector3& out) override
    {
        out = point;
        return ground;
    }
    // Succeeds whether or not there is ground. A pick box at the point can thus be hit
    // independently of PickUnderCursor.
    bool CursorSegment(Vector3& start, Vector3& end) override
    {
        start = Vector3(point.x, point.y + 50, point.z);
        end = Vector3(point.x, point.y - 50, point.z);
        return true;
    }
    bool CreateLocator(ZPUID& out, const char* name) override
    {
        ++locatorsMade;
        return m_scene.CreateObjectByType(out, 7, name);
    }
    void DeleteObject(const ZPUID& id) override
    {
        ++locatorsDeleted;
        m_scene.DeleteObject(id);
    }
    // Records each call in order, so a test can check both the values and how often they were
    // sent.
    void SetSelectionEnabled(bool on) override { selection.push_back(on); }

    Vector3 point;
    bool clicked = false;
    bool ground = true;
    bool overWindow = false;
    int32_t locatorsMade = 0;
    int32_t locatorsDeleted = 0;
    std::vector<bool> selection;

private:
    ZP_SCENE& m_scene;
};

// Writes the track as text, such as "0,0,0;10,0,0;", so one comparison covers the number of
// points, their order and their coordinates.
std::string Track(ZPGoSound& emitter)
{
    std::string out;
    for (int32_t i = 0; i < emitter.GetTrackPointCount(); ++i)
    {
        const Vector3& p = emitter.GetTrackPoint(i);
        char line[96];
        std::snprintf(line, sizeof line, "%g,%g,%g;", double(p.x), double(p.y), double(p.z));
        out += line;
    }
    return out;
}

} // namespace

class SoundTrackEdit : public SceneryWorld
{
protected:
    // The order matters: the host needs the scene that the base creates, and it is installed
    // before the first emitter is made.
    void SetUp() override
    {
        SceneryWorld::SetUp();
        host = std::make_unique<ClickHost>(*scene);
        ZPGoSound::SetEditHost(host.get());
        MakeRiver();
    }
    // A track emitter of three points along x in place of the last one.
    void MakeRiver()
    {
        // The scene holds the emitter and this class has just a plain pointer to it, so the old
        // one is deleted through the scene by its uid. On the first call the pointer is null and
        // there is nothing to delete.
        if (emitter)
            scene->DeleteObject(emitter->uid);
        emitter = Make("river");
        // A failure here leaves only MakeRiver, not the test that called it.
        ASSERT_NE(emitter, nullptr);
        emitter->SetType(SOUND_EMITTER_TRACK);
        for (const Vector3& p : {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)})
            emitter->AddTrackPoint(p);
    }
    // Plays one frame with the button pressed. The editing step runs inside UpdateFromListener,
    // and the flag is taken back afterwards so that a later Frame() doesn't count as another
    // click.
    void Click(const Vector3& at, bool ground = true)
    {
        host->point = at;
        host->ground = ground;
        host->clicked = true;
        ZPGoSound::UpdateFromListener(emitter, Vector3());
        host->clicked = false;
    }
    void Frame() { ZPGoSound::UpdateFromListener(emitter, Vector3()); }

    std::unique_ptr<ClickHost> host;
    ZPGoSound* emitter = nullptr;
};

// Each row plays its clicks on a new river and compares the track and the selected index, where -1
// means no selection.
TEST_F(SoundTrackEdit, ClicksTable)
{
    struct Step
    {
        Vector3 at;
        bool ground;
    };
    // A hit on a pick box comes before a move. With point 1 selected, a click at (12, 0, 5) hits
    // no box and moves it there, while one at (20.1, 0, 0) falls into the box of point 2 and
    // selects that instead.
    const struct
    {
        const char* what;
        bool editing;
        int32_t type;
        int32_t mode;
        bool overWindow;
        std::vector<Step> clicks;
        std::string track;
        int32_t selected;
    } cases[] = {
        {"add", true, 2, SOUND_EDIT_ADD, false, {{{30, 0, 1}, true}}, "0,0,0;10,0,0;20,0,0;30,0,1;", -1},
        {"add on nothing adds nothing", true, 2, SOUND_EDIT_ADD, false, {{{30, 0, 1}, false}},
         "0,0,0;10,0,0;20,0,0;", -1},
        {"editing off", false, 2, SOUND_EDIT_ADD, false, {{{30, 0, 1}, true}}, "0,0,0;10,0,0;20,0,0;", -1},
        {"not a track", true, 0, SOUND_EDIT_ADD, false, {{{30, 0, 1}, true}}, "0,0,0;10,0,0;20,0,0;", -1},
        {"over a window", true, 2, SOUND_EDIT_ADD, true, {{{30, 0, 1}, true}}, "0,0,0;10,0,0;20,0,0;", -1},
        {"click selects", true, 2, SOUND_EDIT_CLICK, false, {{{10, 0, 0}, true}}, "0,0,0;10,0,0;20,0,0;", 1},
        {"click then ground moves", true, 2, SOUND_EDIT_CLICK, false, {{{10, 0, 0}, true}, {{12, 0, 5}, true}},
         "0,0,0;12,0,5;20,0,0;", 1},
        {"ground near a point reselects", true, 2, SOUND_EDIT_CLICK, false,
         {{{10, 0, 0}, true}, {{20.1f, 0, 0}, true}}, "0,0,0;10,0,0;20,0,0;", 2},
        {"ground with nothing selected", true, 2, SOUND_EDIT_CLICK, false, {{{12, 0, 5}, true}},
         "0,0,0;10,0,0;20,0,0;", -1},
        {"locator mode selects", true, 2, SOUND_EDIT_LOCATOR, false, {{{20, 0, 0}, true}}, "0,0,0;10,0,0;20,0,0;", 2},
    };
    for (const auto& c : cases)
    {
        // Points and selection changed by the row before must not carry over.
        MakeRiver();
        emitter->SetType(c.type);
        emitter->SetEditing(c.editing);
        emitter->SetEditMode(c.mode);
        host->overWindow = c.overWindow;
        for (const Step& step : c.clicks)
            Click(step.at, step.ground);
        EXPECT_EQ(Track(*emitter), c.track) << c.what;
        EXPECT_EQ(emitter->GetSelectedPoint(), c.selected) << c.what;
        // Ends editing before the next MakeRiver deletes this emitter, so the locator of the last
        // row is removed by the emitter that asked for it.
        emitter->SetEditing(false);
    }
}

TEST_F(SoundTrackEdit, TheLocatorCarriesTheSelectedPointAndTheSoundFollows)
{
    emitter->SetEditing(true);
    emitter->SetEditMode(SOUND_EDIT_LOCATOR);
    // Hits the pick box of point 1. In locator mode selecting a point also creates a locator at
    // its place.
    Click(Vector3(10, 0, 0));
    ASSERT_TRUE(emitter->HasLocator());
    ZPIGObject* locator = ZPIGObject::FromUid(emitter->GetLocator());
    ASSERT_NE(locator, nullptr);
    EXPECT_STREQ(locator->name.GetText(), "LocatorEditorSoundTrack");
    Vector3 at;
    EXPECT_TRUE(Close(locator->GetPosition(at), Vector3(10, 0, 0)));
    // Each frame the point follows the locator.
    for (const Vector3& to : {Vector3(10, 0, 4), Vector3(11, 0, 6)})
    {
        locator->SetPosition(to);
        // A frame without a click is enough to copy the locator's position into the selected
        // point.
        Frame();
        EXPECT_TRUE(Close(emitter->GetTrackPoint(1), to)) << Text(emitter->GetTrackPoint(1));
    }
    // The sound moves at the next hand-over: the listener beside the moved
    // point hears it there.
    ZPGoSound::UpdateFromListener(emitter, Vector3(11, 0, 7));
    // From (11, 0, 7) the foot on either neighbouring segment falls beyond the moved point, so the
    // corner (11, 0, 6) itself is the nearest place.
    EXPECT_TRUE(Close(emitter->GetSoundPosition(), Vector3(11, 0, 6))) << Text(emitter->GetSoundPosition());
    // Switching the mode deletes the locator and clears the selection.
    const ZPUID id = emitter->GetLocator();
    emitter->SetEditMode(SOUND_EDIT_CLICK);
    EXPECT_FALSE(emitter->HasLocator());
    // The uid was copied before the switch, so this shows that the object is gone from the scene
    // and not merely forgotten by the emitter.
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_EQ(emitter->GetSelectedPoint(), -1);
    // One locator served the click and all the frames after it; following the point must not make
    // new ones.
    EXPECT_EQ(host->locatorsMade, 1);
    EXPECT_EQ(host->locatorsDeleted, 1);
}

TEST_F(SoundTrackEdit, EditingOffDeletesTheLocatorAndHandsTheSelectionBack)
{
    emitter->SetEditing(true);
    emitter->SetEditMode(SOUND_EDIT_LOCATOR);
    Click(Vector3(0, 0, 0));
    ASSERT_TRUE(emitter->HasLocator());
    const ZPUID id = emitter->GetLocator();
    // Drops the calls made while editing was on, so the single true expected below comes from
    // switching it off.
    host->selection.clear();
    emitter->SetEditing(false);
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_EQ(host->selection, std::vector<bool>{true});
}

TEST_F(SoundTrackEdit, DeletingTheSelectedPoint)
{
    // Without a selected point the call must leave the track as it is.
    emitter->DeleteSelectedTrackPoint();
    EXPECT_EQ(Track(*emitter), "0,0,0;10,0,0;20,0,0;");
    emitter->SetEditing(true);
    emitter->SetEditMode(SOUND_EDIT_CLICK);
    Click(Vector3(10, 0, 0));
    ASSERT_EQ(emitter->GetSelectedPoint(), 1);
    emitter->DeleteSelectedTrackPoint();
    // The points behind the deleted one move up. The old index would now name another point, so
    // the selection is cleared.
    EXPECT_EQ(Track(*emitter), "0,0,0;20,0,0;");
    EXPECT_EQ(emitter->GetSelectedPoint(), -1);
}

TEST_F(SoundTrackEdit, FindNearestTrackPoint)
{
    // Starts at a value that no track point here has, so the check shows that the call wrote the
    // index.
    int32_t index = 7;
    EXPECT_NEAR(emitter->FindNearestTrackPoint(Vector3(11, 0, 0), index), 1.0f, 1e-5f);
    EXPECT_EQ(index, 1);
    // Of equal distances the first wins.
    EXPECT_NEAR(emitter->FindNearestTrackPoint(Vector3(5, 0, 0), index), 5.0f, 1e-5f);
    EXPECT_EQ(index, 0);
    // The three points are still there, but for any type other than a track the search isn't made:
    // it gives the distance 1e6 and the index -1.
    emitter->SetType(SOUND_EMITTER_BOX);
    EXPECT_EQ(emitter->FindNearestTrackPoint(Vector3(5, 0, 0), index), 1e6f);
    EXPECT_EQ(index, -1);
}
