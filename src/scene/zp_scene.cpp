#include "scene/zp_scene.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_ioctree.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "scene/zp_scene_reader.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"
#include "kernel/math/zp_matrix.h"
#include "objects/model/zp_go_group.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "scene/zp_anim_event_listener.h"
#include "scene/zp_lvio_grs.h"
#include "scene/zp_scene_keywords.h"
#include "graphics/zp_global_settings.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_service.h"
#include "objects/model/zp_skeleton_interface.h"
#include "objects/model/zp_go_bones.h"
#include "objects/effects/zp_go_particles.h"
#include "objects/effects/zp_go_poly.h"
#include "objects/effects/zp_go_shockwave.h"
#include "objects/scenery/zp_go_tree2.h"
#include "objects/scenery/zp_go_xmesh.h"
#include "Headers/igui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t kKeywordGlobalSettings = 51;
constexpr int32_t kKeywordGroup = 72;
constexpr uint32_t kKindGroup = 5;
constexpr uint32_t kKindMeshFile = 46;
constexpr uint32_t kKindBones = 9;
// Scene files larger than this are refused rather than read whole.
constexpr uint32_t kMostSceneBytes = 512u << 20;

struct ObjectKeyword
{
    int32_t id;
    const char* className;
};

// The object keywords and the class each creates ("group" is handled apart).
const ObjectKeyword kObjectKeywords[] = {
    {66, "ZPMesh"},          {67, "ZPLight"},   {68, "ZPCamera"},           {69, "ZPPortal"},
    {70, "ZPLocator"},       {71, "ZPBones"},   {72, "ZPGroup"},            {73, "ZPParticlesSystem"},
    {74, "ZPSound"},         {75, "ZPTerrain"}, {76, "ZPGoSun"},            {77, "ZPGrass"},
    {78, "ZPOctree"},        {79, "ZPCameraTrack"}, {80, "ZPwater"},        {84, "ZPMovie"},
    {85, "ZPShockWave"},     {86, "ZPBeamSun"}, {87, "ZPMovie2"},           {88, "ZPLine"},
};

const char* ObjectClassFor(int32_t token)
{
    for (const ObjectKeyword& keyword : kObjectKeywords)
        if (keyword.id == token)
            return keyword.className;
    return nullptr;
}

bool IsEndToken(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// After a "{" was read: steps to just past its matching "}" (or the end).
void SkipToClose(ZP_PARSER& parser)
{
    int32_t depth = 1;
    for (int32_t token = parser.GetToken(); !IsEndToken(token); token = parser.GetToken())
    {
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT && --depth == 0)
            return;
    }
}

void RunSoundStep()
{
    if (g_soundService)
        g_soundService->Process(4);
}

// A group receiving the children of a read: its box is made once, after the
// last of them, rather than after each.
class GroupChildRun
{
public:
    explicit GroupChildRun(const ZPUID& parent)
    {
        if (ZPGroup* group = Resolve(parent))
        {
            group->BeginChildRun();
            m_group = parent;
        }
    }
    ~GroupChildRun()
    {
        if (ZPGroup* group = Resolve(m_group))
            group->EndChildRun();
    }
    GroupChildRun(const GroupChildRun&) = delete;
    GroupChildRun& operator=(const GroupChildRun&) = delete;

private:
    static ZPGroup* Resolve(const ZPUID& id)
    {
        ZPIGObject* object = id.IsNull() ? nullptr : ZPIGObject::FromUid(id);
        return object ? dynamic_cast<ZPGroup*>(object) : nullptr;
    }
    ZPUID m_group;
};

} // namespace

ZP_SCENE::ZP_SCENE() : m_previous(g_sceneGraph)
{
    g_sceneGraph = this;
    m_reader = std::make_unique<SceneReader>(*this);
    // Kept from load to load rather than grown again each time.
    m_loaded.Reserve(64);
}

ZP_SCENE::~ZP_SCENE()
{
    ReleaseListener();
    DeleteDefaultLight();
    ReleaseRoot();
    if (g_sceneGraph == this)
        g_sceneGraph = m_previous;
}

bool ZP_SCENE::Start()
{
    if (!g_geometry)
        return false;
    if (g_graphics)
    {
        g_graphics->SetBackColor(0xFF0096FFu);
        bool found = false;
        int32_t colour = g_kernel ? g_kernel->GetIntVar("dwBackColor", &found) : 0;
        if (found)
            g_graphics->SetBackColor(uint32_t(colour));
    }
    DeleteDefaultLight();
    BuildRoot();
    ReleaseListener();
    m_listener = std::make_unique<AnimEventListener>();
    return m_rootObject != nullptr;
}

namespace {

// New skeletons send their events to the running scene's listener.
ZPUID RunningSceneListener()
{
    return g_scene ? g_scene->GetAnimEventListener() : ZPUID();
}

void SendToListener(const ZPUID& listener, const char* eventName, const ZPUID& sender, const char* first,
                    const char* second)
{
    auto* receiver = g_objectRegistry ? static_cast<CMessageReceiver*>(g_objectRegistry->Resolve(listener)) : nullptr;
    if (!receiver)
        return;
    if (!first)
        receiver->Send(eventName, &sender, "n", sender);
    else
        receiver->Send(eventName, &sender, "ss", first, second ? second : "");
}

const bool s_bonesListener = (SetBonesListenerHooks({&RunningSceneListener, &SendToListener}), true);

} // namespace

ZPUID ZP_SCENE::GetAnimEventListener()
{
    // Registered when first asked for, so that scenes without skeletons
    // number their objects from the registry's first serial.
    if (m_listener && m_listenerId.IsNull() && g_objectRegistry)
        m_listenerId = g_objectRegistry->Add(static_cast<CMessageReceiver*>(m_listener.get()), 0);
    return m_listenerId;
}

void ZP_SCENE::ReleaseListener()
{
    if (g_objectRegistry && !m_listenerId.IsNull())
        g_objectRegistry->Remove(m_listenerId);
    m_listenerId = ZPUID();
    m_listener.reset();
}

