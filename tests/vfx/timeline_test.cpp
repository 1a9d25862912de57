// Effect timelines, event objects and weapon trails as scene objects: when a
// timeline starts, pauses and rewinds what it lists, how it ends and loops,
// the commands it passes on; when an event fires and where its message
// goes; the trail's sampling, ageing, fading and the ribbon it builds; the
// blocks of all three read back from what they write.
#include "geometry/render_test_support.h"

#include "kernel/math/zp_frustum.h"

#include "objects/effects/zp_effect_game.h"
#include "objects/effects/zp_go_event.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_go_weapon_trace.h"
#include "objects/model/zp_go_bones.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace geometry_test;

namespace timeline_test {

constexpr uint32_t kHidden = 1u << 24;

// One message an event object sent.
struct SentEvent
{
    std::string name;
    std::string types;
    bool toTarget = false;
    std::string firstText;
    std::string secondText;
    Vector3 point;
};

// The game as the effect objects see it: records every message; a target
// is a receiver when it is the one named.
class RecordingGame final : public EffectGame
{
public:
    RecordingGame() : m_before(SetEffectGame(this)) {}
    ~RecordingGame() override { SetEffectGame(m_before); }
    RecordingGame(const RecordingGame&) = delete;
    RecordingGame& operator=(const RecordingGame&) = delete;

    bool SendToTarget(const ZPUID& target, const char* eventName, const ZPUID* /*sender*/,
                      const MessageArgs& args) override
    {
        if (!(target == receiver))
            return false;
        Record(eventName, args, true);
        return true;
    }
    void SendToCore(const char* eventName, const MessageArgs& args) override { Record(eventName, args, false); }
    bool IsBattleShown() override { return battle; }

    ZPUID receiver;
    bool battle = true;
    std::vector<SentEvent> sent;

private:
    void Record(const char* eventName, const MessageArgs& args, bool toTarget)
    {
        SentEvent e;
        e.name = eventName;
        e.types = args.signature ? args.signature : "";
        e.toTarget = toTarget;
        MESSAGE message(args);
        if (e.types == "ss")
        {
            e.firstText = message.GetString();
            e.secondText = message.GetString();
        }
        else if (e.types == "vs")
        {
            message.GetVector(e.point);
            e.firstText = message.GetString();
        }
        sent.push_back(e);
    }
    EffectGame* m_before;
};

class Timeline : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
    }
    void TearDown() override { scene.Shutdown(); }

    // Loads the objects of the text as children of one group.
    void LoadText(const std::string& objects)
    {
        const std::string text =
            "group \"t\" \n{\n" + std::regex_replace(objects, std::regex("(^|\\}\\r?\\n)(goclass|group|bones) "), "$1child $2 ") +
            "}\n";
        ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene")) << text;
    }
    template <class T>
    T* Find(const char* objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName, ZPUID());
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    static std::string WithoutUid(std::string text)
    {
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid "))
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    }

    ZP_SCENE scene;
};

// A timeline of the given length listing an event (start s) and a plain
// group (start s, end e), both linked by their uid lines.
std::string TimelineScene(float length, float start, float end, bool loop)
{
    char movie[1024];
    std::snprintf(movie, sizeof movie,
                  "goclass \"ZPGoMovie2\" \"Movie\" \n{\n\tleght %f\n\tloop %d\n\tobjects 2\n"
                  "\t52 1 11 %f %f\n\t5 1 12 %f %f\n}\n",
                  double(length), loop ? 1 : 0, double(start), double(end), double(start), double(end));
    return "goclass \"ZPGoEvent\" \"bang\" \n{\n\tuid 1 11\n\teventname \"Damage\"\n}\n"
           "group \"shown\" \n{\n\tuid 1 12\n}\n" +
           std::string(movie);
}

} // namespace timeline_test

using timeline_test::RecordingGame;
using timeline_test::Timeline;
using timeline_test::kHidden;

