// Picking under the cursor through the scene, the scene reader object, the
// browser entity and the animated motion of node-scene objects.
#include "geometry/geometry_test_support.h"

#include "zp_model_source.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"
#include "script/zp_compiler.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_message.h"
#include "objects/model/zp_go_group.h"
#include "scene/zp_scene_reader.h"
#include "script/zp_parser.h"

#include <string>
#include <vector>

using namespace geometry_test;

namespace {

constexpr uint32_t kHiddenFlag = 1u << 24;

// A unit cube round its position that reports its own id when the segment
// enters it (as mesh objects do).
class PickBox : public PlainSceneObject
{
public:
    explicit PickBox(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ScenePickBox") { uid.kind = 3; }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* /*hit*/) override
    {
        if (dwflags & (GOFLAG_NO_PICK | kHiddenFlag))
            return -1.0f;
        OrientedBox box;
        box.SetMinMax(worldMatrix.GetRow(3) - Vector3(0.5f, 0.5f, 0.5f),
                      worldMatrix.GetRow(3) + Vector3(0.5f, 0.5f, 0.5f));
        float d = box.IntersectSegment(start, end, nullptr, true);
        if (d >= 0.0f)
            out = uid;
        return d;
    }
};

// The camera at the origin looking down +z; the cursor's far point is set by
// the test.
class PickGraphics : public ZP_GRAPHICS
{
public:
    void GetCameraPosition(Vector3* eye, Vector3* target, Vector3* up) override
    {
        if (eye)
            *eye = Vector3();
        if (target)
            *target = Vector3(0.0f, 0.0f, 1.0f);
        if (up)
            *up = Vector3(0.0f, 1.0f, 0.0f);
    }
    bool CursorToWorld(Vector3* world) override
    {
        if (world)
            *world = far;
        return true;
    }
    Vector3 far{0.0f, 0.0f, 100.0f};
};

// Records what PickAndNotify reports.
class NotifyingScene : public ZP_SCENE
{
public:
    void NotifyObjectChanged(const ZPUID* id, int32_t flag) override
    {
        notified.push_back({id ? *id : ZPUID(), flag});
    }
    std::vector<std::pair<ZPUID, int32_t>> notified;
};

class ScenePick : public GeometryTest
{
protected:
    ScenePick()
    {
        scene = std::make_unique<NotifyingScene>();
        scene->Start();
        scene->GetRoot(root);
    }
    NotifyingScene& Notifying() { return static_cast<NotifyingScene&>(*scene); }
    ZPUID Box(const char* objectName, const Vector3& at, const ZPUID* parent = nullptr)
    {
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 3, objectName));
        if (parent)
        {
            EXPECT_TRUE(scene->AttachObject(*parent, id, false, true));
        }
        Obj(id).SetPosition(at);
        return id;
    }
    ZPUID Group(const char* objectName)
    {
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 5, objectName));
        return id;
    }
    std::string Picked(Vector3* point = nullptr)
    {
        ZPUID id = root;
        if (!scene->PickObject(id, point, 0))
        {
            EXPECT_TRUE(id.IsNull());
            return "none";
        }
        return Obj(id).name.GetText();
    }

    ScopedTypeConstructor boxes{3, &Construct<PickBox>};
    PickGraphics graphics;
    ScopedGlobal<ZP_GRAPHICS> useGraphics{g_graphics, &graphics};
    ZPUID root;
};

TEST_F(ScenePick, TheNearestObjectBelowTheRootAlongTheCursorLine)
{
    ZPUID group = Group("g");
    Box("near", Vector3(0.0f, 0.0f, 5.0f), &group);
    Box("far", Vector3(0.0f, 0.0f, 9.0f));
    Box("aside", Vector3(3.0f, 0.0f, 2.0f));
    Vector3 point;
    EXPECT_EQ(Picked(&point), "near");
    EXPECT_TRUE(Near(point.x, 0.0f) && Near(point.y, 0.0f) && Near(point.z, 4.5f))
        << point.x << " " << point.y << " " << point.z;
    // A line towards the side box meets it first.
    graphics.far = Vector3(60.0f, 0.0f, 40.0f);
    EXPECT_EQ(Picked(&point), "aside");
    EXPECT_TRUE(Near(point.x, 2.5f, 1e-3f) && Near(point.z, 2.5f / 1.5f, 1e-3f)) << point.x << " " << point.z;
}