void ZP_SCENE::BuildRoot()
{
    ReleaseRoot();
    if (!g_geometry)
        return;
    if (!g_objectRegistry)
        return;
    auto root = std::make_unique<ZPGroup>(g_geometry, ZPGroup::RootTag());
    root->name = "Scene Root";
    // The kernel issues the root's id under the group kind; the geometry
    // service lists it nowhere, as the scene owns it.
    ZPUID id;
    g_objectRegistry->Add(static_cast<ZPRenderable*>(root.get()), kKindGroup, id);
    root->uid = id;
    root->ReserveChildren(10000);
    m_rootObject = std::move(root);
    m_root = id;
}

void ZP_SCENE::ReleaseRoot()
{
    if (ZPIGObject* root = ZPIGObject::FromUid(m_root))
        DeleteChildren(*root);
    if (g_objectRegistry && ZPIGObject::FromUid(m_root))
        g_objectRegistry->Remove(m_root);
    if (m_rootObject)
        ZPRenderable::RemoveFromSceneList(m_rootObject.get());
    m_rootObject.reset();
    m_root = ZPUID();
}

void ZP_SCENE::DeleteDefaultLight()
{
    if (g_geometry && ZPIGObject::FromUid(m_defaultLight))
        g_geometry->DeleteObject(m_defaultLight);
    m_defaultLight = ZPUID();
}

void ZP_SCENE::Shutdown()
{
    DeleteDefaultLight();
    ReleaseRoot();
    m_modified = false;
}

void ZP_SCENE::Clear(int32_t)
{
    m_name = "";
    DeleteDefaultLight();
    BuildRoot();
    if (g_geometry)
        g_geometry->ResetLights();
    m_modified = false;
}

void ZP_SCENE::AddDefaultLight()
{
    if (!g_geometry || g_geometry->GetMainLight())
        return;
    ZPUID id;
    if (!g_geometry->CreateObject("ZPLight", id, "Default Light"))
        return;
    auto* light = static_cast<ZPLight*>(ZPIGObject::FromUid(id));
    if (!light)
        return;
    light->light.Type = D3DLIGHTTYPE(2);
    light->SetRotation(Vector3(0.7f, 0.0f, 0.0f));
    light->SetNoPick(true, false);
    light->SetVisible(false, false);
    light->light.Diffuse = {0.7f, 0.7f, 0.7f, 0.7f};
    light->light.Specular = {0.7f, 0.7f, 0.7f, 0.7f};
    light->light.Ambient = {0.3f, 0.3f, 0.3f, 0.3f};
    m_defaultLight = id;
}

// ---------------------------------------------------------------------------
// Files

bool ZP_SCENE::ReadFileText(const char* fileName, CDynamicArray<unsigned char>& bytes)
{
    bytes.SetSize(0);
    if (!fileName || !g_ioService)
        return false;
    CString reported;
    if (GetResourceReader()->ReadWholeResourceUpTo(fileName, kMostSceneBytes, bytes, reported) !=
        ResourceReadResult::Ok)
        return false;
    // Ended by a zero that the callers leave out of the text's length.
    bytes.Add(0);
    return true;
}

bool ZP_SCENE::LoadSceneText(const char* text, int32_t length, const char* sourceName)
{
    Clear();
    if (!m_rootObject)
        return false;
    m_loadFaults = 0;
    if (!ParseSceneBuffer(text, length, sourceName, m_root, m_rootObject.get()))
        return false;
    m_name = sourceName ? sourceName : "";
    AddDefaultLight();
    if (g_graphics)
    {
        GLOBALSETTINGS settings;
        g_graphics->GetRenderParams(settings);
        settings.fallbackEnvironmentMap = GetHexmap() ? "" : "system\\resources\\cubemap_default_environment.t";
        g_graphics->SetRenderParams(settings, false);
    }
    return true;
}

bool ZP_SCENE::LoadScene(const char* fileName)
{
    if (g_ioService)
        g_ioService->SetLoadCounter(0);
    Clear();
    CDynamicArray<unsigned char> bytes;
    if (!ReadFileText(fileName, bytes))
        return false;
    return LoadSceneText(reinterpret_cast<const char*>(bytes.GetData()), int32_t(bytes.GetCount() - 1), fileName);
}

bool ZP_SCENE::LoadIntoGroup(const char* fileName, const ZPUID& group, bool keepSettings)
{
    ScopedLogContext context("%s", fileName ? fileName : "");
    CDynamicArray<unsigned char> bytes;
    bool done = false;
    if (ReadFileText(fileName, bytes))
    {
        const char* text = reinterpret_cast<const char*>(bytes.GetData());
        int32_t length = int32_t(bytes.GetCount() - 1);
        ZPIGObject* target = ZPIGObject::FromUid(group);
        bool keep = m_keepSettings;
        m_keepSettings = keepSettings;
        if (target && group.kind == kKindGroup)
        {
            done = ParseSceneBuffer(text, length, fileName, group, target);
            if (auto* loaded = static_cast<ZPGroup*>(target->GetInterface("group")); done && loaded)
                loaded->AttachGrassObstacles(fileName);
        }
        else
            done = ParseSceneBuffer(text, length, fileName, m_root, nullptr);
        m_keepSettings = keep;
    }
    return done;
}

void ZP_SCENE::WriteSceneText(char*& buffer, uint32_t& length)
{
    if (ZPIGObject* root = ZPIGObject::FromUid(m_root))
        for (uint32_t i = 0; i < root->children.GetCount(); ++i)
            WriteChild(root->children[i], buffer, length);
}

void ZP_SCENE::WriteSceneBlock(char*& buffer, uint32_t& length, const ZPUID* group)
{
    ZPUID target = group && ZPIGObject::FromUid(*group) ? *group : m_root;
    WriteChild(target, buffer, length);
}

bool ZP_SCENE::SaveScene(const char* fileName, const ZPUID* group)
{
    if (!fileName)
        return false;
    // The name given may lack the extension the text is written under.
    return WriteScene(SceneOutputName(fileName), group, m_saveBinary);
}

