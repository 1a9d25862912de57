#include "geometry/geometry_test_support.h"

namespace geometry_test {

namespace {
class TestObject : public PlainSceneObject
{
public:
    explicit TestObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoTestObject") {}
};

ZPGoClassRegistrarOf<TestObject> s_testObject("GeoTestObject", nullptr);
ZPGoClassRegistrarOf<KindObject<7>> s_testLocator("GeoTestLocator", nullptr);
} // namespace

void MergeTestClasses()
{
    static bool s_merged = false;
    if (s_merged)
        return;
    s_testObject.SetNext(&s_testLocator);
    s_merged = MergeRegistrarList(&s_testObject);
}

} // namespace geometry_test
