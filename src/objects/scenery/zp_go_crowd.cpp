// The crowd of instanced models: groups with their expanded models, the
// instances' clocks and the draws of up to 20 same-frame instances each.
#include "objects/scenery/zp_go_crowd.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_xmesh_manager.h"

#include <algorithm>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoCrowd, "ZPGoCrowd");

namespace {

constexpr const char* kCrowdSource = "zp_go_crowd";
constexpr const char* kCrowdShader = "System\\Shaders\\crowd.fx";
constexpr const char* kCrowdShadowShader = "System\\Shaders\\crowd_shadow.fx";
constexpr uint32_t kStream0Stride = 36;
constexpr uint32_t kStream1Stride = 24;
constexpr int32_t kViewProjectionConstant = 11;

const D3DVERTEXELEMENT9 kCrowdElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
    {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
    D3DDECL_END(),
};

ZPUID Issue(void* address)
{
    return g_objectRegistry ? g_objectRegistry->Add(address, 0) : ZPUID();
}

void Unissue(ZPUID& id)
{
    if (g_objectRegistry && g_objectRegistry->IsValid(id))
        g_objectRegistry->Remove(id);
    id = ZPUID();
}

void PutFloats(uint8_t* out, const float* v, int n)
{
    std::memcpy(out, v, size_t(n) * 4);
}

template <class Buffer> void ReleaseBuffer(Buffer*& buffer)
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

} // namespace

CrowdModel::~CrowdModel()
{
    ReleaseBuffer(indexBuffer);
    for (auto& pair : frames)
    {
        ReleaseBuffer(pair.first);
        ReleaseBuffer(pair.second);
    }
}