bool ZP_SCENE::ExportScene(const char* fileName, bool binary)
{
    if (!fileName)
        return false;
    const bool toBinary = binary || m_saveBinary;
    if (!m_name.IsEmpty() && m_name == fileName)
    {
        // What was read is not the whole file: writing it would lose the rest.
        if (m_loadFaults)
        {
            LogError("cannot export the scene %s: its text does not read whole", fileName);
            return false;
        }
        return WriteScene(fileName, nullptr, toBinary);
    }
    if (toBinary)
        return ConvertSceneToBinary(*this, fileName, fileName);
    LogWarning("%s is not the scene loaded: it is not exported", fileName);
    return false;
}

bool ZP_SCENE::WriteScene(const std::string& name, const ZPUID* group, bool binary)
{
    if (!m_rootObject)
        return false;
    char* buffer = nullptr;
    uint32_t length = 0;
    if (g_graphics)
    {
        GLOBALSETTINGS settings;
        g_graphics->GetRenderParams(settings);
        settings.loadCounter = g_ioService ? int32_t(g_ioService->GetLoadCounter()) : 0;
        g_graphics->SetRenderParams(settings, false);
        GlobalSettingsIO io;
        WriteGlobalSettings(io, buffer, length);
    }
    uint32_t settingsLength = length;
    WriteSceneBlock(buffer, length, group);
    if (length == settingsLength)
    {
        MemFree(buffer);
        return false;
    }
    bool written = WriteSceneFile(name, buffer, length);
    MemFree(buffer);
    if (!written)
        return false;
    if (binary)
        return ConvertSceneToBinary(*this, name.c_str(), name.c_str());
    return true;
}

bool ZP_SCENE::ReadSceneHeader(const char* text, int32_t length, const char* sourceName, GLOBALSETTINGS& header)
{
    if (!text || length < 0)
        return false;
    ZP_PARSER parser(true);
    OpenText(parser, text, length, sourceName);
    // The block's first token is taken as its opening, whatever it is.
    GlobalSettingsIO io(true);
    ReadGlobalSettings(parser, io, true, &header);
    return true;
}

bool ZP_SCENE::ReadSceneText(const char* fileName, GLOBALSETTINGS& header)
{
    CDynamicArray<unsigned char> bytes;
    if (!ReadFileText(fileName, bytes))
        return false;
    return ReadSceneHeader(reinterpret_cast<const char*>(bytes.GetData()), int32_t(bytes.GetCount() - 1), fileName,
                           header);
}

// ---------------------------------------------------------------------------
// Creation and deletion

bool ZP_SCENE::CreateObject(const char* className, ZPUID& out, const char* objectName)
{
    if (!className || !g_geometry || !m_rootObject)
        return false;
    if (!g_geometry->CreateObject(className, out, objectName))
        return false;
    ZPIGObject* object = ZPIGObject::FromUid(out);
    if (!object)
    {
        ZP_LOG_CHECK_FAILED("zp_scene");
        return false;
    }
    object->AddToScene();
    m_rootObject->AttachChild(out, false, 0);
    return true;
}

bool ZP_SCENE::CreateObjectByType(ZPUID& out, int32_t type, const char* objectName)
{
    if (!g_geometry || !m_rootObject)
        return false;
    if (!g_geometry->CreateObjectByType(out, type, objectName, nullptr))
        return false;
    ZPIGObject* object = ZPIGObject::FromUid(out);
    if (!object)
    {
        ZP_LOG_CHECK_FAILED("zp_scene");
        return false;
    }
    object->AddToScene();
    m_rootObject->AttachChild(out, false, 0);
    return true;
}

bool ZP_SCENE::CreateModelPartObjects(const char* fileName, CDynamicArray<ZPUID>* out, int32_t option)
{
    if (!g_geometry || !m_rootObject || !fileName)
        return false;
    const ZPUID model = g_geometry->LoadModel(fileName, option != 0);
    if (!g_objectRegistry || !g_objectRegistry->IsValid(model))
        return false;
    const uint32_t groups = g_geometry->GetModelGroupCount(model);
    if (out)
    {
        out->SetSize(groups);
        for (ZPUID& id : *out)
            id = ZPUID();
    }
    for (uint32_t i = 0; i < groups; ++i)
    {
        ZPUID id;
        if (!CreateObjectByType(id, int32_t(kKindMeshFile), "unname"))
            continue;
        if (out)
            (*out)[i] = id;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (auto* xmesh = dynamic_cast<ZPGoXMesh*>(object))
            xmesh->LoadMeshFile(fileName, int32_t(i));
        object->AddToScene();
    }
    g_geometry->ReleaseModel(model);
    return true;
}

ZPUID ZP_SCENE::CreateReferenceCopy(const ZPUID& source, const char* objectName)
{
    if (!ZPIGObject::FromUid(source))
        return ZPUID();
    ZPUID id;
    if (!CreateObject("ZPGoRefCopy", id, objectName))
        return ZPUID();
    if (ZPIGObject* copy = ZPIGObject::FromUid(id))
        copy->SetTargetUid(source);
    return id;
}

void ZP_SCENE::DeleteObject(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || !g_geometry || !m_rootObject || id == m_root)
        return;
    ZPUID bones;
    if (object->GetBonesUid(bones))
        UnlinkFromBonesOf(bones, id);
    if (ZPIGObject* parent = ZPIGObject::FromUid(object->parentUid))
        parent->DetachChild(id);
    object->parentUid = ZPUID();
    DeleteChildren(*object);
    g_geometry->DeleteObject(id);
}

void ZP_SCENE::DeleteChildren(ZPIGObject& object)
{
    // Children that go with their group need not keep their place in the
    // world, nor leave the group's list one at a time.
    auto* group = dynamic_cast<ZPGroup*>(&object);
    const CDynamicArray<ZPUID> ids = group ? group->ReleaseChildren() : object.children;
    for (const ZPUID& child : ids)
        DeleteObject(child);
}

// ---------------------------------------------------------------------------
// Hierarchy