TEST_F(Timeline, ListedObjectsStartAtTheirFractionAndStopAtTheirEnd)
{
    struct Case
    {
        const char* name;
        float length;
        float start;
        float end;
        float dt;
        int32_t firesAtStep;
        int32_t hiddenAgainAtStep;
    };
    const Case cases[] = {
        {"length 10, start 0.5: five seconds after the start", 10.0f, 0.5f, 1.0f, 1.25f, 4, 8},
        {"start 0: in the first step", 4.0f, 0.0f, 0.5f, 1.0f, 1, 2},
        {"an end before the timeline's end hides the object again", 8.0f, 0.25f, 0.75f, 1.0f, 2, 6},
        {"a start past the end never comes", 2.0f, 1.5f, 2.0f, 0.5f, -1, -1},
    };
    for (const Case& c : cases)
    {
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        RecordingGame game;
        LoadText(timeline_test::TimelineScene(c.length, c.start, c.end, false));
        auto* movie = Find<ZPGoMovie2>("Movie");
        ZPIGObject* shown = Find<ZPIGObject>("shown");
        ASSERT_NE(movie, nullptr) << c.name;
        ASSERT_NE(shown, nullptr) << c.name;
        movie->Start(true);
        EXPECT_NE(shown->dwflags & kHidden, 0u) << c.name << ": hidden until its start";
        int32_t fired = -1, hidden = -1;
        for (int32_t step = 1; step <= 12; ++step)
        {
            const bool wasShown = !(shown->dwflags & kHidden);
            movie->Step(c.dt);
            if (fired < 0 && !game.sent.empty())
                fired = step;
            if (hidden < 0 && wasShown && (shown->dwflags & kHidden))
                hidden = step;
        }
        EXPECT_EQ(fired, c.firesAtStep) << c.name;
        EXPECT_EQ(hidden, c.hiddenAgainAtStep) << c.name;
        EXPECT_LE(game.sent.size(), 1u) << c.name << ": one start, one message";
    }
}