ZPGoCrowd::ZPGoCrowd(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoCrowd"), m_owner(owner)
{
    uid.kind = kCrowdObjectType;
    if (g_graphics && g_graphics->GetDevice())
        m_declaration.Create(kCrowdElements);
}

ZPGoCrowd::~ZPGoCrowd()
{
    for (auto& group : groups)
        DestroyGroup(*group);
    groups.clear();
    m_declaration.Release();
}

void ZPGoCrowd::DestroyGroup(CrowdGroup& group)
{
    Unissue(group.uid);
    group.models.clear();
    for (auto& instance : group.instances)
        Unissue(instance->uid);
    group.instances.clear();
    if (group.shader)
        group.shader->Release();
    if (group.shadowShader)
        group.shadowShader->Release();
    group.shader = group.shadowShader = nullptr;
}

void ZPGoCrowd::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGoCrowd::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

CrowdGroup* ZPGoCrowd::GetGroup(const ZPUID& id) const
{
    if (!g_objectRegistry || !g_objectRegistry->IsValid(id))
        return nullptr;
    // Only a group of this crowd is taken, whatever the id's address says.
    for (const auto& group : groups)
        if (group->uid == id)
            return group.get();
    return nullptr;
}

CrowdInstance* ZPGoCrowd::GetInstance(const ZPUID& id) const
{
    if (!g_objectRegistry || !g_objectRegistry->IsValid(id))
        return nullptr;
    for (const auto& group : groups)
        for (const auto& instance : group->instances)
            if (instance->uid == id)
                return instance.get();
    return nullptr;
}

ZPUID ZPGoCrowd::CreateGroup(const char* groupName)
{
    auto group = std::make_unique<CrowdGroup>();
    group->uid = Issue(group.get());
    group->name = groupName ? groupName : "";
    if (g_graphics)
    {
        group->shader = g_graphics->LoadVertexShader(kCrowdShader, nullptr);
        group->shadowShader = g_graphics->LoadVertexShader(kCrowdShadowShader, nullptr);
    }
    group->instances.reserve(2000);
    group->batchList.reserve(2000);
    groups.push_back(std::move(group));
    return groups.back()->uid;
}

ZPUID ZPGoCrowd::FindGroup(const char* groupName) const
{
    for (const auto& group : groups)
        if (groupName && std::strcmp(group->name.GetText() ? group->name.GetText() : "", groupName) == 0)
            return group->uid;
    return ZPUID();
}

bool ZPGoCrowd::LoadGroupModel(const ZPUID& groupId, int32_t /*unused*/, const char* modelFile,
                               const char* framesFile)
{
    CrowdGroup* group = GetGroup(groupId);
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (!group || !geometry)
        return false;
    const ZPUID modelId = geometry->LoadModel(modelFile, false);
    std::vector<ZPUID> objects;
    if (!modelId.IsNull())
        geometry->GetModelGroupAt(modelId, 0, objects, nullptr);
    XMeshModel* model = objects.empty() ? nullptr : ModelLibrary::ResolveModel(objects[0]);
    if (!model)
    {
        LogError("ERROR: %s, %d", kCrowdSource, __LINE__);
        if (!modelId.IsNull())
            geometry->ReleaseModel(modelId);
        return false;
    }
    const ZPUID framesId = geometry->LoadVertexFrames(framesFile);
    std::vector<ZPUID> sets;
    if (!framesId.IsNull())
        geometry->GetVertexFrameSets(framesId, sets);
    VertexFrameSet* frames = sets.empty() ? nullptr : ModelLibrary::ResolveFrameSet(sets[0]);
    auto release = [&] {
        geometry->ReleaseModel(modelId);
        if (!framesId.IsNull())
            geometry->ReleaseVertexFrames(framesId);
    };
    const uint32_t vertices = model->vertexnum;
    const uint32_t triangles = model->trianglesnum;
    // Every frame and the model itself must hold the vertices and triangles
    // the buffers are sized for.
    bool sound = frames && vertices > 0 && triangles > 0 && model->positions.size() >= vertices &&
                 model->triangles.size() >= triangles && frames->positions.size() >= frames->frames &&
                 frames->normals.size() >= frames->frames && frames->frames > 0;
    for (uint32_t f = 0; sound && f < frames->frames; ++f)
        sound = frames->positions[f].size() >= vertices && frames->normals[f].size() >= vertices;
    for (uint32_t t = 0; sound && t < triangles; ++t)
        for (uint32_t c : model->triangles[t])
            sound = sound && c < vertices;
    if (!sound)
    {
        LogWarning("ZPGoCrowd: \"%s\" with \"%s\" does not hold matching frames; no model", modelFile ? modelFile : "",
                   framesFile ? framesFile : "");
        release();
        return false;
    }
    const std::vector<float>* uvs = model->uvSets.empty() ? nullptr : &model->uvSets[0].second;
    auto crowdModel = std::make_unique<CrowdModel>();
    group->radius = model->radius;
    crowdModel->triangleCount = triangles;
    crowdModel->vertexCount = vertices;
    crowdModel->frameCount = frames->frames;
    crowdModel->frames.assign(frames->frames, {nullptr, nullptr});
    const uint32_t copies = group->batchSize;
    ZP_GRAPHICS* graphics = g_graphics;
    for (uint32_t i = 0; graphics && i < frames->frames; ++i)
    {
        const uint32_t next = i + 1 < frames->frames ? i + 1 : 0;
        auto& pair = crowdModel->frames[i];
        void* data = nullptr;
        if (FAILED(graphics->CreateVertexBuffer(vertices * copies * kStream0Stride, D3DUSAGE_WRITEONLY, 0,
                                                D3DPOOL_MANAGED, pair.first, kCrowdSource, __LINE__)) ||
            !pair.first || FAILED(pair.first->Lock(0, 0, &data, 0)) || !data)
        {
            ReleaseBuffer(pair.first);
            continue;
        }
        auto* out = static_cast<uint8_t*>(data);
        for (uint32_t j = 0; j < copies; ++j)
            for (uint32_t k = 0; k < vertices; ++k, out += kStream0Stride)
            {
                const Vector3& p = frames->positions[i][k];
                const Vector3& n = frames->normals[i][k];
                const float position[3] = {p.x, p.y, p.z}, normal[3] = {n.x, n.y, n.z};
                float uv[2] = {0.0f, 0.0f};
                if (uvs && uvs->size() >= size_t(k) * 2 + 2)
                {
                    uv[0] = (*uvs)[k * 2];
                    uv[1] = (*uvs)[k * 2 + 1];
                }
                PutFloats(out, position, 3);
                std::memset(out + 12, int(j), 4);
                PutFloats(out + 16, normal, 3);
                PutFloats(out + 28, uv, 2);
            }
        pair.first->Unlock();
        data = nullptr;
        if (FAILED(graphics->CreateVertexBuffer(vertices * copies * kStream1Stride, D3DUSAGE_WRITEONLY, 0,
                                                D3DPOOL_MANAGED, pair.second, kCrowdSource, __LINE__)) ||
            !pair.second || FAILED(pair.second->Lock(0, 0, &data, 0)) || !data)
        {
            ReleaseBuffer(pair.first);
            ReleaseBuffer(pair.second);
            continue;
        }
        out = static_cast<uint8_t*>(data);
        for (uint32_t j = 0; j < copies; ++j)
            for (uint32_t k = 0; k < vertices; ++k, out += kStream1Stride)
            {
                const Vector3& p = frames->positions[next][k];
                const Vector3& n = frames->normals[next][k];
                const float position[3] = {p.x, p.y, p.z}, normal[3] = {n.x, n.y, n.z};
                PutFloats(out, position, 3);
                PutFloats(out + 12, normal, 3);
            }
        pair.second->Unlock();
    }
    void* data = nullptr;
    if (!graphics ||
        FAILED(graphics->CreateIndexBuffer(triangles * copies * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                           crowdModel->indexBuffer, kCrowdSource, __LINE__)) ||
        !crowdModel->indexBuffer || FAILED(crowdModel->indexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        LogError("ERROR: %s, %d", kCrowdSource, __LINE__);
        release();
        return false;
    }
    auto* indices = static_cast<uint32_t*>(data);
    for (uint32_t j = 0; j < copies; ++j)
        for (uint32_t t = 0; t < triangles; ++t)
            for (uint32_t c : model->triangles[t])
                *indices++ = c + j * vertices;
    crowdModel->indexBuffer->Unlock();
    group->models.push_back(std::move(crowdModel));
    release();
    return true;
}

ZPUID ZPGoCrowd::AddInstance(const ZPUID& groupId)
{
    CrowdGroup* group = GetGroup(groupId);
    if (!group)
        return ZPUID();
    auto instance = std::make_unique<CrowdInstance>();
    instance->uid = Issue(instance.get());
    instance->groupUid = group->uid;
    instance->model = group->models.empty() ? nullptr : group->models[0].get();
    const float loop = instance->model ? float(instance->model->frameCount) / instance->model->frameRate : 0.0f;
    instance->time = float(crt_rand()) * loop * (1.0f / 32767.0f);
    group->instances.push_back(std::move(instance));
    return group->instances.back()->uid;
}

void ZPGoCrowd::RemoveInstance(const ZPUID& id)
{
    if (!g_objectRegistry || !g_objectRegistry->IsValid(id))
        return;
    for (auto& group : groups)
        for (size_t i = 0; i < group->instances.size(); ++i)
            if (group->instances[i]->uid == id)
            {
                Unissue(group->instances[i]->uid);
                group->instances.erase(group->instances.begin() + std::ptrdiff_t(i));
                return;
            }
}

void ZPGoCrowd::SetInstanceMatrix(const ZPUID& id, const Matrix4& matrix)
{
    if (CrowdInstance* instance = GetInstance(id))
        instance->world = matrix;
}

float ZPGoCrowd::GetGroupRadius(const ZPUID& id) const
{
    const CrowdGroup* group = GetGroup(id);
    return group ? group->radius : 0.0f;
}

void ZPGoCrowd::SetInstanceSpeed(const ZPUID& id, float speed)
{
    if (CrowdInstance* instance = GetInstance(id))
        instance->speed = speed;
}

void ZPGoCrowd::Process()
{
    Advance(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGoCrowd::Advance(float dt)
{
    for (auto& group : groups)
        for (auto& instance : group->instances)
        {
            if (!instance->model && !group->models.empty())
                instance->model = group->models[0].get();
            const CrowdModel* model = instance->model;
            if (!model || model->frameRate <= 0.0f)
                continue;
            instance->time += instance->speed * dt;
            const float f = instance->time * model->frameRate;
            instance->frame = f > 0.0f ? uint32_t(f) : 0;
            // The loop restarts at 0, not at the wrapped remainder.
            if (instance->frame >= model->frameCount || !(f == f))
            {
                instance->time = 0.0f;
                instance->frame = 0;
            }
            instance->blend = (instance->time - float(instance->frame) / model->frameRate) * model->frameRate;
        }
}

void ZPGoCrowd::Render()
{
    lastDraws = 0;
    lastInstancesDrawn = 0;
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !graphics->GetDevice())
        return;
    if (m_declaration.GetDeclaration())
        m_declaration.Apply();
    for (auto& group : groups)
    {
        if (group->models.empty() || group->instances.empty())
            continue;
        CrowdModel& model = *group->models[0];
        graphics->GetDevice()->SetIndices(model.indexBuffer);
        graphics->BeginTechnique("model", -1);
        for (uint32_t f = 0; f < model.frameCount; ++f)
        {
            group->batchList.clear();
            for (uint32_t i = 0; i < group->instances.size(); ++i)
            {
                if (group->instances[i]->frame != f)
                    continue;
                group->batchList.push_back(i);
                if (group->batchList.size() == group->batchSize)
                {
                    DrawBatch(*group, model, f);
                    group->batchList.clear();
                }
            }
            if (!group->batchList.empty())
                DrawBatch(*group, model, f);
        }
        group->batchList.clear();
        graphics->EndTechnique("model", -1);
    }
}

void ZPGoCrowd::DrawBatch(CrowdGroup& group, CrowdModel& model, uint32_t frame)
{
    ZP_GRAPHICS& graphics = *g_graphics;
    const auto& pair = model.frames[frame];
    // A frame without buffers shows nothing.
    if (!pair.first || !pair.second || !model.indexBuffer)
        return;
    IDirect3DDevice9* device = graphics.GetDevice();
    device->SetStreamSource(0, pair.first, 0, kStream0Stride);
    device->SetStreamSource(1, pair.second, 0, kStream1Stride);
    graphics.SetShaderConstantManual("mWorldArrayTranspose", true);
    Matrix4 vp = MatrixMultiply(graphics.GetViewMatrix(), graphics.GetProjectionMatrix());
    MatrixTranspose(vp);
    graphics.SetShaderConstant(kViewProjectionConstant, ZPShaderValue::Matrix(vp));
    const bool shadow = m_owner && m_owner->IsRenderingShadowMap();
    ShaderProgram* program = shadow ? group.shadowShader : group.shader;
    graphics.SetVertexShader(program);
    // Both effects keep the array at the same register: crowd.fx is asked.
    graphics.GetShaderConstantRegister(group.shader, "mViewProjTranspose");
    const int32_t base = graphics.GetShaderConstantRegister(group.shader, "mWorldArrayTranspose");
    const uint32_t n = uint32_t(group.batchList.size());
    if (base >= 0)
        for (uint32_t j = 0; j < n; ++j)
        {
            const CrowdInstance& instance = *group.instances[group.batchList[j]];
            Matrix4 m = instance.world;
            MatrixTranspose(m);
            m(3, 0) = instance.blend;
            device->SetVertexShaderConstantF(uint32_t(base) + 4 * j, &m(0, 0), 4);
        }
    graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, model.vertexCount * n, 0, model.triangleCount * n);
    g_drawCounters[0] += model.triangleCount * n;
    g_drawCounters[1] += 1;
    ++lastDraws;
    lastInstancesDrawn += n;
}