bool ZP_SCENE::AttachObject(const ZPUID& parentId, const ZPUID& childId, bool link, bool keep)
{
    if (link && parentId.kind == kKindBones && ZPIGObject::FromUid(parentId))
        return LinkToBones(parentId, childId);
    ZPIGObject* parent = ZPIGObject::FromUid(parentId);
    ZPIGObject* child = ZPIGObject::FromUid(childId);
    if (!parent || !child)
    {
        ZP_LOG_CHECK_FAILED("zp_scene");
        return false;
    }
    if (parentId.kind == kKindGroup || parent == m_rootObject.get())
    {
        if (parentId == childId || child->ContainsObject(parentId))
            return false;
        if (ZPIGObject* former = ZPIGObject::FromUid(child->parentUid))
            former->DetachChild(childId);
        child->parentUid = ZPUID();
        return parent->AttachChild(childId, link, keep ? 1 : 0);
    }
    Vector3 p, r;
    if (keep)
    {
        child->GetPosition(p);
        child->GetRotation(r);
    }
    bool done = AttachToObject(parentId, childId);
    if (done && keep)
    {
        child->SetPosition(p);
        child->SetRotation(r);
        child->UpdateWorldMatrix();
    }
    return done;
}

bool ZP_SCENE::AttachToObject(const ZPUID& parentId, const ZPUID& childId)
{
    ZPIGObject* parent = ZPIGObject::FromUid(parentId);
    ZPIGObject* child = ZPIGObject::FromUid(childId);
    if (!parent || !child || parentId == childId || child->ContainsObject(parentId))
        return false;
    if (parentId.kind == kKindBones)
        return LinkToBones(parentId, childId);
    if (ZPIGObject* former = ZPIGObject::FromUid(child->parentUid))
        former->DetachChild(childId);
    child->parentUid = ZPUID();
    return parent->AttachChild(childId, false, 1);
}

void ZP_SCENE::DetachObject(const ZPUID& id, bool moveUp)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    ZPUID formerId = object->parentUid;
    ZPIGObject* former = ZPIGObject::FromUid(formerId);
    if (former)
        former->DetachChild(id);
    object->parentUid = ZPUID();
    if (!moveUp)
        return;
    if (!m_rootObject)
    {
        ZP_LOG_CHECK_FAILED("zp_scene");
        return;
    }
    ZPUID grand = former ? former->parentUid : ZPUID();
    if (ZPIGObject::FromUid(grand) && !(grand == m_root))
        AttachToObject(grand, id);
    else
        m_rootObject->AttachChild(id, false, 0);
}

bool ZP_SCENE::LinkToBones(const ZPUID& bonesId, const ZPUID& objectId)
{
    ZPIGObject* bones = ZPIGObject::FromUid(bonesId);
    ZPIGObject* object = ZPIGObject::FromUid(objectId);
    if (!bones || !object || bonesId.kind != kKindBones || bonesId == objectId)
        return false;
    if (ZPIGObject* former = ZPIGObject::FromUid(object->parentUid))
        former->DetachChild(objectId);
    object->parentUid = ZPUID();
    bones->AttachChild(objectId, false, 1);
    object->SetBonesUid(bonesId);
    return true;
}

void ZP_SCENE::UnlinkFromBonesOf(const ZPUID& bonesId, const ZPUID& objectId)
{
    ZPIGObject* bones = ZPIGObject::FromUid(bonesId);
    ZPIGObject* object = ZPIGObject::FromUid(objectId);
    if (!bones || !object || bonesId.kind != kKindBones)
        return;
    bones->DetachChild(objectId);
    object->parentUid = m_root;
    object->SetBonesUid(ZPUID());
    if (m_rootObject)
        m_rootObject->children.Add(objectId);
}

void ZP_SCENE::UnlinkFromBones(const ZPUID& objectId)
{
    ZPIGObject* object = ZPIGObject::FromUid(objectId);
    ZPUID bones;
    if (object && object->GetBonesUid(bones) && bones.kind == kKindBones)
        UnlinkFromBonesOf(bones, objectId);
}

bool ZP_SCENE::GroupObjects(const CDynamicArray<ZPUID>& objects, ZPUID& out)
{
    if (objects.IsEmpty())
        return false;
    if (!CreateObjectByType(out, int32_t(kKindGroup), "New group"))
    {
        ZP_LOG_CHECK_FAILED("zp_scene");
        return false;
    }
    for (const ZPUID& id : objects)
        AttachToObject(out, id);
    return true;
}

bool ZP_SCENE::Ungroup(const ZPUID& groupId)
{
    ZPIGObject* object = ZPIGObject::FromUid(groupId);
    if (!object || groupId.kind != kKindGroup || !m_rootObject || groupId == m_root)
        return false;
    auto* group = static_cast<ZPGroup*>(object);
    CDynamicArray<ZPUID> ids;
    for (int32_t i = 0; i < group->GetChildCount(); ++i)
    {
        ZPUID child;
        if (!group->GetChild(i, child))
        {
            ZP_LOG_CHECK_FAILED("zp_scene");
            child = ZPUID();
        }
        ids.Add(child);
    }
    group->DetachAllChildren();
    DeleteObject(groupId);
    for (const ZPUID& child : ids)
    {
        ZPIGObject* former = ZPIGObject::FromUid(child);
        if (!former)
            continue;
        former->parentUid = m_root;
        m_rootObject->children.Add(child);
    }
    return true;
}

