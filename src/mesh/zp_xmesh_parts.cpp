// Mesh-effect descriptions and the model meshes made from a model object
// under one: the vertex layout, the bone batches, drawing through the
// effect, the skeleton palette and the morph frames.

#include "mesh/zp_xmesh_manager.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3dx9/d3dx9_effect.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Token ids that AddDescriptionKeywords registers and the switch in ApplyMeshEffectText tests. The
// ids up to DESC_MESHTYPE start a line of the description; the last three are the words that may
// stand as the value of a meshtype line.
enum : int32_t
{
    DESC_NORMAL = 51,
    DESC_TANGENT = 52,
    DESC_VERTEX_COLOR = 53,
    DESC_VERTEX_UV = 54,
    DESC_TEXTURE = 55,
    DESC_BONESPERVERTEX = 56,
    DESC_FXSHADER = 57,
    DESC_MESHTYPE = 58,
    DESC_STATIC = 59,
    DESC_BONES = 60,
    DESC_MORPH = 61,
};

// The most entries an index of a description line may name.
constexpr int32_t kMaxDescriptionIndex = 64;

// Advanced by BindEffect on each bind of an effect that has an ANIMPARAM parameter, so it counts
// binds and not time: two such meshes drawn in one frame move it two steps.
float g_animationPhase = 0.0f;

void AddDescriptionKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(DESC_NORMAL, "normal", "NORMAL");
    parser.AddKeyword(DESC_TANGENT, "tangentandbinormal", "TANGENTANDBINORMAL");
    parser.AddKeyword(DESC_VERTEX_COLOR, "vertex_color", "VERTEXCOLOR");
    parser.AddKeyword(DESC_VERTEX_UV, "vertex_uv", "VERTEXUV");
    parser.AddKeyword(DESC_TEXTURE, "texture", "TEXTURE");
    parser.AddKeyword(DESC_BONESPERVERTEX, "bonespervertex", "BONESPERVERTEX");
    parser.AddKeyword(DESC_FXSHADER, "fxshader", "FXSHADER");
    parser.AddKeyword(DESC_MESHTYPE, "meshtype", "MESHTYPE");
    parser.AddKeyword(DESC_STATIC, "static", "STATIC");
    parser.AddKeyword(DESC_BONES, "bones", "BONES");
    parser.AddKeyword(DESC_MORPH, "morph", "MORPH");
}

// "index = name" into a name array grown to index + 1.
bool ReadIndexedName(ZP_PARSER& parser, std::vector<CString>& names, const char* fileName)
{
    // The index, the separator and the name are all read before the index is checked, so a refused
    // line is still consumed and the caller's loop goes on with the next keyword.
    const int32_t index = parser.GetInt();
    parser.GetToken();
    const CString name = parser.GetString();
    if (index < 0 || index >= kMaxDescriptionIndex)
    {
        LogError("error mesh effect description \"%s\", index %d out of range", fileName, index);
        return false;
    }
    // Grows but does not shrink, so lines may come in any order. Index 2 into an empty array gives
    // three entries, with 0 and 1 left as empty names; a second line for the same index replaces
    // the first.
    if (size_t(index) >= names.size())
        names.resize(size_t(index) + 1);
    names[size_t(index)] = name;
    return true;
}

// Copies the bytes as they lie, without transposing, so it relies on Matrix4::m having the size
// and element order of D3DMATRIX.
D3DMATRIX ToD3D(const Matrix4& m)
{
    D3DMATRIX out;
    std::memcpy(&out, m.m, sizeof out);
    return out;
}

// Gives back one reference for each non-null entry. The array is emptied afterwards so that a
// second call has nothing left to release.
void ReleaseTextures(std::vector<GENERAL_TEXTURE*>& textures)
{
    for (GENERAL_TEXTURE*& texture : textures)
        if (texture)
            texture->Release();
    textures.clear();
}

// One field of the stream 0 vertex: the first three members go into the D3D declaration, and size
// is its length in bytes, from which offsets and the stride are summed.
struct LayoutElement
{
    uint8_t type;
    uint8_t usage;
    uint8_t usageIndex;
    uint32_t size;
};

// The elements of stream 0 in order; empty when the description has no
// layout (more than four bones per vertex).
std::vector<LayoutElement> Layout(const MeshEffectDescription& description)
{
    // The order of the elements here is the order in which CreateDeviceObjects writes the vertex
    // bytes, so the two must change together. Three bones, a normal and one uv set give 12 + 12 +
    // 4 + 12 + 8 = 48 bytes.
    std::vector<LayoutElement> out;
    const int32_t bones = description.bonesPerVertex;
    if (bones < 0 || bones > 4)
        return out;
    out.push_back({D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12});
    // The float types are numbered in a row from FLOAT1, so two bones give FLOAT2 with 8 bytes and
    // four give FLOAT4 with 16. A single bone needs no weight and gets only the index element
    // below.
    if (bones >= 2)
        out.push_back({uint8_t(D3DDECLTYPE_FLOAT1 + (bones - 1)), D3DDECLUSAGE_BLENDWEIGHT, 0, uint32_t(4 * bones)});
    if (bones >= 1)
        out.push_back({D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0, 4});
    if (description.normal)
        out.push_back({D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12});
    for (size_t i = 0; i < description.colorNames.size(); ++i)
        out.push_back({D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, uint8_t(i), 4});
    for (size_t i = 0; i < description.uvNames.size(); ++i)
        out.push_back({D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, uint8_t(i), 8});
    return out;
}

// The loaded text with the loader's "#file" lines as "#line" lines that the
// effect compiler reads.
std::string EffectText(const char* text)
{
    std::string out;
    for (const char* line = text; *line;)
    {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        const std::string_view view(line, length);
        if (view.substr(0, 7) == "#file \"")
        {
            const size_t close = view.find('"', 7);
            // Seven characters is the length of the prefix with its opening quote. Without a
            // closing quote the name comes out empty; whatever follows the closing quote is
            // dropped.
            std::string name(view.substr(7, close == std::string_view::npos ? 0 : close - 7));
            // A backslash inside the quoted name could be read as an escape by the compiler, so
            // the path is given with forward slashes.
            std::replace(name.begin(), name.end(), '\\', '/');
            out += "#line 1 \"" + name + "\"";
        }
        else
            out.append(line, length);
        if (!end)
            break;
        out += '\n';
        line = end + 1;
    }
    return out;
}

