/*
 * Registers two small scene-object classes and prints the scene's tree as text. MergeTestClasses
 * may be called for each fixture, since it does nothing once a merge has succeeded. Tree starts at
 * the scene's root and reads the scene pointer unchecked, so Scene() must have been called first.
 */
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
    // Linked before the merge, so that passing the head hands over both classes.
    s_testObject.SetNext(&s_testLocator);
    s_merged = MergeRegistrarList(&s_testObject);
}

namespace {

void AppendTree(const ZPUID& id, int depth, std::string& out)
{
    // An id without an object adds no line and ends that branch.
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    out += std::to_string(depth) + " " + object->name.GetText() + "\n";
    for (const ZPUID& child : object->children)
        AppendTree(child, depth + 1, out);
}

} // namespace

std::string GeometryTest::Tree()
{
    std::string out;
    ZPUID root;
    scene->GetRoot(root);
    AppendTree(root, 0, out);
    return out;
}

} // namespace geometry_test