TEST_F(Timeline, EndsLoopsAndNeverRunsToInfinity)
{
    struct Case
    {
        const char* name;
        float length;
        bool loop;
        float dt;
        int32_t steps;
        bool done;
        float time;
        size_t messages;
    };
    const Case cases[] = {
        {"one second at half-second steps: done when the time passes the end", 1.0f, false, 0.5f, 3, true, 1.0f, 1},
        {"the time at the end is not yet past it", 1.0f, false, 0.5f, 2, false, 1.0f, 1},
        {"a length of 0 ends in its first step, at time 1", 0.0f, false, 0.5f, 1, true, 1.0f, 1},
        {"a negative length ends likewise", -3.0f, false, 0.5f, 1, true, 1.0f, 1},
        // Restarted in step 3, the event is armed again and fires at 0.5.
        {"a loop restarts at 0 and rewinds what it lists", 1.0f, true, 0.5f, 4, false, 0.5f, 2},
        {"no time passing: it keeps playing at 0", 1.0f, false, 0.0f, 5, false, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        RecordingGame game;
        LoadText(timeline_test::TimelineScene(c.length, 0.5f, 1.0f, c.loop));
        auto* movie = Find<ZPGoMovie2>("Movie");
        ASSERT_NE(movie, nullptr) << c.name;
        movie->Start(true);
        EXPECT_FALSE(movie->IsDone()) << c.name;
        for (int32_t step = 0; step < c.steps; ++step)
            movie->Step(c.dt);
        EXPECT_EQ(movie->IsDone(), c.done) << c.name;
        EXPECT_FLOAT_EQ(movie->time, c.time) << c.name;
        EXPECT_EQ(game.sent.size(), c.messages) << c.name;
    }
}

TEST_F(Timeline, ALoopRestartHidesWhatStartsLaterUntilItsStart)
{
    RecordingGame game;
    LoadText(timeline_test::TimelineScene(1.0f, 0.75f, 1.0f, true));
    auto* movie = Find<ZPGoMovie2>("Movie");
    ZPIGObject* shown = Find<ZPIGObject>("shown");
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(shown, nullptr);
    movie->Start(true);
    movie->Step(0.5f);
    movie->Step(0.5f);
    ASSERT_EQ(shown->dwflags & kHidden, 0u) << "shown from 0.75";
    movie->Step(0.5f);
    EXPECT_FLOAT_EQ(movie->time, 0.0f);
    EXPECT_NE(shown->dwflags & kHidden, 0u) << "rewound: hidden again";
    movie->Step(0.5f);
    EXPECT_NE(shown->dwflags & kHidden, 0u);
    movie->Step(0.25f);
    EXPECT_EQ(shown->dwflags & kHidden, 0u);
    EXPECT_EQ(game.sent.size(), 2u);
}

TEST_F(Timeline, AnAutoDeletedTimelineLeavesTheSceneAtItsEnd)
{
    LoadText(timeline_test::TimelineScene(1.0f, 0.0f, 1.0f, false));
    auto* movie = Find<ZPGoMovie2>("Movie");
    ASSERT_NE(movie, nullptr);
    const ZPUID id = movie->uid;
    movie->SetAutoDelete(true);
    movie->Start(true);
    movie->Step(0.75f);
    ASSERT_NE(ZPIGObject::FromUid(id), nullptr);
    movie->Step(0.75f);
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
}

TEST_F(Timeline, CommandsReachTheChildrenAndTheCasterIsKept)
{
    LoadText("goclass \"ZPGoMovie2\" \"Movie\" \n{\n\tchild goclass \"ZPGoWeaponTrace\" \"trail\" \n{\n}\n}\n"
             "group \"caster\" \n{\n}\n");
    auto* movie = Find<ZPGoMovie2>("Movie");
    auto* trail = Find<ZPGoWeaponTrace>("trail");
    auto* caster = Find<ZPIGObject>("caster");
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(trail, nullptr);
    ASSERT_NE(caster, nullptr);
    ASSERT_TRUE(trail->decaying);
    movie->ProcessCommand(WEAPON_TRACE_COMMAND_START, 0, 0);
    EXPECT_FALSE(trail->decaying) << "passed on to the child";
    const ZPUID casterId = caster->uid;
    movie->ProcessCommandData(MOVIE2_COMMAND_CASTER, &casterId, 0);
    EXPECT_EQ(movie->casterSkeleton, casterId);
    EXPECT_TRUE(movie->ContainsUid(movie->uid));
    EXPECT_FALSE(movie->ContainsUid(casterId));
    // A caster that is no skeleton leaves the timeline where it is.
    movie->linkToBones = true;
    movie->boneName = "Hand";
    movie->Start(true);
    movie->Step(0.1f);
    EXPECT_FLOAT_EQ(movie->position.x, 0.0f);
}

TEST_F(Timeline, ABlockReadsBackWhatItWrites)
{
    LoadText("group \"a\" \n{\n\tuid 3 40\n}\ngroup \"b\" \n{\n\tuid 3 41\n}\n"
             "goclass \"ZPGoMovie2\" \"Movie\" \n{\n\tcoords 1,2,3,0,0,0\n\tplayinpivot 0\n\tloop 1\n"
             "\tleght 2.500000\n\tlinktobones 1\n\tbonesname \"Hand\"\n\tfade 0\n\tfadetime 0.250000\n"
             "\tobjects 2\n\t5 3 40 0.100000 0.900000\n\t5 3 41 0.200000 0.300000\n"
             "\tobjectslinkcaster\n\t 1 \"Spine\"\n\t 0 \"(null)\"\n\tobjectsrender\n\t 0\n\t 1\n"
             "\tattr \"kind\" \"hit\"\n}\n");
    auto* movie = Find<ZPGoMovie2>("Movie");
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->playInPivot);
    EXPECT_TRUE(movie->loop);
    EXPECT_FLOAT_EQ(movie->length, 2.5f);
    EXPECT_TRUE(movie->linkToBones);
    EXPECT_STREQ(movie->boneName.GetText(), "Hand");
    EXPECT_FALSE(movie->fade);
    EXPECT_FLOAT_EQ(movie->fadeTime, 0.25f);
    ASSERT_EQ(movie->entries.GetCount(), 2u);
    EXPECT_EQ(movie->GetEntry(0).object, Find<ZPIGObject>("a")->uid) << "linked to the loaded object";
    EXPECT_EQ(movie->GetEntry(1).object, Find<ZPIGObject>("b")->uid);
    EXPECT_TRUE(movie->GetEntry(0).linkToCaster);
    EXPECT_STREQ(movie->GetEntry(0).casterBone.GetText(), "Spine");
    EXPECT_STREQ(movie->GetEntry(1).casterBone.GetText(), "") << "\"(null)\" reads as empty";
    EXPECT_TRUE(movie->GetEntry(1).renderOnly);
    EXPECT_FLOAT_EQ(movie->GetEntry(7).end, 1.0f) << "outside the list: the default entry";
    const std::string text = Written(*movie);
    EXPECT_NE(text.find("\t 0 \"(null)\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tleght 2.500000\r\n"), std::string::npos) << text;

    // Read again: the same block (the entries keep their saved words).
    scene.Shutdown();
    ASSERT_TRUE(scene.Start());
    const std::string again = text.substr(1);
    LoadText(again);
    auto* read = Find<ZPGoMovie2>("Movie");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(timeline_test::Timeline::WithoutUid(Written(*read)), timeline_test::Timeline::WithoutUid(text));
}