TEST_F(ScenePick, HiddenAndUnpickableGroupsHideTheirChildren)
{
    struct Case
    {
        const char* what;
        uint32_t groupFlags;
        uint32_t boxFlags;
        const char* picked;
    };
    const Case cases[] = {
        {"all pickable", 0, 0, "inner"},
        {"group not pickable", GOFLAG_NO_PICK, 0, "behind"},
        {"group hidden", kHiddenFlag, 0, "behind"},
        {"child not pickable", 0, GOFLAG_NO_PICK, "behind"},
        {"child hidden", 0, kHiddenFlag, "behind"},
    };
    ZPUID group = Group("g");
    ZPUID inner = Box("inner", Vector3(0.0f, 0.0f, 4.0f), &group);
    Box("behind", Vector3(0.0f, 0.0f, 8.0f));
    for (const Case& c : cases)
    {
        Obj(group).dwflags = GOFLAG_VISIBLE | c.groupFlags;
        Obj(inner).dwflags = GOFLAG_VISIBLE | c.boxFlags;
        EXPECT_EQ(Picked(), c.picked) << c.what;
    }
}

TEST_F(ScenePick, ALineThroughTheRootAloneIsNoHit)
{
    Box("a", Vector3(0.0f, 0.0f, 5.0f));
    graphics.far = Vector3(0.0f, 100.0f, 0.0f);
    ZPUID id = root;
    Vector3 point(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(scene->PickObject(id, &point, 0));
    EXPECT_TRUE(id.IsNull());
    EXPECT_TRUE(Near(point.x, 7.0f));
}

TEST_F(ScenePick, TheRootKeepsItsNoPickState)
{
    Box("a", Vector3(0.0f, 0.0f, 5.0f));
    for (bool noPick : {false, true})
    {
        Obj(root).SetNoPick(noPick, false);
        EXPECT_EQ(Picked(), "a") << noPick;
        EXPECT_EQ((Obj(root).dwflags & GOFLAG_NO_PICK) != 0, noPick);
    }
}

TEST_F(ScenePick, PickAndNotifyReportsTheHitWithTheRootsFlagsRestored)
{
    ZPUID a = Box("a", Vector3(0.0f, 0.0f, 5.0f));
    uint32_t flags = GOFLAG_VISIBLE | GOFLAG_NO_PICK | kHiddenFlag | 0x10u;
    Obj(root).dwflags = flags;
    EXPECT_TRUE(scene->PickAndNotify(7));
    ASSERT_EQ(Notifying().notified.size(), 1u);
    EXPECT_EQ(Notifying().notified[0].first, a);
    EXPECT_EQ(Notifying().notified[0].second, 7);
    EXPECT_EQ(Obj(root).dwflags, flags);
    // Nothing on the line: nothing reported.
    graphics.far = Vector3(0.0f, -100.0f, 0.0f);
    EXPECT_FALSE(scene->PickAndNotify(7));
    EXPECT_EQ(Notifying().notified.size(), 1u);
}

TEST_F(ScenePick, NoGraphicsNoPick)
{
    Box("a", Vector3(0.0f, 0.0f, 5.0f));
    ScopedGlobal<ZP_GRAPHICS> none{g_graphics, nullptr};
    ZPUID id;
    EXPECT_FALSE(scene->PickObject(id, nullptr, 0));
    EXPECT_FALSE(scene->PickAndNotify(0));
    EXPECT_TRUE(Notifying().notified.empty());
}

// ---------------------------------------------------------------------------
// The scene reader

class SceneReaderTest : public GeometryTest
{
protected:
    SceneReaderTest() { Scene(); }
};

TEST_F(SceneReaderTest, AddedWordsGetIdsAboveEveryEntryAndReachLaterReads)
{
    SceneReader& reader = scene->GetSceneReader();
    ZP_PARSER& parser = scene->GetParser();
    EXPECT_EQ(reader.RegisterKeyword(parser, "lodrange", nullptr), 63);
    EXPECT_EQ(reader.RegisterKeyword(parser, "GOCLASS", "X"), 65);
    EXPECT_EQ(reader.RegisterKeyword(parser, nullptr, nullptr), -1);
    int32_t highest = 0;
    for (uint32_t i = 0; i < parser.GetKeywordCount(); ++i)
        highest = std::max(highest, parser.GetKeyword(i).id);
    int32_t first = scene->GetKeywordId("pick_word_one", "PICK_ONE");
    int32_t second = reader.RegisterKeyword(parser, "pick_word_two", nullptr);
    EXPECT_GT(first, highest);
    EXPECT_GE(first, ZP_SCENE::kFirstAddedKeywordId);
    EXPECT_GT(second, first);
    EXPECT_EQ(scene->GetKeywordId("PICK_WORD_ONE", nullptr), first);
    // The scene's tokenizer reads the words as their ids.
    std::string text = "pick_word_two pick_word_one";
    parser.SetText(text.c_str(), int32_t(text.size()));
    EXPECT_EQ(parser.GetToken(), second);
    EXPECT_EQ(parser.GetToken(), first);
    int32_t index = parser.FindKeyword("pick_word_one");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(parser.GetKeyword(uint32_t(index)).tokenName, "PICK_ONE");
    // A whole-file read knows them too: an unknown block word is skipped
    // and the group after it is read.
    std::string file = "pick_word_one goclass \"ZPGroup\" \"after\" { }";
    ASSERT_TRUE(scene->LoadSceneText(file.c_str(), int32_t(file.size()), "w.scene"));
    ZPUID found;
    EXPECT_TRUE(scene->FindObject(found, "after", nullptr));
}

TEST_F(SceneReaderTest, ReadsObjectsIntoAParentAndWritesThem)
{
    ZPUID parent;
    ASSERT_TRUE(scene->CreateObjectByType(parent, 5, "holder"));
    SceneReader& reader = scene->GetSceneReader();
    EXPECT_TRUE(reader.BeginBlock(0, 0, 0, 0, 0));
    EXPECT_FALSE(reader.GetReaderFlag());
    ZP_PARSER& parser = scene->GetParser();
    std::string text = "goclass \"ZPGroup\" \"one\" { } goclass \"ZPGroup\" \"two\" { } } goclass \"ZPGroup\" \"out\" { }";
    parser.SetText(text.c_str(), int32_t(text.size()));
    CDynamicArray<GoLinkRecord> links;
    EXPECT_TRUE(reader.ReadSceneObjects(parser, parent, links, nullptr));
    ZPIGObject& holder = Obj(parent);
    ASSERT_EQ(holder.children.GetCount(), 2u);
    EXPECT_STREQ(Obj(holder.children[0]).name.GetText(), "one");
    EXPECT_STREQ(Obj(holder.children[1]).name.GetText(), "two");
    ZPUID out;
    EXPECT_FALSE(scene->FindObject(out, "out", nullptr));

    char* buffer = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(reader.WriteObject(parent, buffer, length));
    std::string written(buffer ? buffer : "", length);
    MemFree(buffer);
    EXPECT_NE(written.find("group \"holder\""), std::string::npos);
    EXPECT_NE(written.find("group \"two\""), std::string::npos);
    buffer = nullptr;
    length = 0;
    EXPECT_FALSE(reader.WriteObject(ZPUID(), buffer, length));
    EXPECT_EQ(length, 0u);
    MemFree(buffer);
}

// ---------------------------------------------------------------------------
// The browser entity

class SceneBrowserEntity : public ZP_MEL_OBJECT
{
public:
    ~SceneBrowserEntity() override { ++s_destroyed; }
    int32_t OnMessage(MESSAGE& message) override
    {
        s_messages.push_back(std::string(message.GetSignature()) + " " + std::to_string(message.GetLong()));
        return 0;
    }
    static inline int s_destroyed = 0;
    static inline std::vector<std::string> s_messages;
};
ZP_MEL_REGISTER_CLASS(SceneBrowserEntity, "SceneBrowserEntity");

TEST_F(SceneReaderTest, TheBrowserEntityIsTheClassesFirstInstance)
{
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    SceneBrowserEntity::s_destroyed = 0;
    SceneBrowserEntity::s_messages.clear();
    EXPECT_TRUE(scene->SetBrowserEntity("SceneBrowserEntity"));
    MelHandle first = kernel.FindFirstObject("SceneBrowserEntity");
    EXPECT_FALSE(first.IsNull());
    EXPECT_EQ(SceneBrowserEntity::s_messages, std::vector<std::string>{"l 40000"});
    // Choosing again destroys the entity and makes a new one.
    EXPECT_TRUE(scene->SetBrowserEntity("SceneBrowserEntity"));
    EXPECT_EQ(SceneBrowserEntity::s_destroyed, 1);
    EXPECT_EQ(SceneBrowserEntity::s_messages.size(), 2u);
    // No class, or one nobody registered: no entity.
    EXPECT_FALSE(scene->SetBrowserEntity(nullptr));
    EXPECT_EQ(SceneBrowserEntity::s_destroyed, 2);
    EXPECT_TRUE(kernel.FindFirstObject("SceneBrowserEntity").IsNull());
    EXPECT_FALSE(scene->SetBrowserEntity("NoSuchEntityClass"));
    EXPECT_EQ(SceneBrowserEntity::s_messages.size(), 2u);
}

// ---------------------------------------------------------------------------
// Animated motion

// A node-scene file "motion.nodes" of three nodes.
class MotionModels : public ModelSource
{
public:
    MotionModels()
    {
        Add("still", {});
        Add("bob", {"am_speed_y", "2.5", "am_amplitude_y", "0.25", "am_amplitude_x", "0.5"});
        Add("spin", {"am_rotate_z", "1.5"});
    }
    const ModelRecord* AcquireModel(const char* file, int32_t) override
    {
        return std::string(file) == "motion.nodes" ? &model : nullptr;
    }
    void ReleaseModel(const ModelRecord*) override {}
    ModelRecord model;

private:
    void Add(const char* name, std::vector<const char*> pairs)
    {
        auto attributes = std::make_unique<ZP_ATTRIBUTES>();
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            attributes->AddString(pairs[i], pairs[i + 1]);
        ModelItem& item = model.nodes.AddNew();
        item.name = name;
        item.attributes = attributes.get();
        m_attributes.push_back(std::move(attributes));
    }
    std::vector<std::unique_ptr<ZP_ATTRIBUTES>> m_attributes;
};

TEST_F(SceneReaderTest, NodeSceneObjectsMoveAsTheirAttributesAsk)
{
    MotionModels models;
    geometry.SetModelSource(&models);
    CDynamicArray<ZPUID> made;
    ASSERT_TRUE(scene->ReadAnimParamsInto("motion.nodes", made, 0));
    ASSERT_EQ(made.GetCount(), 3u);
    ZPIGObject& still = Obj(made[0]);
    ZPIGObject& bob = Obj(made[1]);
    ZPIGObject& spin = Obj(made[2]);
    EXPECT_STREQ(bob.name.GetText(), "bob");
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FALSE(still.fluctuationOn[axis] || still.rotationOn[axis]) << axis;
        // An amplitude alone switches its axis on too; speeds and amplitudes
        // share the axis's switch.
        EXPECT_EQ(bob.fluctuationOn[axis], axis < 2) << axis;
        EXPECT_FALSE(bob.rotationOn[axis]) << axis;
        EXPECT_EQ(spin.rotationOn[axis], axis == 2) << axis;
        EXPECT_FALSE(spin.fluctuationOn[axis]) << axis;
    }
    EXPECT_FLOAT_EQ(bob.fluctuationFrequency[1], 2.5f);
    EXPECT_FLOAT_EQ(bob.fluctuationAmplitude[1], 0.25f);
    EXPECT_FLOAT_EQ(bob.fluctuationAmplitude[0], 0.5f);
    EXPECT_FLOAT_EQ(spin.rotationSpeed[2], 1.5f);
    // They hang below the root.
    ZPUID root;
    scene->GetRoot(root);
    EXPECT_EQ(spin.parentUid, root);
    // A file the service cannot load: nothing.
    EXPECT_FALSE(scene->ReadAnimParams("missing.nodes"));
    EXPECT_TRUE(scene->ReadAnimParams("motion.nodes"));
    ZPUID found;
    EXPECT_TRUE(scene->FindObjectByAttribute(found, "am_rotate_z", nullptr, nullptr));
    scene->Clear();
    geometry.SetModelSource(nullptr);
}

} // namespace
