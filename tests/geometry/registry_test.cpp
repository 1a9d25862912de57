// The class registrars, creation by name and by numeric type.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_hash.h"

using namespace geometry_test;

namespace {

// The registrar list replaced for a test, restored afterwards.
class ScopedClassList
{
public:
    // The old head is saved before the new one is written, since GoClassListHead gives a reference
    // to the one shared head. Passing the present head keeps the list as it is and merely undoes
    // later merges.
    explicit ScopedClassList(ZPGoClassRegistrar* head) : m_saved(GoClassListHead()) { GoClassListHead() = head; }
    ~ScopedClassList() { GoClassListHead() = m_saved; }

private:
    ZPGoClassRegistrar* m_saved;
};

class NullRegistrar : public ZPGoClassRegistrar
{
public:
    // A null list head keeps the registrar out of the list until a test merges it.
    NullRegistrar() : ZPGoClassRegistrar(nullptr) {}
    // Only the name is overridden, so a creation request finds this registrar but gets no object
    // from it.
    const char* GetClassName() override { return "GeoNothing"; }
};

ZPIGObject* NoObject(ZP_GEOMETRY*)
{
    return nullptr;
}

using Registry = GeometryTest;

} // namespace

TEST_F(Registry, NamesAreCaseSensitive)
{
    ZPUID id;
    EXPECT_FALSE(geometry.CreateObject("geotestobject", id, nullptr));
    EXPECT_TRUE(id.IsNull());
    EXPECT_FALSE(geometry.CreateObject(nullptr, id, nullptr));
    // Neither an unknown name nor a null one is logged; the caller learns of it from the result
    // alone.
    EXPECT_TRUE(log.Text().empty());
    EXPECT_TRUE(geometry.CreateObject("GeoTestObject", id, nullptr));
    // Without an object name the class name is used for both.
    EXPECT_EQ(Obj(id).name, "GeoTestObject");
    EXPECT_EQ(Obj(id).className, "GeoTestObject");
    EXPECT_EQ(id.kind, 0xFFFFFFFFu);
}

TEST_F(Registry, ARegistrarMergedLaterIsFoundFirst)
{
    ScopedClassList keep(GoClassListHead());
    ZPGoClassRegistrarOf<KindObject<11>> newer("GeoTestObject", nullptr);
    // An empty list is refused, and the head stays as it was.
    EXPECT_FALSE(MergeRegistrarList(nullptr));
    ASSERT_TRUE(geometry.MergeRegistrarList(&newer));
    EXPECT_EQ(newer.GetId(), ElfHash("GeoTestObject"));
    ZPUID id = Make("sound");
    // Both registrars answer to the same name; kind 11 shows that the newer one made the object.
    // The kind also decides the list it is filed in, here the sounds.
    EXPECT_EQ(id.kind, 11u);
    ZPUID found;
    EXPECT_TRUE(geometry.sounds.First(found));
    EXPECT_EQ(found, id);
}

