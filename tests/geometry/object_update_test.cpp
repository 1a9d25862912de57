// The frame's object updates by policy, the octree queries over fake
// octrees, object boxes by kind.

#include "geometry/geometry_test_support.h"
#include "geometry/zp_ioctree.h"
#include "geometry/zp_update_standin.h"

#include <string>
#include <vector>

using namespace geometry_test;

namespace {

// Runs the geometry's frame update, octree queries and box lookups against fake objects whose
// answers the tests set. The fakes are created by numeric type through CreateObjectByType, so they
// get ids and land in the geometry's own lists before a query walks them. Process calls append to
// the one static list returned here, which Update empties, fills by a single UpdateObjects call
// and copies out. The tests can therefore compare order and repeats as well as membership. The
// octree and box fakes instead return preset values that show which object answered.
std::vector<std::string>& Processed()
{
    static std::vector<std::string> s_processed;
    return s_processed;
}

// Records its Process; answers as a particle system and a sound emitter.
class Counted : public PlainSceneObject, public ZPParticleSystemState, public ZPSoundEmitter
{
public:
    explicit Counted(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoCounted") {}
    void Process() override { Processed().push_back(name.GetText()); }
    // Each base is a separate subobject at its own address, so the cast has to happen before the
    // pointer becomes void*. Returning plain this would hand the caller a wrong address for the
    // second and third base.
    void* GetInterface(const char* interfaceName) override
    {
        const std::string wanted = interfaceName;
        if (wanted == "ZPParticleSystem")
            return static_cast<ZPParticleSystemState*>(this);
        if (wanted == "ZPSoundEmitter")
            return static_cast<ZPSoundEmitter*>(this);
        return PlainSceneObject::GetInterface(interfaceName);
    }
    bool IsFinished() override { return finished; }
    void UpdateFromListener(const Vector3& camera) override
    {
        heardFrom = camera;
        ++edits;
    }
    bool finished = false;
    Vector3 heardFrom;
    // Counts the camera updates received, so a test can tell none from one.
    int32_t edits = 0;
};

// Made directly on the test's stack, not by the geometry. The "movie " prefix keeps its entries
// apart from those of Counted.
class Movie : public ZPIGObject
{
public:
    explicit Movie(std::string n) : name(std::move(n)) {}
    void Process() override { Processed().push_back("movie " + name); }
    std::string name;
};

class ObjectUpdate : public GeometryTest
{
protected:
    // The list is static and outlives a test, so entries of the previous one must go.
    ObjectUpdate() { Processed().clear(); }