TEST_F(Timeline, EntryListsInABlockAreBounded)
{
    struct Case
    {
        const char* name;
        const char* body;
        uint32_t entries;
        bool anyRenderOnly;
    };
    const Case cases[] = {
        {"render flags before the list set nothing", "\tobjectsrender\n\t 1\n\tobjects 1\n\t5 1 1 0 1\n", 1, false},
        {"a negative count lists nothing", "\tobjects -5\n", 0, false},
        {"a huge count lists nothing", "\tobjects 2000000000\n\t5 1 1 0 1\n", 0, false},
        {"a count longer than the text reads defaults", "\tobjects 3\n\t5 1 1 0 1\n", 3, false},
        {"flags after the list", "\tobjects 1\n\t5 1 1 0 1\n\tobjectsrender\n\t 1\n", 1, true},
    };
    for (const Case& c : cases)
    {
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        LoadText(std::string("goclass \"ZPGoMovie2\" \"Movie\" \n{\n") + c.body + "}\n");
        auto* movie = Find<ZPGoMovie2>("Movie");
        ASSERT_NE(movie, nullptr) << c.name;
        EXPECT_EQ(movie->entries.GetCount(), c.entries) << c.name;
        bool renderOnly = false;
        for (const Movie2Entry& entry : movie->entries)
            renderOnly = renderOnly || entry.renderOnly;
        EXPECT_EQ(renderOnly, c.anyRenderOnly) << c.name;
    }
}