bool ZP_SCENE::CloneObject(ZPUID source, ZPUID* out, bool extra)
{
    ZPIGObject* original = ZPIGObject::FromUid(source);
    if (!original)
        return false;
    ZPUID id;
    if (!CreateObjectByType(id, int32_t(source.kind), original->name.GetText()))
        return false;
    ZPIGObject* clone = ZPIGObject::FromUid(id);
    if (!clone)
        return false;
    clone->dwflags = original->dwflags;
    clone->attributes.Copy(&original->attributes);
    // A procedural tree grows as its source: parameters, tracks and seed.
    if (auto* tree = dynamic_cast<ZPGoTree2*>(original))
        tree->CopyParametersTo(dynamic_cast<ZPGoTree2*>(clone));
    // A particle system emits as its source: parameters, tracks, texture.
    if (auto* particles = dynamic_cast<IParticlesSystem*>(original))
        if (auto* made = dynamic_cast<IParticlesSystem*>(clone))
            particles->CopyTo(made);
    // Shock waves and sprite polygons copy their settings, tracks included.
    if (auto* wave = dynamic_cast<ZPGoShockWave*>(original))
        wave->CopySettingsTo(dynamic_cast<ZPGoShockWave*>(clone));
    if (auto* poly = dynamic_cast<ZPGoPoly*>(original))
        poly->CopySettingsTo(dynamic_cast<ZPGoPoly*>(clone));
    if (out)
        *out = id;
    if (source.kind == kKindGroup)
    {
        auto* from = static_cast<ZPGroup*>(original);
        auto* to = static_cast<ZPGroup*>(clone);
        while (to->GetLodRangeCount() > 1)
            to->RemoveLodRange(1);
        for (int32_t i = 1; i < from->GetLodRangeCount(); ++i)
            to->AddLodRange(from->GetLodRangeDistance(i));
        for (int32_t i = 0; i < from->GetLodRangeCount(); ++i)
            to->SetLodRangeChild(i, from->GetLodRangeChild(i));
        to->SetLodGroup(from->IsLodGroup());
        const CDynamicArray<ZPUID> ids = original->children;
        for (const ZPUID& child : ids)
        {
            ZPUID childClone;
            if (!CloneObject(child, &childClone, true) || !AttachObject(id, childClone, false, true))
                continue;
            // Its place relative to the new group is the source's relative
            // to its own, wherever the group is put afterwards.
            ZPIGObject* source = ZPIGObject::FromUid(child);
            ZPIGObject* made = ZPIGObject::FromUid(childClone);
            if (source && made)
            {
                Vector3 p, r;
                made->SetPosition(source->GetPosition(p));
                made->SetRotation(source->GetRotation(r));
            }
        }
    }
    clone->dwflags = original->dwflags;
    clone->plvl = original->plvl + 1;
    clone->RemoveFromScene();
    clone->AddToScene();
    if (ZPIGObject::FromUid(original->parentUid))
        AttachToObject(original->parentUid, id);
    // The source's place is relative to its parent: given after the attach,
    // so that the clone lands on the source whatever the parent's transform.
    Vector3 p, r;
    clone->SetPosition(original->GetPosition(p));
    clone->SetRotation(original->GetRotation(r));
    (void)extra;
    return true;
}

// ---------------------------------------------------------------------------
// Searches

void ZP_SCENE::Collect(CDynamicArray<ZPUID>& out, const ZPUID& id, int32_t depth)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || depth > 4 * kMaxDepth)
        return;
    out.Add(id);
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        Collect(out, object->children[i], depth + 1);
}

void ZP_SCENE::Walk(CDynamicArray<ZPUID>& out, const ZPUID* parent)
{
    Collect(out, parent && ZPIGObject::FromUid(*parent) ? *parent : m_root, 0);
}

void ZP_SCENE::CollectSubtree(CDynamicArray<ZPUID>& out, const ZPUID& root, int32_t, int32_t, int32_t)
{
    Walk(out, &root);
}

bool ZP_SCENE::FindObject(ZPUID& out, const char* objectName, const ZPUID* parent)
{
    out = ZPUID();
    if (!objectName)
        return false;
    CDynamicArray<ZPUID> ids;
    Walk(ids, parent);
    for (const ZPUID& id : ids)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (object && strcasecmp(object->name.GetText(), objectName) == 0)
        {
            out = id;
            return true;
        }
    }
    return false;
}

void ZP_SCENE::FindObject(ZPUID& out, const char* objectName, const ZPUID& parent)
{
    FindObject(out, objectName, &parent);
}

bool ZP_SCENE::FindObjectByType(ZPUID& out, uint32_t kind, const ZPUID* parent, const ZPUID* startAfter)
{
    out = ZPUID();
    CDynamicArray<ZPUID> ids;
    Walk(ids, parent);
    bool skipping = startAfter && ZPIGObject::FromUid(*startAfter);
    for (const ZPUID& id : ids)
    {
        if (skipping)
        {
            if (id == *startAfter)
                skipping = false;
            continue;
        }
        if (id.kind == kind)
        {
            out = id;
            return true;
        }
    }
    return false;
}

ZPIGObject* ZP_SCENE::GetObjectByType(uint32_t kind, const ZPUID* parent, const ZPUID* startAfter)
{
    ZPUID id;
    return FindObjectByType(id, kind, parent, startAfter) ? ZPIGObject::FromUid(id) : nullptr;
}

namespace {

bool HasAttribute(ZPIGObject& object, const char* attribute, const char* value, bool ignoreCase)
{
    int32_t index = object.attributes.Find(attribute);
    if (index < 0)
        return false;
    if (!value)
        return true;
    const ZP_ATTRIBUTE* item = object.attributes.GetAt(index);
    const char* text = item ? item->text.GetText() : "";
    return ignoreCase ? strcasecmp(text, value) == 0 : std::strcmp(text, value) == 0;
}

} // namespace

bool ZP_SCENE::CollectObjectsByAttribute(CDynamicArray<ZPUID>& out, const char* attribute, const char* value,
                                         const ZPUID* parent)
{
    if (!attribute)
        return false;
    CDynamicArray<ZPUID> ids;
    Walk(ids, parent);
    bool any = false;
    for (const ZPUID& id : ids)
        if (ZPIGObject* object = ZPIGObject::FromUid(id); object && HasAttribute(*object, attribute, value, false))
        {
            out.Add(id);
            any = true;
        }
    return any;
}

bool ZP_SCENE::FindObjectByAttribute(ZPUID& out, const char* attribute, const char* value, const ZPUID* parent)
{
    out = ZPUID();
    CDynamicArray<ZPUID> found;
    if (!CollectObjectsByAttribute(found, attribute, value, parent))
        return false;
    out = found[0];
    return true;
}

