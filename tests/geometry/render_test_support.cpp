/*
 * Runs the geometry and graphics services on a null device for tests and records what happens in
 * one shared trace. Start makes the graphics service, then the geometry service, and sets a
 * camera; MakeDrawn and MakeMesh put objects into the scene, and Frame drives one pass in which
 * clip-plane calls, traced techniques and test objects' draws append lines. The trace and the
 * scene lists outlive a test, so the fixture empties them both on the way in and on the way out.
 */
#include "geometry/render_test_support.h"
#include "objects/model/zp_go_mesh.h"

#include "kernel/math/zp_frustum.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/screen_variables.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

namespace geometry_test {

std::vector<std::string>& RenderTrace()
{
    static std::vector<std::string> s_trace;
    return s_trace;
}

bool TraceGraphics::ResetDevice()
{
    ZP_GEOMETRY* own = fixtureGeometry ? fixtureGeometry->get() : nullptr;
    // A geometry service that the kernel can find is left to the base class, so its targets are
    // not handled twice. The cast gives both pointers the same type before they are compared.
    if (!own || (g_kernel && static_cast<ZP_MEL_OBJECT*>(own) == g_kernel->FindService("ZP_GEOMETRY")))
        return ZP_GRAPHICS::ResetDevice();
    own->ReleaseRenderTargets();
    const bool reset = ZP_GRAPHICS::ResetDevice();
    // The targets are made again even when the reset failed; the caller still gets the reset's own
    // result.
    own->CreateRenderTargets();
    return reset;
}

void TraceGraphics::SetClipPlanes(uint32_t count, const float* planes)
{
    std::string line = "clip " + std::to_string(count);
    // Shows the first plane alone: its second number cut to a whole one, its fourth cut to four
    // characters. One plane 0, 1, 0, 2.5 gives "clip 1 1 2.50"; with -2.5 the line ends in "-2.5".
    if (count && planes)
        line += " " + std::to_string(int(planes[1])) + " " + std::to_string(planes[3]).substr(0, 4);
    RenderTrace().push_back(line);
    ZP_GRAPHICS::SetClipPlanes(count, planes);
}

void TraceGraphics::EnableClipPlanes(bool on)
{
    RenderTrace().push_back(on ? "clip on" : "clip off");
    ZP_GRAPHICS::EnableClipPlanes(on);
}

int32_t TraceGraphics::BeginTechnique(const char* name, int32_t id)
{
    if (traceTechniques)
    {
        // A technique may be given by name or by id; the id's name is looked up when the name is
        // null.
        const char* shown = name ? name : GetTechniqueName(id);
        RenderTrace().push_back(std::string("begin ") + (shown ? shown : "?"));
    }
    return ZP_GRAPHICS::BeginTechnique(name, id);
}

int32_t TraceGraphics::EndTechnique(const char* name, int32_t id)
{
    if (traceTechniques)
    {
        const char* shown = name ? name : GetTechniqueName(id);
        RenderTrace().push_back(std::string("end ") + (shown ? shown : "?"));
    }
    return ZP_GRAPHICS::EndTechnique(name, id);
}

void DrawnObject::Render()
{
    ++draws;
    RenderTrace().push_back("draw " + std::string(name.GetText()));
}

OrientedBox* DrawnObject::GetBoundingBox()
{
    return hasBox ? &box : nullptr;
}

bool DrawnObject::IsInFrustum(const Frustum& frustum)
{
    ++s_frustumTests;
    if (hasBox)
        return frustum.TestBox(box, false);
    return frustum.TestSphere(worldMatrix.GetRow(3), 0.5f);
}

void DrawnObject::SetBox(const Vector3& centre, const Vector3& half)
{
    hasBox = true;
    // The base class carries the box with the object.
    box.SetMinMax(Vector3() - half, half);
    box.UpdateWorldExtents();
    SetPosition(centre);
}

RenderTest::RenderTest() : files((SourceDir() + "/data").c_str())
{
    RenderTrace().clear();
    kernel.SetMemoryStatistics(&attributes);
    CreateSmallScreenVariables(kernel);
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
}

void RenderTest::SetSetting(const char* name, int32_t value)
{
    ZP_SCRIPT_VALUE* variable = GetGlobalVariable(GetScriptGlobals(), name);
    ASSERT_NE(variable, nullptr) << name;
    restoreSettings.emplace_back(name, variable->GetInt());
    variable->SetInt(value);
}

RenderTest::~RenderTest()
{
    // Newest first, so the oldest value wins: a setting at 1 that a test sets to 2 and then to 3
    // has saved 1 and 2, and this walk writes 2, then 1.
    for (auto it = restoreSettings.rbegin(); it != restoreSettings.rend(); ++it)
        GetGlobalVariable(GetScriptGlobals(), it->first.c_str())->SetInt(it->second);
    // The geometry service goes while the objects and the graphics service still exist.
    // fixtureGeometry points at this unique_ptr, not at the service, so a later device reset finds
    // null instead of a dead pointer.
    geometry.reset();
    owned.clear();
    graphics.reset();
    kernel.SetMemoryStatistics(nullptr);
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    RenderTrace().clear();
}

bool RenderTest::Start()
{
    if (!StartWith<TraceGraphics>())
        return false;
    SetCamera(Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f));
    return true;
}

bool RenderTest::StartServices()
{
    {
        WorkingFolder program(SourceDir() + "/data");
        if (!program.Ok() || !graphics->Init())
            return false;
    }
    geometry = std::make_unique<ZP_GEOMETRY>();
    g_geometry = geometry.get();
    graphics->fixtureGeometry = &geometry;
    return true;
}

ZPUID RenderTest::MakeDrawn(const char* objectName, int32_t group)
{
    owned.push_back(std::make_unique<DrawnObject>(geometry.get()));
    DrawnObject* object = owned.back().get();
    ZPUID id;
    EXPECT_TRUE(geometry->CreateObjectByType(id, 54, objectName, object));
    // The caller keeps type-54 objects; the test world deletes them with
    // the registry's ids.
    object->dwflags |= GOFLAG_VISIBLE;
    geometry->AddObjectToScene(object, group);
    return id;
}

DrawnObject& RenderTest::Drawn(const ZPUID& id)
{
    return *static_cast<DrawnObject*>(ZPIGObject::FromUid(id));
}

ZPUID RenderTest::MakeMesh(const char* meshName, const char* objectName)
{
    ZPUID id;
    EXPECT_TRUE(geometry->CreateObject("ZPMesh", id, objectName));
    auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    if (mesh)
    {
        EXPECT_TRUE(mesh->SetMesh(meshName, 0));
        // Assigned, not or-ed in as in MakeDrawn: flags set while the mesh was made are dropped.
        mesh->dwflags = GOFLAG_VISIBLE;
        mesh->AddToScene();
    }
    return id;
}

void RenderTest::SetCamera(const Vector3& eye, const Vector3& target)
{
    graphics->SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
}

void RenderTest::Frame()
{
    graphics->Process(1);
    geometry->Process(4);
    geometry->Process(8);
    graphics->Process(2);
}

NullD3DControls* RenderTest::Controls()
{
    return GetNullD3DControls(graphics->GetDevice());
}

} // namespace geometry_test