// Writes at the cursor and moves it on, so successive calls pack fields without gaps. There is no
// bounds check: the caller must have sized the target for the sum of its writes.
void Put(uint8_t*& at, const void* data, size_t size)
{
    std::memcpy(at, data, size);
    at += size;
}

} // namespace

uint32_t ModelVertexStride(const MeshEffectDescription& description)
{
    // Sums the same element list that CreateDeviceObjects declares, so it agrees with the stride
    // of a mesh made under this description. The second stream of a morph mesh is not included.
    uint32_t stride = 0;
    for (const LayoutElement& element : Layout(description))
        stride += element.size;
    return stride;
}

float GetAnimationPhase()
{
    return g_animationPhase;
}

void SetAnimationPhase(float phase)
{
    g_animationPhase = phase;
}

// ---------------------------------------------------------------------------
// Descriptions

MeshEffectDescription::~MeshEffectDescription()
{
    // The description owns its effect. Its texture pointers are only lent by a mesh for the length
    // of a draw, so they are not released here.
    if (effect)
        effect->Release();
    effect = nullptr;
}

void ApplyMeshEffectText(MeshEffectDescription& description, const char* text, int32_t length, bool loadEffect)
{
    // Works on top of what the description already holds: a keyword that the text does not mention
    // leaves its field alone. Tokens that match no case are skipped one at a time until the text
    // ends.
    ZP_PARSER parser(true);
    AddDescriptionKeywords(parser);
    parser.SetText(text, length, description.fileName);
    // Points into description.fileName, so that string must not be reassigned while the loop runs.
    const char* fileName = description.fileName.GetText();
    for (;;)
    {
        const int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        switch (token)
        {
        case DESC_NORMAL:
            parser.GetToken();
            description.normal = parser.GetInt() != 0 ? 1 : 0;
            break;
        case DESC_TANGENT:
            parser.GetToken();
            description.tangentAndBinormal = parser.GetInt() != 0 ? 1 : 0;
            break;
        case DESC_VERTEX_COLOR: ReadIndexedName(parser, description.colorNames, fileName); break;
        case DESC_VERTEX_UV: ReadIndexedName(parser, description.uvNames, fileName); break;
        case DESC_TEXTURE:
            if (ReadIndexedName(parser, description.textureNames, fileName))
            {
                // A named texture is bound only once a mesh gives it.
                const size_t count = description.textureNames.size();
                // Kept as long as textureNames, because BindEffect walks this array and Render
                // fills it from the mesh by the same index.
                description.textures.resize(count, nullptr);
            }
            break;
        case DESC_BONESPERVERTEX:
            parser.GetToken();
            // Stored without a range check. Layout returns no elements for a value outside 0 to 4,
            // and MakeModelMeshes refuses such a description with a log line.
            description.bonesPerVertex = parser.GetInt();
            break;
        case DESC_FXSHADER:
        {
            parser.GetToken();
            const CString file = parser.GetString();
            // Set whether or not the effect is loaded, so the name stays available when loadEffect
            // is false or the load fails.
            description.effectFile = file;
            if (loadEffect)
                LoadEffectFile(description, file.GetText());
            break;
        }
        case DESC_MESHTYPE:
        {
            parser.GetToken();
            // The value is read as a token and not as a string because static, bones and morph are
            // registered keywords. Any other word leaves meshType as it was.
            const int32_t value = parser.GetToken();
            if (value == DESC_STATIC)
                description.meshType = 0;
            else if (value == DESC_BONES)
                description.meshType = 1;
            else if (value == DESC_MORPH)
                description.meshType = 2;
            break;
        }
        default: break;
        }
    }
    parser.SetText("", -1, CString());
}

bool ReadMeshEffectDescription(const char* fileName, MeshEffectDescription& description)
{
    // Set before anything can fail: the parser messages use the name, and LoadEffectDescription
    // compares it, so a later request for an unreadable file finds the existing default
    // description instead of reading again.
    description.fileName = fileName ? fileName : "";
    if (!fileName)
        return false;
    ZP_PARSER loader(true);
    char* text = nullptr;
    if (!loader.LoadFile(fileName, &text, false) || !text)
        return false;
    ApplyMeshEffectText(description, text, int32_t(std::strlen(text)));
    // The text buffer that LoadFile handed over belongs to this function and is freed only after
    // parsing is finished with it.
    MemFree(text);
    return true;
}

bool LoadEffectFile(MeshEffectDescription& description, const char* fileName)
{
    // The old effect goes before the new one is tried, so every failure below leaves effect null.
    // BindEffect then reports no passes and the meshes under this description are not drawn.
    if (description.effect)
        description.effect->Release();
    description.effect = nullptr;
    if (!fileName)
        return false;
    ZP_PARSER loader(false);
    char* text = nullptr;
    // A missing device counts as a failed load too. In that case the text may already have been
    // read, which is why the branch below frees it.
    if (!loader.LoadFile(fileName, &text, false) || !text || !g_graphics || !g_graphics->GetDevice())
    {
        if (text)
            MemFree(text);
        LogError("error load fx file \"%s\"", fileName);
        return false;
    }
    const std::string source = EffectText(text);
    MemFree(text);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length passed includes the terminating null of the string. The errors buffer can be
    // filled on success as well as on failure, so it is released after both.
    const HRESULT hr = D3DXCreateEffect(g_graphics->GetDevice(), source.c_str(), UINT(source.size() + 1), nullptr,
                                        nullptr, 0, nullptr, &effect, &errors);
    if (FAILED(hr) || !effect)
    {
        const char* message = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
        if (message && *message)
            LogError("error load fx file \"%s\", error: \"%s\"", fileName, message);
        else
            LogError("error load fx file \"%s\"", fileName);
        if (effect)
            effect->Release();
        effect = nullptr;
    }
    if (errors)
        errors->Release();
    description.effect = effect;
    return effect != nullptr;
}