void ZP_SCENE::CollectObjectsWithAttribute(CDynamicArray<ZPUID>& out, const ZPUID& root, const char* attribute)
{
    CollectObjectsByAttribute(out, attribute, nullptr, &root);
}

void ZP_SCENE::CollectObjects(CDynamicArray<ZPUID>& out, const ZPUID* parent, int32_t kind, const char* attribute,
                              const char* value)
{
    CDynamicArray<ZPUID> ids;
    Walk(ids, parent);
    out.SetSize(0);
    for (const ZPUID& id : ids)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object || (kind != -1 && id.kind != uint32_t(kind)))
            continue;
        if (attribute && !HasAttribute(*object, attribute, value, true))
            continue;
        out.Add(id);
    }
}

void ZP_SCENE::SetObjectFlags(const ZPUID& id, uint32_t mask, bool clear, bool recursive)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    if (clear)
        object->ClearFlags(mask, recursive);
    else
        object->SetFlags(mask, recursive);
}

namespace {

// Applies to the object and every object below it; each list of children is
// copied first, since applying may change it.
void ApplyToTree(const ZPUID& id, void (*apply)(ZPIGObject&))
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    apply(*object);
    const CDynamicArray<ZPUID> ids = object->children;
    for (const ZPUID& child : ids)
        ApplyToTree(child, apply);
}

} // namespace

void ZP_SCENE::EnableLighting(const ZPUID* id)
{
    ApplyToTree(id ? *id : m_root, [](ZPIGObject& object) { object.SetLightingMode(1); });
}

void ZP_SCENE::UpdateLighting(const ZPUID* id)
{
    ApplyToTree(id ? *id : m_root, [](ZPIGObject& object) { object.UpdateLighting(0); });
}

// ---------------------------------------------------------------------------
// Selection, bones and the rest

char* ZP_SCENE::GetSceneName()
{
    static char s_empty[1];
    char* text = m_name.MakeUnique();
    s_empty[0] = 0;
    return text ? text : s_empty;
}

bool ZP_SCENE::GetSelectedObjects(CDynamicArray<ZPUID>& out)
{
    if (!m_rootObject)
        return false;
    out.SetSize(0);
    m_rootObject->CollectSelected(out);
    return !out.IsEmpty();
}

bool ZP_SCENE::GetFirstSelected(ZPUID& out)
{
    out = ZPUID();
    return m_rootObject && m_rootObject->GetFirstSelected(out);
}

bool ZP_SCENE::GroupSelected(ZPUID& out)
{
    CDynamicArray<ZPUID> selected;
    if (!GetSelectedObjects(selected))
    {
        if (g_gui)
            g_gui->CreateMessageWindow("No selected objects - group not created", "Info");
        return false;
    }
    return GroupObjects(selected, out);
}

void ZP_SCENE::DeselectAll()
{
    if (m_rootObject)
        m_rootObject->SelectByUid(ZPUID(), false);
    if (g_geometry)
        *g_geometry->GizmoShownFlag() = 0;
}

void ZP_SCENE::OrientTowards(const ZPUID& id, const Vector3& direction)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    Matrix4 look;
    if (!MatrixLookAt(look, Vector3(0.0f, 0.0f, 0.0f), direction, Vector3(0.0f, 1.0f, 0.0f)))
        return;
    look.InvertOrthonormal();
    Vector3 angles;
    EulerFromMatrix(look, angles);
    object->SetRotation(angles);
}

void ZP_SCENE::SetBoneByName(const ZPUID& id, const char* boneName)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    object->SetUserString(boneName);
    if (!boneName)
    {
        object->SetUserValue(-1);
        return;
    }
    ZPIGObject* parent = ZPIGObject::FromUid(object->parentUid);
    if (parent && object->parentUid.kind == SKELETON_KIND)
        object->SetUserValue(static_cast<SkeletonInterface*>(parent)->FindBone(boneName));
}

void ZP_SCENE::SetBoneByIndex(const ZPUID& id, int32_t boneIndex)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    object->SetUserValue(boneIndex);
    ZPIGObject* parent = ZPIGObject::FromUid(object->parentUid);
    if (parent && object->parentUid.kind == SKELETON_KIND)
        object->SetUserString(static_cast<SkeletonInterface*>(parent)->GetBoneName(boneIndex));
}

void ZP_SCENE::ExtendBoundsByMeshes(const ZPUID& id, OrientedBox& box)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    if (id.kind == 3)
    {
        OrientedBox own;
        if (!object->GetObb(own))
            return;
        box.Enclose(own);
    }
    const CDynamicArray<ZPUID> ids = object->children;
    for (const ZPUID& child : ids)
        ExtendBoundsByMeshes(child, box);
}