    // An object of the numeric type, made as a Counted.
    Counted& Make(int32_t type, const char* objectName, bool visible)
    {
        // The row has to be in place before the creation call; it is what makes the cast to
        // Counted below valid.
        ScopedTypeConstructor row(type, &Construct<Counted>);
        ZPUID id;
        EXPECT_TRUE(geometry.CreateObjectByType(id, type, objectName, nullptr)) << type;
        // No culling runs in these tests. An object is in view exactly when its id was put in this
        // list by hand.
        if (visible)
            geometry.visibleObjects.Add(id);
        return static_cast<Counted&>(Obj(id));
    }
    std::vector<std::string> Update()
    {
        Processed().clear();
        geometry.UpdateObjects();
        return Processed();
    }
};

// One object's state and the two expected outcomes: processedByView with the update-all flag at 0,
// processedAll with it at 1.
struct PolicyCase
{
    const char* name;
    int32_t type;
    bool active;
    bool hidden;
    bool alwaysVisible;
    bool inView;
    bool processedByView;
    bool processedAll;
};

// Bit 24 of dwflags hides and bit 14 makes always visible. In view mode bit 14 wins over both
// hiding and a cleared active bit, but it does not help under the walk of all objects. Type 28
// ignores hidden and inactive in both modes, and then only being off screen in view mode stops it.
TEST_F(ObjectUpdate, EachPolicyProcessesTheObjectsItShould)
{
    const PolicyCase cases[] = {
        {"shown", 3, true, false, false, true, true, true},
        {"off screen", 3, true, false, false, false, false, true},
        {"hidden", 3, true, true, false, true, false, false},
        {"inactive", 3, false, false, false, true, false, false},
        {"always visible", 3, false, false, true, true, true, false},
        {"hidden always visible", 3, true, true, true, true, true, false},
        {"second movie", 28, false, true, false, true, true, true},
        {"second movie off screen", 28, false, true, false, false, false, true},
    };
    for (const PolicyCase& c : cases)
    {
        // Objects are made in table order and the expected lists are built in the same order, so
        // both walks must also keep creation order.
        Counted& object = Make(c.type, c.name, c.inView);
        // Only the active bit changes; the cast narrows back from the int that the bit operation
        // yields.
        object.renderBits = c.active ? uint8_t(object.renderBits | RENDER_ACTIVE)
                                     : uint8_t(object.renderBits & ~RENDER_ACTIVE);
        if (c.hidden)
            object.dwflags |= 1u << 24;
        if (c.alwaysVisible)
            object.dwflags |= 1u << 14;
    }
    std::vector<std::string> expectView, expectAll;
    for (const PolicyCase& c : cases)
    {
        if (c.processedByView)
            expectView.push_back(c.name);
        if (c.processedAll)
            expectAll.push_back(c.name);
    }
    EXPECT_EQ(Update(), expectView);
    *geometry.UpdateAllObjectsFlag() = 1;
    // The same objects run again, so the flag is the only difference. "off screen" now appears and
    // the two always visible ones drop out.
    EXPECT_EQ(Update(), expectAll);
}

TEST_F(ObjectUpdate, LocatorsAreProcessedEvenHiddenAndOffScreen)
{
    // Not in the visible list, hidden and inactive: an ordinary type 3 object in this state would
    // be processed in neither mode.
    Counted& locator = Make(7, "locator", false);
    locator.dwflags |= 1u << 24;
    locator.renderBits &= uint8_t(~RENDER_ACTIVE);
    for (uint8_t all : {0, 1})
    {
        geometry.updateAllObjects = all;
        // Under the walk of every object it is not shown; the locator walk
        // processes it once.
        EXPECT_EQ(Update(), std::vector<std::string>{"locator"}) << int(all);
    }
}

TEST_F(ObjectUpdate, StaleVisibleIdsAreSkipped)
{
    Make(3, "kept", true);
    Counted& gone = Make(3, "gone", true);
    // The reference gone dangles after this call, so only the recorded names are checked.
    geometry.DeleteObject(gone.uid);
    EXPECT_EQ(Update(), std::vector<std::string>{"kept"});
}

// Any one of the three pass flags must suppress movies, visible objects, locators and sound
// emitters alike.
TEST_F(ObjectUpdate, NothingRunsInShadowReflectionOrGlowFrames)
{
    Make(3, "shown", true);
    Make(7, "locator", false);
    Counted& sound = Make(11, "sound", false);
    Movie movie("m");
    geometry.movies.movies.Add(&movie);
    // Pointers to members let one loop set each flag by itself.
    for (uint8_t ZP_GEOMETRY::*pass : {&ZP_GEOMETRY::glowPass, &ZP_GEOMETRY::renderingShadowMap,
                                       &ZP_GEOMETRY::renderingReflection})
    {
        geometry.*pass = 1;
        EXPECT_TRUE(Update().empty());
        // Cleared again so that the next round tests its own flag alone, and the final Update is
        // an ordinary frame.
        geometry.*pass = 0;
    }
    // Read before the last Update, because an ordinary frame raises this count.
    EXPECT_EQ(sound.edits, 0);
    // Fixes the order of the frame: movies, then visible objects, then locators. The sound emitter
    // is updated from the camera but its Process is not called, so its name is absent.
    EXPECT_EQ(Update(), (std::vector<std::string>{"movie m", "shown", "locator"}));
    // The list holds a pointer to a local, which dies at the end of this body while the geometry
    // lives on in the fixture.
    geometry.movies.movies.SetSize(0);
}

// Two finished systems stand next to each other on purpose. A forward walk that removes index 1
// and then steps to index 2 would miss "also done", which has moved down to 1.
TEST_F(ObjectUpdate, FinishedParticleSystemsGoAndEmittersHearTheCamera)
{
    Counted& playing = Make(10, "playing", false);
    Counted& done = Make(10, "done", false);
    Counted& also = Make(10, "also done", false);
    done.finished = true;
    also.finished = true;
    // The ids are copied because Update destroys two of these objects, after which their uid
    // fields can't be read.
    const ZPUID playingId = playing.uid, doneId = done.uid, alsoId = also.uid;
    Counted& sound = Make(11, "sound", false);
    geometry.cameraPosition = Vector3(1.0f, 2.0f, 3.0f);
    Update();
    EXPECT_NE(ZPIGObject::FromUid(playingId), nullptr);
    EXPECT_EQ(ZPIGObject::FromUid(doneId), nullptr);
    EXPECT_EQ(ZPIGObject::FromUid(alsoId), nullptr);
    EXPECT_EQ(geometry.particleSystems.GetCount(), 1u);
    EXPECT_EQ(sound.edits, 1);
    EXPECT_EQ(sound.heardFrom, Vector3(1.0f, 2.0f, 3.0f));
}

// ---------------------------------------------------------------------------
// Octrees

class FakeOctree : public IOCTREE
{
public:
    // The owner is not needed, but Construct passes one.
    explicit FakeOctree(ZP_GEOMETRY*) {}
    // Writes the normal even when distance is -1, a miss. A caller that took the normal without
    // checking the distance would be caught by this.
    float RayTest(const Vector3&, const Vector3&, Vector3* normal, bool) override
    {
        ++rays;
        if (normal)
            *normal = hitNormal;
        return distance;
    }
    // Returns the smaller of triangles and capacity and writes no vertices, which is why the tests
    // can pass a null output.
    int32_t CollectTriangles(const OrientedBox&, void*, int32_t capacity, bool, bool, const Vector3*) override
    {
        ++collects;
        return triangles < capacity ? triangles : capacity;
    }
    float distance = -1.0f;
    Vector3 hitNormal;
    int32_t triangles = 0;
    int32_t rays = 0;
    int32_t collects = 0;
};

class Octrees : public GeometryTest
{
protected:
    // Adds an octree of type 13 behind those already listed, so the order of calls is the order in
    // which queries meet them.
    FakeOctree& Add(float distance, const Vector3& normal, int32_t triangles = 0)
    {
        ScopedTypeConstructor row(13, &Construct<FakeOctree>);
        ZPUID id;
        EXPECT_TRUE(geometry.CreateObjectByType(id, 13, nullptr, nullptr));
        auto& octree = static_cast<FakeOctree&>(Obj(id));
        octree.distance = distance;
        octree.hitNormal = normal;
        octree.triangles = triangles;
        return octree;
    }
};

// The distances are given in list order, with -1 for a miss.
struct RayCase
{
    std::vector<float> distances;
    float best;
    int32_t normalOf; // index of the octree whose normal is kept, -1 zero
};

// The tie of 2 and 2 keeps index 0, so a later hit must be strictly nearer to replace an earlier
// one. With no hit at all, or no octrees, the distance is -1 and the normal zero.
TEST_F(Octrees, TheNearestHitWinsAndMissesNeverReplaceIt)
{
    const RayCase cases[] = {
        {{5.0f, -1.0f, 3.0f}, 3.0f, 2},
        {{5.0f, -1.0f}, 5.0f, 0},
        {{-1.0f, 4.0f}, 4.0f, 1},
        {{2.0f, 2.0f}, 2.0f, 0},
        {{-1.0f}, -1.0f, -1},
        {{}, -1.0f, -1},
    };
    for (const RayCase& c : cases)
    {
        ZPUID id;
        // Ends only because deleting an octree also takes its id off the list.
        while (geometry.octrees.First(id))
            geometry.DeleteObject(id);
        // The x of the normal is the index plus one, so it names its octree: in the first case
        // index 2 wins with (3, 0, 0).
        for (size_t i = 0; i < c.distances.size(); ++i)
            Add(c.distances[i], Vector3(float(i + 1), 0.0f, 0.0f));
        // Starts as nonsense so that a zero normal after a miss proves the query wrote it.
        Vector3 normal(9.0f, 9.0f, 9.0f);
        EXPECT_FLOAT_EQ(geometry.RayTestOctrees(Vector3(), Vector3(0.0f, 0.0f, 10.0f), &normal, false), c.best);
        const Vector3 expected = c.normalOf < 0 ? Vector3() : Vector3(float(c.normalOf + 1), 0.0f, 0.0f);
        EXPECT_EQ(normal, expected) << c.distances.size();
        // Without a normal the distance is the same.
        EXPECT_FLOAT_EQ(geometry.RayTestOctrees(Vector3(), Vector3(0.0f, 0.0f, 10.0f), nullptr, false), c.best);
    }
}

TEST_F(Octrees, RaysTestHiddenOctreesAndStopAtAStaleEntry)
{
    FakeOctree& hidden = Add(7.0f, Vector3(0.0f, 1.0f, 0.0f));
    hidden.dwflags |= 1u << 24;
    EXPECT_FLOAT_EQ(geometry.RayTestOctrees(Vector3(), Vector3(1.0f, 0.0f, 0.0f), nullptr, true), 7.0f);
    FakeOctree& gone = Add(1.0f, Vector3());
    // Puts a dead id into the middle of the list: take it off, delete the object, then add the
    // bare id again. The copy in stale is needed because gone is destroyed in between.
    geometry.octrees.Remove(gone.uid, true);
    const ZPUID stale = gone.uid;
    geometry.DeleteObject(stale);
    geometry.octrees.Add(stale, false);
    FakeOctree& after = Add(2.0f, Vector3());
    // The list is now hidden at 7, the dead id, then after at 2. The nearer 2 is not found, since
    // the walk ends at the dead id and keeps the best hit so far.
    EXPECT_FLOAT_EQ(geometry.RayTestOctrees(Vector3(), Vector3(1.0f, 0.0f, 0.0f), nullptr, true), 7.0f);
    EXPECT_EQ(after.rays, 0);
}

// Unlike the ray query, this one passes over hidden octrees, and it does not add up several: the
// third one's 30 triangles never count.
TEST_F(Octrees, TrianglesComeFromTheFirstShownOctree)
{
    OrientedBox box;
    EXPECT_EQ(geometry.CollectOctreeTriangles(box, nullptr, 100, false, false, nullptr), 0);
    FakeOctree& hidden = Add(-1.0f, Vector3(), 40);
    hidden.dwflags |= 1u << 24;
    FakeOctree& second = Add(-1.0f, Vector3(), 12);
    FakeOctree& third = Add(-1.0f, Vector3(), 30);
    EXPECT_EQ(geometry.CollectOctreeTriangles(box, nullptr, 100, true, true, nullptr), 12);
    // The capacity reaches the octree unchanged, so its 12 triangles are cut to 5.
    EXPECT_EQ(geometry.CollectOctreeTriangles(box, nullptr, 5, true, true, nullptr), 5);
    EXPECT_EQ(hidden.collects, 0);
    EXPECT_EQ(second.collects, 2);
    EXPECT_EQ(third.collects, 0);
}

// ---------------------------------------------------------------------------
// Object boxes

class Boxed : public PlainSceneObject
{
public:
    // The centres differ, 1 for bounds and 7 for obb, so one coordinate shows which box was
    // returned.
    explicit Boxed(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoBoxed")
    {
        bounds.SetMinMax(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
        obb.SetMinMax(Vector3(5.0f, 5.0f, 5.0f), Vector3(9.0f, 9.0f, 9.0f));
    }
    OrientedBox* GetBoundingBox() override { return &bounds; }
    bool GetObb(OrientedBox& out) override
    {
        out = obb;
        return true;
    }
    OrientedBox bounds, obb;
};

// Types answer with the bounding box, with the object's own box, or not at all. In the last case
// the output must be left alone.
TEST_F(ObjectUpdate, ObjectBoxesFollowTheKind)
{
    struct
    {
        int32_t type;
        int answer; // 0 none, 1 the bounding box, 2 the object's own box
    } cases[] = {{3, 1}, {5, 1}, {7, 1}, {8, 1}, {9, 1}, {13, 1}, {11, 2}, {17, 2},
                 {4, 0}, {10, 0}, {12, 0}, {19, 0}, {25, 0}};
    for (const auto& c : cases)
    {
        ScopedTypeConstructor row(c.type, &Construct<Boxed>);
        ZPUID id;
        ASSERT_TRUE(geometry.CreateObjectByType(id, c.type, nullptr, nullptr)) << c.type;
        OrientedBox out;
        // Centred at -2, which neither box of Boxed has, so an untouched output can be recognised.
        out.SetMinMax(Vector3(-3.0f, -3.0f, -3.0f), Vector3(-1.0f, -1.0f, -1.0f));
        const bool answered = geometry.GetObjectObb(id, out);
        EXPECT_EQ(answered, c.answer != 0) << c.type;
        const float expectedCentre = c.answer == 1 ? 1.0f : c.answer == 2 ? 7.0f : -2.0f;
        EXPECT_FLOAT_EQ(out.localCentre.x, expectedCentre) << c.type;
        geometry.DeleteObject(id);
    }
    Boxed custom(&geometry);
    ZPUID id;
    // Type 54 takes an object supplied by the caller instead of constructing one; its own box is
    // the answer.
    ASSERT_TRUE(geometry.CreateObjectByType(id, 54, nullptr, &custom));
    OrientedBox out;
    EXPECT_TRUE(geometry.GetObjectObb(id, out));
    EXPECT_FLOAT_EQ(out.localCentre.x, 7.0f);
    geometry.DeleteObject(id);
}

} // namespace

namespace {

TEST_F(ObjectUpdate, NodeRecordsKeepTheIdsAppendedAndRemoved)
{
    ZPUID record, other;
    geometry.CreateNodeRecord(record);
    geometry.CreateNodeRecord(other);
    ASSERT_NE(geometry.FindNodeRecord(record), nullptr);
    EXPECT_NE(record, other);
    const ZPUID a = Make(3, "a", false).uid, b = Make(3, "b", false).uid;
    for (const ZPUID& id : {a, b, a})
        geometry.AppendObjectUid(record, id);
    // Removes the first match only: a, b, a becomes b, a. The null id on the next line matches
    // nothing and changes nothing.
    geometry.RemoveObjectUid(record, a);
    geometry.RemoveObjectUid(record, ZPUID());
    const NodeRecord* kept = geometry.FindNodeRecord(record);
    ASSERT_EQ(kept->uids.GetCount(), 2u);
    EXPECT_EQ(kept->uids[0], b);
    EXPECT_EQ(kept->uids[1], a);
    EXPECT_EQ(geometry.FindNodeRecord(other)->uids.GetCount(), 0u);
    // An object's id names no node record: nothing is appended anywhere.
    geometry.AppendObjectUid(a, b);
    geometry.AppendObjectUid(ZPUID(), b);
    EXPECT_EQ(geometry.FindNodeRecord(a), nullptr);
    EXPECT_EQ(kept->uids.GetCount(), 2u);
}

// Checks small helpers by worked numbers. The squared length is 1 + 4 + 9 = 14.
TEST(GeometryHelpers, ColoursRectanglesPairsAndBoxFaces)
{
    EXPECT_FLOAT_EQ(Vec3LengthSquared(Vector3(1.0f, -2.0f, 3.0f)), 14.0f);
    float a, r, g, b;
    // The bytes run alpha, red, green, blue from the top: 0x80 is 128, 0xFF is 255, and 0x33 is
    // 51, with 51/255 = 0.2.
    ColorToFloats(0x80FF3300u, a, r, g, b);
    EXPECT_NEAR(a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r, 255.0f * 0.003921569f);
    EXPECT_NEAR(g, 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    RECT first = {0, 10, 100, 50};
    // The result replaces the first rectangle: the larger of each left and top, the smaller of
    // each right and bottom.
    IntersectRect(first, RECT{20, 0, 60, 80});
    EXPECT_EQ(first.left, 20);
    EXPECT_EQ(first.top, 10);
    EXPECT_EQ(first.right, 60);
    EXPECT_EQ(first.bottom, 50);
    int32_t pair[2] = {4, 5};
    ResetMeshPair(pair);
    EXPECT_EQ(pair[0], -1);
    EXPECT_EQ(pair[1], -1);
    OrientedBox box;
    box.SetMinMax(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f));
    Matrix4 at;
    // Row 3 holds the translation, so the box now spans 9 to 11 in x. Faces 0 to 2 are the
    // positive x, y and z sides, 3 to 5 the negative ones.
    at(3, 0) = 10.0f;
    box.SetTransform(at);
    // Points on a face lie on its plane: n . p = d.
    struct
    {
        int32_t face;
        Vector3 onFace;
    } faces[] = {{0, Vector3(11.0f, 0.0f, 0.0f)}, {1, Vector3(10.0f, 2.0f, 0.0f)}, {2, Vector3(10.0f, 0.0f, 3.0f)},
                 {3, Vector3(9.0f, 0.0f, 0.0f)},  {4, Vector3(10.0f, -2.0f, 0.0f)}, {5, Vector3(10.0f, 0.0f, -3.0f)}};
    for (const auto& f : faces)
    {
        float plane[4];
        BoxFacePlane(plane, box, f.face);
        EXPECT_FLOAT_EQ(plane[0] * f.onFace.x + plane[1] * f.onFace.y + plane[2] * f.onFace.z, plane[3]) << f.face;
        // The normal points out of the box.
        EXPECT_LT(plane[0] * 10.0f, plane[3]) << f.face;
    }
}

} // namespace