// Looks parameters up by semantic, so an effect that lacks one is simply not given it. The world,
// view and projection matrices and the texture slots must be filled beforehand. After a non-zero
// result the caller has to call End on the effect, as Render does.
uint32_t BindEffect(MeshEffectDescription& description)
{
    ID3DXEffect* effect = description.effect;
    if (!effect)
        return 0;
    for (size_t i = 0; i < description.textures.size(); ++i)
    {
        char semantic[16];
        // Slot i goes to the parameter with the semantic TEXi, so the index in a texture line of
        // the description chooses the sampler texture: index 2 is bound to TEX2. An empty slot
        // binds null.
        std::snprintf(semantic, sizeof semantic, "TEX%d", int(i));
        if (D3DXHANDLE parameter = effect->GetParameterBySemantic(nullptr, semantic))
        {
            GENERAL_TEXTURE* texture = description.textures[i];
            effect->SetTexture(parameter, texture ? texture->GetD3DTexture() : nullptr);
        }
    }
    if (D3DXHANDLE parameter = effect->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION"))
    {
        // The product runs world, then view, then projection, the order for row vectors. Swapping
        // the factors would apply the projection before the camera.
        const D3DMATRIX m =
            ToD3D(MatrixMultiply(MatrixMultiply(description.world, description.view), description.projection));
        effect->SetMatrix(parameter, &m);
    }
    if (D3DXHANDLE parameter = effect->GetParameterBySemantic(nullptr, "VIEWPROJ"))
    {
        const D3DMATRIX m = ToD3D(MatrixMultiply(description.view, description.projection));
        effect->SetMatrix(parameter, &m);
    }
    if (D3DXHANDLE parameter = effect->GetParameterBySemantic(nullptr, "ANIMPARAM"))
    {
        // A step of 0.005 takes the phase from 0 to 1 in about 200 binds, after which it falls
        // back to 0. The value goes into the x component alone.
        g_animationPhase += 0.005f;
        if (g_animationPhase > 1.0f)
            g_animationPhase = 0.0f;
        const D3DXVECTOR4 value = {g_animationPhase, 0.0f, 0.0f, 0.0f};
        effect->SetVector(parameter, &value);
    }
    UINT passes = 0;
    // The parameters are set before Begin, so the passes see them without a CommitChanges call.
    if (FAILED(effect->Begin(&passes, 0)))
        return 0;
    return passes;
}

void SetBoneMatrices(MeshEffectDescription& description, const Matrix4* matrices, uint32_t count)
{
    if (!description.effect || !matrices || count == 0)
        return;
    D3DXHANDLE parameter = description.effect->GetParameterBySemantic(nullptr, "BONESMATRIX");
    if (!parameter)
        return;
    // Each matrix is transposed in a copy and SetMatrixTransposeArray transposes it again, so the
    // two cancel and the effect receives the matrices as the palette holds them. Dropping only one
    // of the two would hand the shader transposed bones.
    std::vector<D3DMATRIX> copies(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Matrix4 m = matrices[i];
        MatrixTranspose(m);
        copies[i] = ToD3D(m);
    }
    description.effect->SetMatrixTransposeArray(parameter, copies.data(), count);
}

MeshEffectDescription* ModelLibrary::ResolveDescription(const ZPUID& id)
{
    // The registry gives back an untyped address, so the kind is compared before the cast; an id
    // of another kind must not be read as a description. IsValid turns away ids whose record is
    // gone.
    return g_objectRegistry && id.kind == EFFECT_DESCRIPTION_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<MeshEffectDescription*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

ZPUID ModelLibrary::LoadEffectDescription(const char* fileName)
{
    if (!fileName)
        return ZPUID();
    // Descriptions are shared by exact file name, including case and slashes. Each load adds a
    // reference, so each needs its own ReleaseEffectDescription.
    for (auto& description : m_descriptions)
        if (std::strcmp(description->fileName.GetText(), fileName) == 0)
        {
            ++description->references;
            return description->id.uid;
        }
    auto description = std::make_unique<MeshEffectDescription>();
    // A file that cannot be read still gives a description with the defaults.
    ReadMeshEffectDescription(fileName, *description);
    m_descriptions.push_back(std::move(description));
    return m_descriptions.back()->id.uid;
}

void ModelLibrary::ReleaseEffectDescription(const ZPUID& id)
{
    // The last reference erases the record even if meshes were made under it. They hold only its
    // id, which then resolves to null, and their Render returns without drawing.
    MeshEffectDescription* description = ResolveDescription(id);
    if (!description || --description->references > 0)
        return;
    for (auto it = m_descriptions.begin(); it != m_descriptions.end(); ++it)
        if (it->get() == description)
        {
            m_descriptions.erase(it);
            return;
        }
}

// ---------------------------------------------------------------------------
// Model meshes

XMeshPart::~XMeshPart()
{
    // In a destructor this call runs the XMeshPart version even for a derived mesh, so a derived
    // class must release its own buffers in its own destructor. The textures are released here
    // only: ReleaseDeviceObjects leaves them with the mesh through a device loss.
    ReleaseDeviceObjects();
    ReleaseTextures(textures);
}

void XMeshPart::ReleaseDeviceObjects()
{
    declaration.Release();
    if (g_graphics)
    {
        if (vertexBuffer)
            g_graphics->ReleaseVertexBuffer(vertexBuffer);
        if (indexBuffer)
            g_graphics->ReleaseIndexBuffer(indexBuffer);
    }
    // Cleared in every case. HasDeviceObjects then keeps Render from drawing, and
    // Process_DeviceRestored takes a null vertexBuffer as the sign that the buffers must be made
    // again.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void XMeshPart::UpdateBounds(const Matrix4& world, const ModelSkeletonRecord*)
{
    // Starts again from the local box on each call, so the transforms of successive frames do not
    // pile up.
    worldBounds = localBounds;
    worldBounds.SetTransform(world);
}

namespace {
// Triangles and draws of model meshes since the counters were last read.
uint32_t g_modelTriangles = 0;
uint32_t g_modelDraws = 0;
} // namespace

void GetModelMeshDrawCounts(uint32_t& triangles, uint32_t& draws, bool reset)
{
    triangles = g_modelTriangles;
    draws = g_modelDraws;
    if (reset)
        g_modelTriangles = g_modelDraws = 0;
}

// Resolves the description, updates bounds and palette, lends the description this mesh's matrices
// and textures, binds the streams and then draws once per effect pass. It returns without drawing
// or touching the bounds when the description is gone or a device object is missing.
void XMeshPart::Render(const Matrix4& world, const ModelSkeletonRecord* skeleton)
{
    MeshEffectDescription* desc = ModelLibrary::ResolveDescription(description);
    if (!desc || !HasDeviceObjects() || !g_graphics || !g_graphics->GetDevice())
        return;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    // Must come before BeforeBind: for a skinned mesh this call also computes the palette that
    // BeforeBind sends to the effect.
    UpdateBounds(world, skeleton);
    if (IsStatic())
        g_graphics->SetVertexShader(nullptr);
    desc->world = world;
    BeforeBind(*desc);
    desc->view = g_graphics->GetViewMatrix();
    desc->projection = g_graphics->GetProjectionMatrix();
    // The description is shared by several meshes, so its slots are refilled for each draw. A slot
    // for which this mesh has no texture is set to null and does not keep another mesh's texture.
    for (size_t i = 0; i < desc->textures.size(); ++i)
        desc->textures[i] = i < textures.size() ? textures[i] : nullptr;
    declaration.Apply();
    if (IsStatic())
        g_graphics->BeginTechnique("wireframe", -1);
    device->SetStreamSource(0, vertexBuffer, 0, stride);
    SetExtraStreams();
    device->SetIndices(indexBuffer);
    const uint32_t passes = BindEffect(*desc);
    if (passes)
    {
        for (uint32_t pass = 0; pass < passes; ++pass)
        {
            desc->effect->BeginPass(pass);
            g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
            desc->effect->EndPass();
            // Counted per pass and not per mesh: 100 triangles under a two-pass effect add 200
            // triangles and 2 draws.
            g_modelTriangles += triangleCount;
            ++g_modelDraws;
        }
        desc->effect->End();
    }
    // Stands outside the test on passes so that it matches BeginTechnique even when the effect
    // could not begin.
    if (IsStatic())
        g_graphics->EndTechnique("wireframe", -1);
    // The description's texture slots hold only what this draw lent them.
    for (GENERAL_TEXTURE*& texture : desc->textures)
        texture = nullptr;
}

// Resets every slot, so it has to come before the SetBone calls; SetBone ignores a slot at or past
// the count set here.
void XMeshPartSkinned::SetBoneCount(uint32_t n)
{
    boneNames.assign(n, CString());
    inverseBind.assign(n, Matrix4());
    palette.assign(n, Matrix4());
}

void XMeshPartSkinned::SetBone(uint32_t slot, const char* boneName, const Matrix4& inverse)
{
    if (slot >= boneNames.size())
        return;
    boneNames[slot] = boneName ? boneName : "";
    inverseBind[slot] = inverse;
}

void XMeshPartSkinned::UpdateBounds(const Matrix4& world, const ModelSkeletonRecord* skeleton)
{
    XMeshPart::UpdateBounds(world, skeleton);
    // The raw skeleton pointer is used only while the id in the same record is still valid,
    // because the record belongs to the caller and may outlive its skeleton.
    const bool live = skeleton && skeleton->skeleton && g_objectRegistry && g_objectRegistry->IsValid(skeleton->id);
    for (size_t i = 0; i < palette.size(); ++i)
    {
        Matrix4 bone;
        if (!live)
        {
            // With no live skeleton every slot is the identity, which leaves the vertices where
            // the model has them.
            palette[i].SetIdentity();
            continue;
        }
        const int32_t index = skeleton->skeleton->FindBone(boneNames[i].GetText());
        // A bone that the skeleton does not have counts as the identity, so its slot ends up
        // holding the inverse bind matrix alone.
        if (index < 0 || !skeleton->skeleton->GetBoneMatrix(index, bone))
            bone.SetIdentity();
        // The inverse bind matrix comes first: it takes a vertex from model space into the bone's
        // space, and the bone's current matrix then places it. When the bone stands in its bind
        // pose the two cancel and the vertex stays put.
        palette[i] = MatrixMultiply(inverseBind[i], bone);
    }
}

void XMeshPartSkinned::BeforeBind(MeshEffectDescription& description)
{
    SetBoneMatrices(description, palette.data(), uint32_t(palette.size()));
}

XMeshPartMorph::~XMeshPartMorph()
{
    // Needed here because the base destructor can only reach the base version, which knows nothing
    // of morphBuffer.
    XMeshPartMorph::ReleaseDeviceObjects();
}

void XMeshPartMorph::ReleaseDeviceObjects()
{
    XMeshPart::ReleaseDeviceObjects();
    if (morphBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(morphBuffer);
    morphBuffer = nullptr;
}

void XMeshPartMorph::SetMorphStream(IDirect3DVertexBuffer9* buffer, uint32_t newStride)
{
    // The mesh takes over the buffer passed in and releases the one it held, unless both are the
    // same. Null is accepted: HasDeviceObjects is then false and the mesh is not drawn.
    if (morphBuffer && morphBuffer != buffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(morphBuffer);
    morphBuffer = buffer;
    morphStride = newStride;
}

void XMeshPartMorph::SetMorphTarget(uint32_t target, const ZPUID& frameSet)
{
    if (target > 1)
        return;
    MorphTarget& t = targets[target];
    if (!(t.frameSet == frameSet))
        changed = 1;
    t.frameSet = frameSet;
    t.frameA = 0;
    t.frameB = 1;
    t.weight = 0.0f;
}

void XMeshPartMorph::SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight)
{
    if (target > 1)
        return;
    MorphTarget& t = targets[target];
    // Only a change of frames calls for new vertex data. A new weight alone leaves the flag as it
    // is, since UpdateMorphFrames copies whole frames and does not read the weight.
    if (t.frameA != frameA || t.frameB != frameB)
        changed = 1;
    t.frameA = frameA;
    t.frameB = frameB;
    t.weight = weight;
}

void XMeshPartMorph::SetMorphValue(uint32_t target, float value)
{
    if (target <= 1)
        targets[target].value = value;
}

void XMeshPartMorph::SetExtraStreams()
{
    // Stream 1 carries the second pose, which the declaration exposes as position and normal with
    // usage index 1. Render has already checked the graphics object and the device before it calls
    // this.
    g_graphics->GetDevice()->SetStreamSource(1, morphBuffer, 0, morphStride);
}

XMeshPart* ModelLibrary::ResolveMesh(const ZPUID& id)
{
    // What was registered is the XMeshPart address taken in the base constructor, so the cast goes
    // back to that type and suits every derived mesh.
    return g_objectRegistry && id.kind == MODEL_MESH_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<XMeshPart*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

// Creates the declaration and fills and creates the buffers of a mesh whose
// batch (source vertices, indices, palette bones) is set; with report the
// missing colour and uv sets are logged.
void ModelLibrary::CreateDeviceObjects(XMeshPart* mesh, const XMeshModel& model,
                                       const MeshEffectDescription& description, bool report)
{
    const std::vector<LayoutElement> layout = Layout(description);
    std::vector<D3DVERTEXELEMENT9> elements;
    uint32_t offset = 0;
    for (const LayoutElement& element : layout)
    {
        // Remembered so that UpdateMorphFrames can overwrite normals in place. With two bones the
        // normal follows 12 bytes of position, 8 of weights and 4 of indices, so the offset is 24.
        if (element.usage == D3DDECLUSAGE_NORMAL)
            mesh->normalOffset = int32_t(offset);
        elements.push_back({0, WORD(offset), element.type, D3DDECLMETHOD_DEFAULT, element.usage, element.usageIndex});
        offset += element.size;
    }
    const bool morph = description.meshType == 2;
    // A position takes 12 bytes and a normal another 12, matching the offsets 0 and 12 declared
    // for stream 1 below.
    const uint32_t morphStride = description.normal ? 24 : 12;
    if (morph)
    {
        elements.push_back({1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1});
        if (description.normal)
            elements.push_back({1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1});
    }
    elements.push_back(D3DDECL_END());
    mesh->declaration.Create(elements.data());
    mesh->stride = offset;
    const uint32_t bones = uint32_t(description.bonesPerVertex);
    // Weight i of a vertex: the model's stream, else 1 for the first and 0
    // for the others; bone byte i: the model's stream, else 0.
    const uint32_t weightCount = bones >= 2 ? bones : 0;
    const auto weightOf = [&](uint32_t i, uint32_t v) {
        return i < model.weights.size() ? model.weights[i][v] : (i == 0 ? 1.0f : 0.0f);
    };
    const auto boneOf = [&](uint32_t i, uint32_t v) {
        return i < model.boneIndices.size() ? model.boneIndices[i][v] : uint8_t(0);
    };
    const char* modelFile = model.fileName.GetText();
    const char* modelName = model.name.GetText();
    const char* descFile = description.fileName.GetText();
    const std::vector<uint32_t>& vertices = mesh->sourceVertices;
    const std::vector<uint32_t>& indices = mesh->batchIndices;
    // The palette slot of each model bone in this mesh, -1 when absent.
    std::vector<int32_t> boneMap(256, -1);
    // Inverts the palette: paletteBones gives the model bone of a slot, boneMap the slot of a
    // model bone. A palette of {7, 3} sets boneMap[7] to 0 and boneMap[3] to 1.
    for (uint32_t slot = 0; slot < mesh->paletteBones.size(); ++slot)
        boneMap[mesh->paletteBones[slot] & 255] = int32_t(slot);
    std::vector<const std::vector<uint32_t>*> colours;
    for (const CString& name : description.colorNames)
    {
        const std::vector<uint32_t>* found = nullptr;
        for (const auto& set : model.colorSets)
            if (std::strcmp(set.first.GetText(), name.GetText()) == 0)
            {
                found = &set.second;
                break;
            }
        if (!found)
        {
            if (report)
                LogError("error MakeMesh, not found color \"%s\" in model \"%s : %s\" for material \"%s\"",
                     name.GetText(), modelFile, modelName, descFile);
            // A colour set that the model lacks is replaced by its first one, or by null when it
            // has none, which the vertex loop turns into opaque white. An entry is added either
            // way, so entry i stays with usage index i of the layout.
            found = model.colorSets.empty() ? nullptr : &model.colorSets.front().second;
        }
        colours.push_back(found);
    }
    std::vector<const std::vector<float>*> uvs;
    for (const CString& name : description.uvNames)
    {
        const std::vector<float>* found = nullptr;
        for (const auto& set : model.uvSets)
            if (std::strcmp(set.first.GetText(), name.GetText()) == 0)
            {
                found = &set.second;
                break;
            }
        if (!found)
        {
            if (report)
                LogError("error MakeMesh, not found uv set \"%s\" in model \"%s : %s\" for material \"%s\"",
                     name.GetText(), modelFile, modelName, descFile);
            // The same fallback as for colours: the first uv set of the model, or null, which
            // gives 0, 0 for each vertex.
            found = model.uvSets.empty() ? nullptr : &model.uvSets.front().second;
        }
        uvs.push_back(found);
    }

    // The vertex bytes, written to the buffer in one go.
    std::vector<uint8_t> bytes(size_t(mesh->vertexCount) * mesh->stride);
    // Each turn of the loop must write exactly stride bytes in the order of Layout. One field too
    // many would shift the vertices that follow and run past the end of the array.
    uint8_t* at = bytes.data();
    const Vector3 zero;
    for (uint32_t v : vertices)
    {
        const Vector3& position = v < model.positions.size() ? model.positions[v] : zero;
        Put(at, &position.x, 12);
        for (uint32_t i = 0; i < weightCount; ++i)
        {
            const float weight = weightOf(i, v);
            Put(at, &weight, 4);
        }
        if (bones)
        {
            // The index element has four bytes whatever the bone count, so four are written even
            // for one bone.
            uint8_t slots[4];
            for (uint32_t i = 0; i < 4; ++i)
            {
                const uint8_t bone = boneOf(i, v);
                // Turns a model bone into its slot in this batch's palette, since the shader sees
                // only that palette. A number past the model's bones becomes slot 0, and a bone
                // that this batch does not hold becomes 255.
                slots[i] = bone >= model.bonesnum ? 0
                           : (bone < boneMap.size() && boneMap[bone] >= 0) ? uint8_t(boneMap[bone])
                                                                           : uint8_t(255);
            }
            Put(at, slots, 4);
        }
        if (description.normal)
        {
            const Vector3& normal = v < model.normals.size() ? model.normals[v] : zero;
            Put(at, &normal.x, 12);
        }
        for (const auto* set : colours)
        {
            const uint32_t colour = set ? (*set)[v] : 0xFFFFFFFFu;
            Put(at, &colour, 4);
        }
        for (const auto* set : uvs)
        {
            const float uv[2] = {set ? (*set)[2 * size_t(v)] : 0.0f, set ? (*set)[2 * size_t(v) + 1] : 0.0f};
            Put(at, uv, 8);
        }
    }
    if (g_graphics && g_graphics->GetDevice() && !bytes.empty())
    {
        void* data = nullptr;
        if (SUCCEEDED(g_graphics->CreateVertexBuffer(uint32_t(bytes.size()), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                     mesh->vertexBuffer, "zp_xmesh_manager", 0)) &&
            mesh->vertexBuffer && SUCCEEDED(mesh->vertexBuffer->Lock(0, 0, &data, 0)))
        {
            std::memcpy(data, bytes.data(), bytes.size());
            mesh->vertexBuffer->Unlock();
        }
        // With 65534 vertices the highest index is 65533 and 16 bits are enough; from 65535
        // vertices on the indices take 32 bits. The indices are batch vertex numbers, so the
        // vertex count bounds them.
        mesh->index32 = mesh->vertexCount >= 65535;
        const uint32_t indexSize = mesh->index32 ? 4 : 2;
        if (SUCCEEDED(g_graphics->CreateIndexBuffer(uint32_t(indices.size()) * indexSize, D3DUSAGE_WRITEONLY,
                                                    mesh->index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                    mesh->indexBuffer, "zp_xmesh_manager", 0)) &&
            mesh->indexBuffer && SUCCEEDED(mesh->indexBuffer->Lock(0, 0, &data, 0)))
        {
            uint8_t* out = static_cast<uint8_t*>(data);
            for (uint32_t index : indices)
            {
                if (mesh->index32)
                    std::memcpy(out, &index, 4);
                else
                {
                    const uint16_t small = uint16_t(index);
                    std::memcpy(out, &small, 2);
                }
                out += indexSize;
            }
            mesh->indexBuffer->Unlock();
        }
        if (morph)
        {
            IDirect3DVertexBuffer9* buffer = nullptr;
            if (SUCCEEDED(g_graphics->CreateVertexBuffer(mesh->vertexCount * morphStride, D3DUSAGE_WRITEONLY, 0,
                                                         D3DPOOL_DEFAULT, buffer, "zp_xmesh_manager", 0)) &&
                buffer && SUCCEEDED(buffer->Lock(0, 0, &data, 0)))
            {
                uint8_t* out = static_cast<uint8_t*>(data);
                // The second stream starts with the model's own pose, the same as stream 0, so
                // both ends of the morph agree until UpdateMorphFrames writes real frames.
                for (uint32_t v : vertices)
                {
                    Put(out, &(v < model.positions.size() ? model.positions[v] : zero).x, 12);
                    if (description.normal)
                        Put(out, &(v < model.normals.size() ? model.normals[v] : zero).x, 12);
                }
                buffer->Unlock();
            }
            // Called even when creation failed, with a null buffer, so that the mesh does not keep
            // an earlier morph buffer.
            mesh->SetMorphStream(buffer, morphStride);
        }
    }
    else
        mesh->index32 = mesh->vertexCount >= 65535;
}

ZPUID ModelLibrary::MakeMesh(const XMeshModel& model, const MeshEffectDescription& description,
                             const std::vector<uint32_t>& vertices, const std::vector<uint32_t>& indices,
                             const std::vector<uint32_t>& palette)
{
    std::unique_ptr<XMeshPart> mesh;
    switch (description.meshType)
    {
    case 0: mesh = std::make_unique<XMeshPartStatic>(); break;
    case 1: mesh = std::make_unique<XMeshPartSkinned>(); break;
    case 2: mesh = std::make_unique<XMeshPartMorph>(); break;
    default: return ZPUID();
    }
    // The batch and the vertex count must be in the mesh before CreateDeviceObjects, which reads
    // them from there. The same copies serve again when the device is restored.
    mesh->sourceVertices = vertices;
    mesh->batchIndices = indices;
    mesh->paletteBones = palette;
    mesh->uniqueName = model.uniqueName;
    mesh->model = model.id.uid;
    mesh->description = description.id.uid;
    mesh->vertexCount = uint32_t(vertices.size());
    mesh->triangleCount = uint32_t(indices.size() / 3);
    if (description.meshType == 1)
    {
        mesh->SetBoneCount(uint32_t(palette.size()));
        for (uint32_t slot = 0; slot < palette.size(); ++slot)
        {
            const uint32_t bone = palette[slot];
            mesh->SetBone(slot, bone < model.boneNames.size() ? model.boneNames[bone].GetText() : "",
                          bone < model.inverseBoneMatrices.size() ? model.inverseBoneMatrices[bone] : Matrix4());
        }
    }
    // The box is that of the whole model and not of this batch, so all the meshes split from one
    // model share the same bounds.
    mesh->localBounds.SetMinMax(model.minimum, model.maximum);
    mesh->worldBounds = mesh->localBounds;

    CreateDeviceObjects(mesh.get(), model, description, true);
    const char* modelFile = model.fileName.GetText();
    const char* modelName = model.name.GetText();
    const char* descFile = description.fileName.GetText();
    // Adds one entry per texture name of the description, even for a failure, so that mesh texture
    // i matches description slot i. An entry that is absent or does not load is replaced by the
    // texture named "checker"; without graphics the entry is null.
    for (const CString& name : description.textureNames)
    {
        const ModelTexture* entry = nullptr;
        for (const ModelTexture& texture : model.textures)
            if (std::strcmp(texture.name.GetText(), name.GetText()) == 0)
            {
                entry = &texture;
                break;
            }
        GENERAL_TEXTURE* texture = nullptr;
        if (!entry)
            LogError("error MeshMake, texture \"%s\" not found in model \"%s : %s \" for matrieal \"%s\"",
                     name.GetText(), modelFile, modelName, descFile);
        if (g_graphics)
        {
            if (entry)
                texture = g_graphics->LoadTexture(entry->path.GetText(), nullptr, false, false);
            if (!texture)
                texture = g_graphics->LoadTexture("checker", nullptr, false, false);
        }
        mesh->textures.push_back(texture);
    }
    // Taken before the move, after which the local pointer is empty.
    const ZPUID id = mesh->id.uid;
    m_meshes.push_back(std::move(mesh));
    return id;
}

bool ModelLibrary::MakeModelMeshes(const ZPUID& modelId, const ZPUID& descriptionId, std::vector<ZPUID>& out)
{
    XMeshModel* model = ResolveModel(modelId);
    MeshEffectDescription* description = ResolveDescription(descriptionId);
    if (!model || !description)
        return false;
    bool shared = false;
    // One model under one description may have been split into several meshes, so the whole list
    // is searched. Every match gains a reference and is returned, and the caller has to release
    // each of them.
    for (auto& mesh : m_meshes)
        if (mesh->model == modelId && mesh->description == descriptionId)
        {
            ++mesh->references;
            out.push_back(mesh->id.uid);
            shared = true;
        }
    if (shared)
        return true;
    if (description->bonesPerVertex < 0 || description->bonesPerVertex > 4)
    {
        LogError("error MakeMesh, %d bones per vertex in \"%s\" have no vertex layout", description->bonesPerVertex,
                 description->fileName.GetText());
        return false;
    }
    const uint32_t perVertex = uint32_t(description->bonesPerVertex);
    // A description may ask for more bones than the model carries. With four asked for and two in
    // the model, only the first two streams add bones to the palette.
    const uint32_t used = std::min(perVertex, model->bonespervertex);
    // Bone i of a corner: the model's stream, else no bone.
    const auto boneOf = [&](uint32_t i, uint32_t corner) {
        return i < model->boneIndices.size() ? model->boneIndices[i][corner] : uint8_t(255);
    };
    // The map covers the vertices the triangles reach, which their bytes back.
    uint32_t reached = 0;
    for (const auto& triangle : model->triangles)
        for (uint32_t corner : triangle)
            if (corner < model->vertexnum)
                reached = std::max(reached, corner + 1);
    std::vector<int32_t> vertexMap(reached, -1);
    std::vector<int32_t> boneMap(256, -1);
    std::vector<uint32_t> indices, palette, vertices;
    // Turns the collected batch into a mesh and empties the maps and lists for the next one.
    // Numbering starts again at 0, so a vertex used on both sides of a split is stored in both
    // meshes.
    const auto build = [&]() {
        const ZPUID id = MakeMesh(*model, *description, vertices, indices, palette);
        if (!id.IsNull())
            out.push_back(id);
        std::fill(vertexMap.begin(), vertexMap.end(), -1);
        std::fill(boneMap.begin(), boneMap.end(), -1);
        indices.clear();
        palette.clear();
        vertices.clear();
    };
    for (const auto& triangle : model->triangles)
    {
        // A corner outside the model has no vertex to take.
        if (triangle[0] >= model->vertexnum || triangle[1] >= model->vertexnum || triangle[2] >= model->vertexnum)
            continue;
        // Counts the new bones before adding the triangle, so that a triangle goes whole into one
        // batch. A bone new to several corners counts each time: with 18 slots taken, one new bone
        // on all three corners makes 18 + 3 = 21 and starts a new batch. The count may run high
        // but not low, so the limit of 20 holds.
        uint32_t fresh = 0;
        for (uint32_t corner : triangle)
            for (uint32_t i = 0; i < used; ++i)
            {
                const uint8_t bone = boneOf(i, corner);
                if (bone != 255 && boneMap[bone] < 0)
                    ++fresh;
            }
        if (palette.size() + fresh > MODEL_MESH_MAX_BONES && !indices.empty())
            build();
        for (uint32_t corner : triangle)
        {
            for (uint32_t i = 0; i < used; ++i)
            {
                const uint8_t bone = boneOf(i, corner);
                if (bone != 255 && boneMap[bone] < 0)
                {
                    // Slots are given out in order of first use, and the palette size before the
                    // push is the new slot number.
                    boneMap[bone] = int32_t(palette.size());
                    palette.push_back(bone);
                }
            }
            if (vertexMap[corner] < 0)
            {
                // Vertices are also numbered by first use. The triangles (5, 9, 2) and (2, 9, 7)
                // give the vertex list 5, 9, 2, 7 and the indices 0, 1, 2, 2, 1, 3.
                vertexMap[corner] = int32_t(vertices.size());
                vertices.push_back(corner);
            }
            indices.push_back(uint32_t(vertexMap[corner]));
        }
    }
    // The loop closes a batch only when the next triangle does not fit, so the last one is still
    // open here. A model without usable triangles makes no mesh, and the result is still true.
    if (!indices.empty())
        build();
    return true;
}

bool ModelLibrary::AttachVertexFrames(const ZPUID& meshId, uint32_t target, const ZPUID& framesId)
{
    XMeshPart* mesh = ResolveMesh(meshId);
    VertexFrameFile* frames = ResolveFrames(framesId);
    if (!mesh || !frames || mesh->GetKind() != 2)
        return false;
    // Frame sets are matched to the mesh by the unique name it took from its model, so all the
    // parts of a split model find the same set. The mesh keeps the id of the set and not a
    // pointer, so releasing the file later only makes that id stop resolving.
    for (auto& set : frames->sets)
        if (std::strcmp(set->uniqueName.GetText(), mesh->uniqueName.GetText()) == 0)
        {
            mesh->SetMorphTarget(target, set->id.uid);
            return true;
        }
    return false;
}

bool ModelLibrary::UpdateMorphFrames(const ZPUID& meshId)
{
    XMeshPart* part = ResolveMesh(meshId);
    if (!part || part->GetKind() != 2)
        return false;
    // Kind 2 is returned by XMeshPartMorph alone, which is what makes this cast valid.
    auto* mesh = static_cast<XMeshPartMorph*>(part);
    MeshEffectDescription* description = ResolveDescription(mesh->description);
    VertexFrameSet* set = ResolveFrameSet(mesh->targets[0].frameSet);
    // False here can also mean that nothing has changed since the last write, so it is not
    // necessarily an error.
    if (!mesh->changed || !description || !set)
        return false;
    if (set->frames == 0 || set->positions.empty() || !mesh->vertexBuffer || !mesh->morphBuffer)
    {
        // With no frames or no buffers there is nothing to write, so the request is dropped. After
        // a device loss it does not stay lost, because Process_DeviceRestored sets the flag again.
        // The test for zero frames also guards the divisions below.
        mesh->changed = 0;
        return true;
    }
    // A frame past the last one goes round to the first.
    const uint32_t frameA = mesh->targets[0].frameA % set->frames;
    // In a set of 10 frames, frame 9 followed by frame 10 becomes 9 and 0, so a loop blends from
    // the last frame back to the first.
    const uint32_t frameB = mesh->targets[0].frameB % set->frames;
    const bool normals = description->normal && !set->normals.empty() && mesh->normalOffset >= 0;
    void* data = nullptr;
    if (SUCCEEDED(mesh->vertexBuffer->Lock(0, 0, &data, 0)))
    {
        uint8_t* base = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < mesh->sourceVertices.size(); ++i)
        {
            // The frames are stored by model vertex and the buffer by batch vertex, so
            // sourceVertices translates between them. A vertex that the frame set does not cover
            // keeps its previous bytes.
            const uint32_t v = mesh->sourceVertices[i];
            if (v >= set->vertexnum)
                continue;
            uint8_t* vertex = base + size_t(i) * mesh->stride;
            // The position is the first element of the layout, hence offset 0. Only the position
            // and the normal are overwritten; colours and uvs in the same vertex stay as they were
            // filled.
            std::memcpy(vertex, &set->positions[frameA][v].x, 12);
            if (normals)
                std::memcpy(vertex + mesh->normalOffset, &set->normals[frameA][v].x, 12);
        }
        mesh->vertexBuffer->Unlock();
    }
    if (SUCCEEDED(mesh->morphBuffer->Lock(0, 0, &data, 0)))
    {
        uint8_t* base = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < mesh->sourceVertices.size(); ++i)
        {
            const uint32_t v = mesh->sourceVertices[i];
            if (v >= set->vertexnum)
                continue;
            // The same walk for frame B, but with the stride of stream 1, where the normal lies
            // straight after the position.
            uint8_t* vertex = base + size_t(i) * mesh->morphStride;
            std::memcpy(vertex, &set->positions[frameB][v].x, 12);
            if (normals && mesh->morphStride >= 24)
                std::memcpy(vertex + 12, &set->normals[frameB][v].x, 12);
        }
        mesh->morphBuffer->Unlock();
    }
    mesh->changed = 0;
    return true;
}

bool ModelLibrary::RenderModelMesh(const ZPUID& meshId, const Matrix4& world, const ModelSkeletonRecord* skeleton)
{
    XMeshPart* mesh = ResolveMesh(meshId);
    if (!mesh)
        return false;
    // The result says only that the id resolved. Render may still have drawn nothing, for instance
    // while the device objects are released.
    mesh->Render(world, skeleton);
    return true;
}

bool ModelLibrary::SetModelMeshFrames(const ZPUID& meshId, uint32_t target, uint32_t frameA, uint32_t frameB,
                                      float weight)
{
    XMeshPart* mesh = ResolveMesh(meshId);
    if (!mesh)
        return false;
    // For a mesh that is not a morph mesh this reaches the empty base method, so the call changes
    // nothing and still returns true.
    mesh->SetMorphFrames(target, frameA, frameB, weight);
    return true;
}

void ModelLibrary::ReleaseModelMeshPart(const ZPUID& meshId)
{
    XMeshPart* mesh = ResolveMesh(meshId);
    // Parts are counted one by one, so the parts of a split model are each released by their own
    // id. Erasing the entry destroys the mesh with its buffers and textures.
    if (!mesh || --mesh->references > 0)
        return;
    for (auto it = m_meshes.begin(); it != m_meshes.end(); ++it)
        if (it->get() == mesh)
        {
            m_meshes.erase(it);
            return;
        }
}

void ModelLibrary::ReleaseDeviceObjects()
{
    // The buffers are created in D3DPOOL_DEFAULT, and Direct3D 9 cannot reset a device while such
    // resources are still held.
    for (auto& mesh : m_meshes)
        mesh->ReleaseDeviceObjects();
}

void ModelLibrary::Process_DeviceRestored()
{
    for (auto& mesh : m_meshes)
    {
        const XMeshModel* model = ResolveModel(mesh->model);
        const MeshEffectDescription* description = ResolveDescription(mesh->description);
        // A mesh that still has its vertex buffer is left alone, since creating again would
        // overwrite the pointer without releasing it. One whose model or description is gone stays
        // without buffers and is not drawn.
        if (!model || !description || mesh->vertexBuffer)
            continue;
        CreateDeviceObjects(mesh.get(), *model, *description, false);
        // The new buffers hold the model's base pose, so the flag is raised to make the next
        // UpdateMorphFrames write the current frames again.
        if (mesh->GetKind() == 2)
            static_cast<XMeshPartMorph*>(mesh.get())->changed = 1;
    }
}

ModelLibrary::~ModelLibrary()
{
    // The meshes go first, ahead of the descriptions and models whose ids they hold. The graphics
    // object must still exist at this point, because a mesh gives its buffers back through it and
    // otherwise only drops the pointers.
    m_meshes.clear();
    m_descriptions.clear();
    m_frames.clear();
    m_files.clear();
}
