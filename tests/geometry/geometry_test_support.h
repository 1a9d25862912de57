#pragma once
// Helpers of the geometry tests: a world of their own (id table, geometry
// service, optionally the scene) with a log capture, and small scene-object
// classes registered once for the whole binary.

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace geometry_test {

// A plain block object whose kind tag the test chooses.
template <uint32_t Kind>
class KindObject : public PlainSceneObject
{
public:
    explicit KindObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoTestObject") { uid.kind = Kind; }
};

// "GeoTestObject" (kind -1) and "GeoTestLocator" (kind 7), merged once.
void MergeTestClasses();

// The constructor of a numeric type row, set for a test's scope.
class ScopedTypeConstructor
{
public:
    ScopedTypeConstructor(int32_t type, GoTypeConstructor constructor)
        : m_type(type), m_previous(ZP_GEOMETRY::GetTypeConstructor(type))
    {
        ZP_GEOMETRY::SetTypeConstructor(type, constructor);
    }
    ~ScopedTypeConstructor() { ZP_GEOMETRY::SetTypeConstructor(m_type, m_previous); }

private:
    int32_t m_type;
    GoTypeConstructor m_previous;
};

template <class T>
ZPIGObject* Construct(ZP_GEOMETRY* owner)
{
    return new T(owner);
}

class GeometryTest : public ::testing::Test
{
protected:
    GeometryTest()
    {
        MergeTestClasses();
        ClearSceneLists();
        // What the service logged while it was made (the glow effect it asks
        // for) is not the tests' concern.
        log.Clear();
    }
    ~GeometryTest() override
    {
        scene.reset();
        ClearSceneLists();
    }

    static void ClearSceneLists()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }

    // A new "GeoTestObject" (or the named class); fails the test when it
    // cannot be made.
    ZPUID Make(const char* objectName = nullptr, const char* className = "GeoTestObject")
    {
        ZPUID id;
        EXPECT_TRUE(geometry.CreateObject(className, id, objectName)) << className;
        return id;
    }
    static ZPIGObject& Obj(const ZPUID& id)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object)
        {
            ADD_FAILURE() << "stale id";
            static PlainSceneObject s_none(nullptr);
            return s_none;
        }
        return *object;
    }
    // The scene (root "Scene Root"), made on first use.
    ZP_SCENE& Scene()
    {
        if (!scene)
        {
            scene = std::make_unique<ZP_SCENE>();
            scene->Start();
        }
        return *scene;
    }
    // The scene's tree in pre-order: "depth name" a line.
    std::string Tree();

    LogCapture log;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ScopedGlobal<ZPSceneGraph> noScene{g_sceneGraph, nullptr};
    std::unique_ptr<ZP_SCENE> scene;
};

inline bool Near(float a, float b, float tolerance = 1e-4f)
{
    return a - b <= tolerance && b - a <= tolerance;
}

} // namespace geometry_test