TEST_F(Timeline, ATimelineListingItselfOrItsParentStartsOnce)
{
    struct Case
    {
        const char* name;
        const char* listed;
    };
    // The parent's Stop reaches its children, the timeline among them.
    const Case cases[] = {{"its parent", "\t5 1 50 0 1\n"}, {"itself", "\t28 1 51 0 1\n"}};
    for (const Case& c : cases)
    {
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        LoadText(std::string("group \"holder\" \n{\n\tuid 1 50\n\tchild goclass \"ZPGoMovie2\" \"Movie\" \n{\n"
                             "\tuid 1 51\n\tleght 1\n\tobjects 1\n") +
                 c.listed + "}\n}\n");
        auto* movie = Find<ZPGoMovie2>("Movie");
        ASSERT_NE(movie, nullptr) << c.name;
        ASSERT_EQ(movie->entries.GetCount(), 1u) << c.name;
        movie->Start(true);
        EXPECT_TRUE(movie->playing) << c.name;
        movie->Step(0.5f);
        EXPECT_FLOAT_EQ(movie->time, 0.5f) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Events

TEST_F(Timeline, AnEventFiresOncePerStopWhileShown)
{
    struct Case
    {
        const char* name;
        const char* ops;
        size_t messages;
        bool armedAfter;
    };
    const Case cases[] = {
        {"a new event never stopped sends nothing", "p", 0, false},
        {"stop, then play twice: one message", "spp", 1, false},
        {"each stop arms one more", "spsp", 2, false},
        {"two stops arm once", "ssp", 1, false},
        {"hidden and armed: nothing, it stays armed", "shp", 0, true},
        {"played again once shown: it fires", "shpvp", 1, false},
    };
    for (const Case& c : cases)
    {
        RecordingGame game;
        ZPGoEvent event(nullptr);
        for (const char* op = c.ops; *op; ++op)
            switch (*op)
            {
            case 's': event.Stop(); break;
            case 'p': event.Play(); break;
            case 'h': event.dwflags |= kHidden; break;
            case 'v': event.dwflags &= ~kHidden; break;
            default: break;
            }
        EXPECT_EQ(game.sent.size(), c.messages) << c.name;
        EXPECT_EQ(event.armed, c.armedAfter) << c.name;
    }
}

TEST_F(Timeline, AnEventsMessageDependsOnItsName)
{
    struct Case
    {
        const char* name;
        const char* eventName;
        bool liveTarget;
        const char* types;
        bool toTarget;
        const char* firstText;
        const char* secondText;
    };
    const Case cases[] = {
        {"a shake to the core with both texts", "cam_shake", false, "ss", false, "x", "amp 2 time 0.5"},
        {"a wave to the core with the position", "grasswave", false, "vs", false, "radius 20 time 2", ""},
        {"names compare with case", "Cam_Shake", false, "n", false, "", ""},
        {"the default damage goes to a live target", "Damage", true, "n", true, "", ""},
        {"a shake to a live target", "cam_shake", true, "ss", true, "x", "amp 2 time 0.5"},
    };
    for (const Case& c : cases)
    {
        RecordingGame game;
        LoadText(std::string("goclass \"ZPGoEvent\" \"e\" \n{\n\tcoords 4,5,6,0,0,0\n\teventname \"") + c.eventName +
                 "\"\n\tparam0 \"" + (std::string(c.eventName) == "grasswave" ? c.firstText : "x") +
                 "\"\n\tparam1 \"amp 2 time 0.5\"\n}\ngroup \"unit\" \n{\n}\n");
        auto* event = Find<ZPGoEvent>("e");
        ASSERT_NE(event, nullptr) << c.name;
        const ZPUID unit = Find<ZPIGObject>("unit")->uid;
        game.receiver = unit;
        if (c.liveTarget)
            event->SetTargetUid(unit);
        event->Stop();
        event->Play();
        ASSERT_EQ(game.sent.size(), 1u) << c.name;
        const timeline_test::SentEvent& sent = game.sent[0];
        EXPECT_EQ(sent.name, c.eventName) << c.name;
        EXPECT_EQ(sent.types, c.types) << c.name;
        EXPECT_EQ(sent.toTarget, c.toTarget) << c.name;
        EXPECT_EQ(sent.firstText, c.firstText) << c.name;
        if (sent.types == "ss")
        {
            EXPECT_EQ(sent.secondText, c.secondText) << c.name;
        }
        if (sent.types == "vs")
        {
            EXPECT_FLOAT_EQ(sent.point.y, 5.0f) << c.name << ": the event's world position";
        }
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Timeline, AnEventWhoseTargetIsGoneTellsTheCore)
{
    RecordingGame game;
    LoadText("goclass \"ZPGoEvent\" \"e\" \n{\n\teventname \"Damage\"\n}\ngroup \"unit\" \n{\n}\n");
    auto* event = Find<ZPGoEvent>("e");
    ZPIGObject* unit = Find<ZPIGObject>("unit");
    ASSERT_NE(event, nullptr);
    ASSERT_NE(unit, nullptr);
    const ZPUID gone = unit->uid;
    game.receiver = gone;
    event->SetTargetUid(gone);
    scene.DeleteObject(gone);
    event->Stop();
    event->Play();
    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_FALSE(game.sent[0].toTarget);
}

TEST_F(Timeline, AnEventBlockReadsBackWhatItWrites)
{
    LoadText("goclass \"ZPGoEvent\" \"e\" \n{\n\tcoords 1,2,3,0,0,0\n\teventname \"grasswave\"\n"
             "\tparam0 \"radius 20\"\n\tparam1 \"\"\n\tattr \"k\" \"v\"\n\tunknown 7\n}\n");
    auto* event = Find<ZPGoEvent>("e");
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(event->eventName.GetText(), "grasswave");
    EXPECT_STREQ(event->firstParameter.GetText(), "radius 20");
    const std::string text = Written(*event);
    scene.Shutdown();
    ASSERT_TRUE(scene.Start());
    LoadText(text.substr(1));
    auto* read = Find<ZPGoEvent>("e");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WithoutUid(Written(*read)), WithoutUid(text));
    ZPGoEvent fresh(nullptr);
    EXPECT_STREQ(fresh.eventName.GetText(), "Damage");
    EXPECT_FALSE(fresh.armed);
}

// ---------------------------------------------------------------------------
// Weapon trails

namespace timeline_test {

std::unique_ptr<TrailSample> Sample(std::initializer_list<Vector3> points, float time = 0.0f)
{
    auto made = std::make_unique<TrailSample>();
    made->points = points;
    made->time = time;
    return made;
}

} // namespace timeline_test

TEST_F(Timeline, TheRibbonSpansSamplesAlongAndBonesAcross)
{
    struct Case
    {
        const char* name;
        uint32_t bones;
        uint32_t samples;
        bool repeatFirst;
        uint32_t triangles;
    };
    const Case cases[] = {
        {"two bones, three samples", 2, 3, false, 4},
        {"a single bone draws nothing", 1, 3, false, 0},
        {"three bones, two samples", 3, 2, false, 4},
        {"a repeated sample leaves its quad out", 2, 3, true, 2},
        {"one sample: nothing", 2, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        ZPGoWeaponTrace trail(nullptr);
        for (uint32_t k = 0; k < c.bones; ++k)
            trail.bones.push_back(int32_t(k));
        for (uint32_t i = 0; i < c.samples; ++i)
        {
            auto sample = std::make_unique<TrailSample>();
            const float x = c.repeatFirst && i == 1 ? 0.0f : float(i);
            for (uint32_t k = 0; k < c.bones; ++k)
                sample->points.push_back(Vector3(x, float(k), 0.0f));
            trail.samples.push_back(std::move(sample));
        }
        trail.BuildGeometry();
        EXPECT_EQ(trail.GetTriangleCount(), c.triangles) << c.name;
    }
    // The texture coordinates: u = i / S along (S, not S - 1), v 0 and 1 across.
    ZPGoWeaponTrace trail(nullptr);
    trail.bones = {0, 1};
    for (int i = 0; i < 3; ++i)
        trail.samples.push_back(timeline_test::Sample({Vector3(float(i), 0, 0), Vector3(float(i), 1, 0)}));
    trail.BuildGeometry();
    ASSERT_EQ(trail.GetTriangleCount(), 4u);
    std::vector<float> us, vs;
    for (uint32_t i = 0; i < 12; ++i)
    {
        us.push_back(trail.GetVertices()[i].u);
        vs.push_back(trail.GetVertices()[i].v);
        EXPECT_EQ(trail.GetVertices()[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(*std::min_element(us.begin(), us.end()), 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(us.begin(), us.end()), 2.0f / 3.0f);
    EXPECT_NE(std::find(us.begin(), us.end(), 1.0f / 3.0f), us.end());
    EXPECT_FLOAT_EQ(*std::min_element(vs.begin(), vs.end()), 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(vs.begin(), vs.end()), 1.0f);
}

TEST_F(Timeline, AFadingTrailLosesItsAlphaThenItsSamples)
{
    struct Case
    {
        float fadeTime;
        float elapsed;
        uint8_t alpha;
        bool cleared;
    };
    const Case cases[] = {
        {2.0f, 1.0f, 127, false},
        {2.0f, 0.0f, 255, false},
        {2.0f, 1.5f, 63, false},
        {2.0f, 2.5f, 0, true},
    };
    for (const Case& c : cases)
    {
        LoadText("bones \"sk\" \n{\n\tfile \"Resources\\FX\\Swing\\sword_swing.states\"\n}\n"
                 "goclass \"ZPGoWeaponTrace\" \"trail\" \n{\n\tfadeonevent 1\n}\n");
        auto* trail = Find<ZPGoWeaponTrace>("trail");
        auto* bones = Find<ZPIGObject>("sk");
        ASSERT_NE(trail, nullptr);
        ASSERT_NE(bones, nullptr);
        trail->BindBones(bones->uid);
        ASSERT_EQ(trail->bones.size(), 2u) << "Trail1 and Trail2";
        trail->fadeTime = c.fadeTime;
        trail->ProcessCommand(WEAPON_TRACE_COMMAND_START, 0, 0);
        trail->Step(0.0f);
        ASSERT_EQ(trail->samples.size(), 2u);
        trail->ProcessCommand(WEAPON_TRACE_COMMAND_END, 0, 0);
        trail->Step(c.elapsed);
        EXPECT_EQ(trail->CurrentAlpha(), c.alpha) << c.elapsed;
        EXPECT_EQ(trail->samples.empty(), c.cleared) << c.elapsed;
        if (c.cleared)
        {
            EXPECT_FLOAT_EQ(trail->fadeElapsed, c.fadeTime);
        }
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Timeline, ATrailSamplesByHowFarItsBonesMoved)
{
    struct Case
    {
        const char* name;
        float maxDistance;
        float move;
        size_t added;
    };
    // Two traced bones move together: the distance is twice the move.
    const Case cases[] = {
        {"exactly the max distance adds nothing", 1.0f, 0.5f, 0},
        {"2.5 times the max distance adds two", 1.0f, 1.25f, 2},
        {"a max distance of 0 adds nothing", 0.0f, 1.0f, 0},
        {"a negative max distance adds nothing", -1.0f, 1.0f, 0},
        {"a far jump adds a bounded number", 0.0001f, 500.0f, WEAPON_TRACE_MAX_NEW_SAMPLES},
    };
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.0f;
    for (const Case& c : cases)
    {
        LoadText("bones \"sk\" \n{\n\tfile \"Resources\\FX\\Swing\\sword_swing.states\"\n}\n"
                 "goclass \"ZPGoWeaponTrace\" \"trail\" \n{\n\tlifetime 10\n}\n");
        auto* trail = Find<ZPGoWeaponTrace>("trail");
        auto* bones = Find<ZPBones>("sk");
        ASSERT_NE(trail, nullptr);
        ASSERT_NE(bones, nullptr);
        trail->BindBones(bones->uid);
        trail->maxDistance = c.maxDistance;
        trail->ProcessCommand(WEAPON_TRACE_COMMAND_START, 0, 0);
        trail->Step(0.0f);
        ASSERT_EQ(trail->samples.size(), 2u) << c.name << ": the first sampling makes two";
        bones->SetPosition(Vector3(c.move, 0.0f, 0.0f));
        trail->Step(0.0f);
        EXPECT_EQ(trail->samples.size(), 2u + c.added) << c.name;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Timeline, ATrailIsDrawnOnlyInABattleAndFreezesWithoutItsSkeleton)
{
    RecordingGame game;
    ZPGoWeaponTrace trail(nullptr);
    Frustum frustum;
    game.battle = false;
    EXPECT_FALSE(trail.IsInFrustum(frustum));
    game.battle = true;
    EXPECT_TRUE(trail.IsInFrustum(frustum));
    trail.bones = {0, 1};
    trail.samples.push_back(timeline_test::Sample({Vector3(0, 0, 0), Vector3(0, 1, 0)}));
    trail.samples.push_back(timeline_test::Sample({Vector3(1, 0, 0), Vector3(1, 1, 0)}));
    trail.BuildGeometry();
    trail.Step(5.0f);
    EXPECT_EQ(trail.samples.size(), 2u) << "no skeleton: nothing ages";
    EXPECT_FLOAT_EQ(trail.clock, 0.0f);
}

TEST_F(Timeline, ATrailBlockReadsBackWhatItWritesAndSkipsSegments)
{
    LoadText("goclass \"ZPGoWeaponTrace\" \"trail\" \n{\n\tcoords 1,2,3,0,0,0\n\ttexture \"\"\n\ttech \"add\"\n"
             "\tsegments 12\n\tlifetime 0.250000\n\tmaxdist 0.050000\n\tbonetraceuid 4 90\n\tfadeonevent 1\n"
             "\tfadetime 0.500000\n\tboneid 2\n\tboneid 3\n\tattr \"k\" \"v\"\n}\n");
    auto* trail = Find<ZPGoWeaponTrace>("trail");
    ASSERT_NE(trail, nullptr);
    EXPECT_STREQ(trail->GetTechnique(), "add");
    EXPECT_FLOAT_EQ(trail->lifetime, 0.25f) << "the number after segments is skipped";
    EXPECT_FLOAT_EQ(trail->maxDistance, 0.05f);
    EXPECT_TRUE(trail->fadeOnEvent);
    EXPECT_FLOAT_EQ(trail->fadeTime, 0.5f);
    EXPECT_EQ(trail->bones, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(trail->skeleton.serial, 4u);
    EXPECT_EQ(trail->skeleton.object, 90u);
    const std::string text = Written(*trail);
    EXPECT_NE(text.find("\tbonetraceuid 4 90\r\n"), std::string::npos) << text;
    scene.Shutdown();
    ASSERT_TRUE(scene.Start());
    LoadText(text.substr(1));
    auto* read = Find<ZPGoWeaponTrace>("trail");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WithoutUid(Written(*read)), WithoutUid(text));
}