bool ZP_SCENE::DumpObjectInfo(const ZPUID& id, Vector3& minimum, Vector3& maximum)
{
    minimum = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    maximum = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    CDynamicArray<ZPUID> meshes;
    CollectObjects(meshes, &id, 3, nullptr, nullptr);
    OrientedBox box;
    ZPIGObject* first = meshes.IsEmpty() ? nullptr : ZPIGObject::FromUid(meshes[0]);
    if (!first || !first->GetObb(box))
        return false;
    for (const ZPUID& mesh : meshes)
    {
        ZPIGObject* object = ZPIGObject::FromUid(mesh);
        if (!object || !object->GetObb(box))
            continue;
        const Vector3& c = box.worldCentre;
        const Vector3& h = box.extents;
        Vector3 lo(c.x - h.x, c.y - h.y, c.z - h.z), hi(c.x + h.x, c.y + h.y, c.z + h.z);
        minimum = Vector3(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
        maximum = Vector3(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
        LogTrace("%s%s%s%f%s%f%s%f%s%f%s%f%s%f", "Name:", object->name.GetText(), " vMinPoint.x: ", double(lo.x),
                 " vMinPoint.y: ", double(lo.y), " vMinPoint.z: ", double(lo.z), " vMaxPoint.x: ", double(hi.x),
                 " vMaxPoint.y: ", double(hi.y), " vMaxPoint.z: ", double(hi.z));
    }
    return true;
}

ZP_PARSER& ZP_SCENE::GetParser()
{
    if (!m_parser)
    {
        m_parser = std::make_unique<ZP_PARSER>(true);
        AddKeywords(*m_parser);
        m_parser->SetLineMode(true);
        // Hand-written scenes may give coordinates as 1e-3.
        m_parser->SetExponentNumbers(true);
    }
    return *m_parser;
}

// ---------------------------------------------------------------------------
// Keywords

int32_t ZP_SCENE::GetKeywordId(const char* word, const char* tokenName)
{
    return m_reader->RegisterKeyword(GetParser(), word, tokenName);
}

void ZP_SCENE::OpenText(ZP_PARSER& parser, const char* text, int32_t length, const char* sourceName)
{
    AddKeywords(parser);
    parser.SetLineMode(true);
    // Hand-written scenes may give coordinates as 1e-3.
    parser.SetExponentNumbers(true);
    parser.SetText(text, length, CString(sourceName ? sourceName : ""));
    int32_t first = parser.GetToken();
    if (first == STRING && strcasecmp(parser.GetTokenText(), "BIN") == 0)
        parser.SetBinaryMode(true);
    else
        parser.UngetToken();
}

void ZP_SCENE::AddKeywords(ZP_PARSER& parser)
{
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    m_reader->AddRegisteredKeywords(parser);
}

void ZP_SCENE::LinkBones(const ZPUID& id, const char* bonesName)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
        object->SetUserString(bonesName);
}

// ---------------------------------------------------------------------------
// Reading and writing

bool ZP_SCENE::FindBonesUid(ZPUID& /*out*/, const ZPUID& /*saved*/)
{
    // Bones objects are resolved by their classes through the links.
    return true;
}

void ZP_SCENE::SkipObjectBlock(ZP_PARSER& parser)
{
    int32_t token = parser.GetToken();
    if (token == STRING)
        token = parser.GetToken();
    if (token == BLOCK_IN)
        SkipToClose(parser);
    else
        parser.UngetToken();
}

void ZP_SCENE::ReadObjectBlock(const char* className, const ZPUID& parent, ZPIGObject* parentObject,
                               ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links)
{
    ZPUID id;
    if (!g_geometry || !g_geometry->CreateObject(className, id, nullptr))
    {
        parser.Warning("unknown scene-object class \"%s\"", EscapeForLog(className).GetText());
        SkipObjectBlock(parser);
        return;
    }
    m_loaded.Add(id);
    ++m_loadedCount;
    // Attached first, so that the block's coordinates are its place in the
    // parent's frame.
    if (parentObject && parent.kind == kKindBones)
        LinkToBones(parent, id);
    else if (parentObject)
        parentObject->AttachChild(id, true, 0);
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
        object->ReadFromScript(id, parser, links, this);
}

bool ZP_SCENE::ReadSceneObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                int32_t /*mode*/)
{
    return ReadObjects(parent, parser, links, nullptr);
}

bool ZP_SCENE::ReadObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                           ZPIGObject* parentObject)
{
    if (m_depth >= kMaxDepth)
    {
        parser.Error("scene blocks nested deeper than %d levels are skipped", kMaxDepth);
        SkipToClose(parser);
        return false;
    }
    ++m_depth;
    GroupChildRun run(parent);
    // Resolved once for all the children: reading a child never removes it.
    ZPIGObject* parentNode = ZPIGObject::FromUid(parent);
    int32_t depth = 0;
    for (int32_t token = parser.GetToken(); !IsEndToken(token); token = parser.GetToken())
    {
        RunSoundStep();
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT)
        {
            if (--depth < 0)
                break;
        }
        else if (token == kKeywordGlobalSettings)
        {
            GlobalSettingsIO io;
            if (!ReadGlobalSettings(parser, io, m_keepSettings, nullptr))
            {
                // Stepped over, so that its lines create nothing.
                if (parser.GetToken() == BLOCK_IN)
                    SkipToClose(parser);
                else
                    parser.UngetToken();
            }
        }
        else if (token == GOKEY_GOCLASS)
        {
            if (parser.GetToken() != STRING)
                continue;
            CString className(parser.GetTokenText());
            ReadObjectBlock(className.GetText(), parent, parentNode, parser, links);
        }
        else if (token == kKeywordGroup && parentObject)
        {
            ++m_loadedCount;
            // The file's top-level group is the target itself, which keeps
            // its own name; nothing after it is read.
            CString keep(parentObject->name);
            parentObject->ReadFromScript(parentObject->uid, parser, links, this);
            parentObject->name = keep;
            break;
        }
        else if (const char* className = ObjectClassFor(token))
            ReadObjectBlock(className, parent, parentNode, parser, links);
        // Anything else ("child" markers with nothing after them included)
        // is stepped over.
    }
    --m_depth;
    return true;
}

bool ZP_SCENE::ParseSceneBuffer(const char* text, int32_t length, const char* sourceName, const ZPUID& parent,
                                ZPIGObject* parentObject)
{
    if (!text || length < 0 || !ZPIGObject::FromUid(m_root))
        return false;
    ZP_PARSER parser(true);
    OpenText(parser, text, length, sourceName);
    CDynamicArray<GoLinkRecord> links;
    m_loaded.SetSize(0);
    m_loadedCount = 0;
    m_depth = 0;
    ZPUID target = ZPIGObject::FromUid(parent) ? parent : m_root;
    bool read = ReadObjects(target, parser, links, parentObject);
    m_loadFaults += parser.GetReadFaults();
    ResolveOctreeChildren(links);
    for (const ZPUID& id : m_loaded)
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            object->ResolveLinks(links);
    if (g_geometry)
        g_geometry->AfterLoad();
    m_loaded.SetSize(0);
    return read;
}