TEST_F(Registry, ListingFollowsTheListNewestFirst)
{
    ScopedClassList empty(nullptr);
    // The 7 is a marker value: it must survive a call that finds no registrar.
    int32_t index = 7;
    EXPECT_EQ(geometry.FirstRegistrar(index), nullptr);
    EXPECT_EQ(index, 7);
    ZPGoClassRegistrarOf<PlainSceneObject> a("GeoA", nullptr), b("GeoB", nullptr), c("GeoC", nullptr);
    // Linking c behind b lets one merge bring in both. Registrar a is linked to neither, so it
    // must not turn up in the listing.
    b.SetNext(&c);
    ASSERT_TRUE(MergeRegistrarList(&b));
    // A registrar that is already in the list is refused, which keeps the chain from running into
    // itself.
    EXPECT_FALSE(MergeRegistrarList(&b));
    // A registrar made with a list head prepends itself.
    ZPGoClassRegistrarOf<PlainSceneObject> first("GeoFirst", &GoClassListHead());
    const char* expected[] = {"GeoFirst", "GeoB", "GeoC"};
    EXPECT_STREQ(geometry.FirstRegistrar(index), expected[0]);
    EXPECT_EQ(index, 0);
    for (int i = 1; i < 3; ++i)
    {
        // RegistrarAt steps on from the index passed in and writes the new one back: 0 becomes 1
        // and gives GeoB, 1 becomes 2 and gives GeoC. Past the end it returns null and leaves the
        // index at 2.
        EXPECT_STREQ(geometry.RegistrarAt(index), expected[i]);
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(geometry.RegistrarAt(index), nullptr);
    EXPECT_EQ(index, 2);
    (void)a;
}

TEST_F(Registry, ARegistrarThatMakesNothingIsLogged)
{
    ScopedClassList keep(GoClassListHead());
    NullRegistrar none;
    ASSERT_TRUE(MergeRegistrarList(&none));
    ZPUID id;
    EXPECT_FALSE(geometry.CreateObject("GeoNothing", id, nullptr));
    EXPECT_TRUE(id.IsNull());
    // Unlike an unknown name, a registrar that was found but made nothing leaves an error in the
    // log.
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 4964"));
}

TEST_F(Registry, TypesOutsideTheTableOrWithoutTheirClassAreRefused)
{
    for (int32_t type : {6, 20, 60, -1, 1000})
    {
        log.Clear();
        // A filled id shows that a refusal does not write to the caller's variable.
        ZPUID id(1, 2, 3, 4);
        EXPECT_FALSE(geometry.CreateObjectByType(id, type, "x", nullptr)) << type;
        EXPECT_EQ(id, ZPUID(1, 2, 3, 4));
        ASSERT_EQ(log.Lines().size(), 2u) << type;
        EXPECT_NE(log.Lines()[0].find("ERROR: zp_geometry, 2977"), std::string::npos);
        EXPECT_NE(log.Lines()[1].find("unsupported type"), std::string::npos);
    }
    ZPUID id;
    // Type 54 is in the table but needs a ready-made object, so a null one is refused with an
    // error of its own.
    EXPECT_FALSE(geometry.CreateObjectByType(id, 54, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 2908"));
}

TEST_F(Registry, AFailedConstructionGivesFalse)
{
    // Type 5 gets a constructor that returns null while this object lives; the failed object must
    // not reach any list.
    ScopedTypeConstructor broken(5, &NoObject);
    ZPUID id;
    EXPECT_FALSE(geometry.CreateObjectByType(id, 5, "g", nullptr));
    EXPECT_TRUE(id.IsNull());
    EXPECT_TRUE(geometry.allObjects.IsEmpty());
}

TEST_F(Registry, TypeRowsNameTheObjectAndFileItInItsLists)
{
    ScopedTypeConstructor tree(42, &Construct<PlainSceneObject>);
    ScopedTypeConstructor camera(25, &Construct<PlainSceneObject>);
    ScopedTypeConstructor light(4, &Construct<PlainSceneObject>);
    ZPUID t, c, l, named;
    ASSERT_TRUE(geometry.CreateObjectByType(t, 42, nullptr, nullptr));
    EXPECT_EQ(t.kind, 42u);
    EXPECT_EQ(Obj(t).name, "tree2");
    // Being filed in allObjects depends on the type's row: type 42 stays out, while type 25 below
    // goes in.
    EXPECT_TRUE(geometry.allObjects.IsEmpty());
    ASSERT_TRUE(geometry.CreateObjectByType(c, 25, nullptr, nullptr));
    EXPECT_EQ(Obj(c).name, "Camera");
    EXPECT_TRUE(geometry.cameras.Contains(c));
    EXPECT_TRUE(geometry.allObjects.Contains(c));
    ASSERT_TRUE(geometry.CreateObjectByType(l, 4, nullptr, nullptr));
    EXPECT_TRUE(geometry.lights.Contains(l));
    ASSERT_TRUE(geometry.CreateObjectByType(named, 25, "Main", nullptr));
    EXPECT_EQ(Obj(named).name, "Main");
    geometry.DeleteObject(l);
    // Deleting takes the object out of its kind's list as well, and its id no longer leads
    // anywhere.
    EXPECT_FALSE(geometry.lights.Contains(l));
    EXPECT_EQ(ZPIGObject::FromUid(l), nullptr);
    geometry.DeleteObject(t);
}