bool ZP_SCENE::ParseSceneBuffer(const char* text, int32_t length, const char* sourceName)
{
    return ParseSceneBuffer(text, length, sourceName, m_root, m_rootObject.get()) && m_loadedCount > 0;
}

void ZP_SCENE::ResolveOctreeChildren(const CDynamicArray<GoLinkRecord>& links)
{
    // Only octree objects take part; without any the loaded objects need no
    // asking.
    if (!g_geometry || g_geometry->octrees.IsEmpty())
        return;
    for (const ZPUID& id : m_loaded)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        auto* octree = object ? static_cast<IOCTREE*>(object->GetInterface("octree")) : nullptr;
        if (!octree)
            continue;
        octree->ClearObjects();
        ZPUID pending;
        for (uint32_t i = 0; octree->GetPendingChild(i, pending); ++i)
            if (const GoLinkRecord* record = FindLinkRecord(links, pending.object, pending.serial))
                octree->AddObject(record->object);
        octree->ClearPendingChildren();
    }
}

void ZP_SCENE::WriteChild(const ZPUID& child, char*& buffer, uint32_t& length)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(child))
        object->WriteToScript(buffer, length, this);
}

bool ZP_SCENE::ReadObjectsWith(SceneReader& reader, const ZPUID& parent, ZP_PARSER& parser,
                               CDynamicArray<GoLinkRecord>& links, ZPIGObject* parentObject)
{
    bool keep = m_keepSettings;
    m_keepSettings = reader.keepCurrentRenderSettings;
    bool read = ReadObjects(parent, parser, links, parentObject);
    m_keepSettings = keep;
    return read;
}

// ---------------------------------------------------------------------------
// Picking

bool ZP_SCENE::PickObject(ZPUID& out, Vector3* point, int32_t /*mode*/)
{
    out = ZPUID();
    if (!m_rootObject || !g_graphics)
        return false;
    Vector3 eye, far;
    g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    if (!g_graphics->CursorToWorld(&far))
        return false;
    // The root is pickable for this pick only; whatever no-pick state it had
    // comes back.
    bool noPick = (m_rootObject->dwflags & GOFLAG_NO_PICK) != 0;
    m_rootObject->SetNoPick(false, false);
    float distance = m_rootObject->PickByRay(out, eye, far, nullptr);
    m_rootObject->SetNoPick(noPick, false);
    if (out == m_root || distance < 0.0f)
    {
        out = ZPUID();
        return false;
    }
    if (point)
    {
        Vector3 direction = far - eye;
        Vec3Normalize(direction);
        *point = eye + direction * distance;
    }
    return true;
}

bool ZP_SCENE::PickPoint(Vector3& out)
{
    ZPUID hit;
    return PickObject(hit, &out, 0);
}

bool ZP_SCENE::PickAndNotify(int32_t flag)
{
    if (!m_rootObject || !g_graphics || (g_geometry && g_geometry->PickGizmoAxis() != 0))
        return false;
    Vector3 eye, far;
    g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    if (!g_graphics->CursorToWorld(&far))
        return false;
    uint32_t flags = m_rootObject->dwflags;
    m_rootObject->dwflags &= ~(GOFLAG_NO_PICK | (1u << 24));
    ZPUID picked;
    float distance = m_rootObject->PickByRay(picked, eye, far, nullptr);
    m_rootObject->dwflags = flags;
    if (distance < 0.0f)
        return false;
    NotifyObjectChanged(&picked, flag);
    return true;
}

// ---------------------------------------------------------------------------
// The browser entity

bool ZP_SCENE::SetBrowserEntity(const char* className)
{
    if (!g_kernel)
        return false;
    if (!m_browser.IsNull())
        g_kernel->DestroyObject(m_browser);
    m_browser = MelHandle();
    if (className)
    {
        m_browser = g_kernel->FindFirstObject(className);
        if (m_browser.IsNull())
            m_browser = g_kernel->CreateObject(className);
    }
    g_kernel->SendMessage(m_browser, "l", int32_t(40000));
    return g_kernel->ObjectExists(m_browser);
}

// ---------------------------------------------------------------------------
// Animated motion of node-scene objects

namespace {

// Each "am_" attribute present sets its value and switches the axis's motion on.
void ApplyAnimParams(ZPIGObject& object)
{
    static const char* const kSpeeds[3] = {"am_speed_x", "am_speed_y", "am_speed_z"};
    static const char* const kAmplitudes[3] = {"am_amplitude_x", "am_amplitude_y", "am_amplitude_z"};
    static const char* const kRotations[3] = {"am_rotate_x", "am_rotate_y", "am_rotate_z"};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (object.attributes.Find(kSpeeds[axis]) >= 0)
        {
            object.fluctuationFrequency[axis] = object.attributes.GetFloat(kSpeeds[axis]);
            object.fluctuationOn[axis] = true;
        }
        if (object.attributes.Find(kAmplitudes[axis]) >= 0)
        {
            object.fluctuationAmplitude[axis] = object.attributes.GetFloat(kAmplitudes[axis]);
            object.fluctuationOn[axis] = true;
        }
        if (object.attributes.Find(kRotations[axis]) >= 0)
        {
            object.rotationSpeed[axis] = object.attributes.GetFloat(kRotations[axis]);
            object.rotationOn[axis] = true;
        }
    }
}

} // namespace

bool ZP_SCENE::ReadAnimParamsInto(const char* fileName, CDynamicArray<ZPUID>& out, int32_t option)
{
    if (!g_geometry || !m_rootObject)
        return false;
    int32_t count = 0;
    ZPUID* made = nullptr;
    if (!g_geometry->LoadSceneFile(fileName, count, made, option))
        return false;
    out.SetSize(0);
    for (int32_t i = 0; i < count; ++i)
        out.Add(made[i]);
    MemFree(made);
    for (const ZPUID& id : out)
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
        {
            object->AddToScene();
            ApplyAnimParams(*object);
        }
    return true;
}

bool ZP_SCENE::ReadAnimParams(const char* fileName)
{
    CDynamicArray<ZPUID> made;
    return ReadAnimParamsInto(fileName, made, 0);
}
