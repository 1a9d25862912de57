// Fragment compositions and their manager: the ".fr" reader, the 75
// programs a composition links, and the draw that picks one of them.

#include "shaders/zp_fragment_manager.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"

#include <algorithm>

namespace {

// Turns lists of fragment class ids into vertex programs and draws mesh parts with them. The
// manager reads the ids into a composition, and Build resolves them to the instances that the
// registrars hold. For a draw, Apply counts lights, PickProgram limits the counts to a case, and
// Program links that case on first use and keeps it. The instances are shared between
// compositions, so Owner is set again for each draw. A manager must exist before Build runs, since
// its constructor makes the instances.
constexpr int32_t FR_ID = 50;

std::vector<int32_t> ReadIds(ZP_PARSER& parser)
{
    std::vector<int32_t> ids;
    for (;;)
    {
        // Reading stops at the first TOKEN_END, so ids after it are not seen. Tokens other than
        // the id keyword are passed over, and repeated ids are kept.
        const int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        if (token == FR_ID)
            ids.push_back(parser.GetInt());
    }
    return ids;
}

void CountLights(GeometryNodeRecord* object, int32_t& dirLights, int32_t& pointLights)
{
    // Cleared before the early return, so a null record or an absent kernel counts as no lights.
    dirLights = 0;
    pointLights = 0;
    if (!object || !g_kernel)
        return;
    for (const ZPUID& id : object->lightsA)
        if (!id.IsNull() && g_kernel->IsObjectValid(id))
            if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
            {
                // Lights of another type, such as spots, are not counted. The totals are not
                // limited here; PickProgram does that.
                if (light->light.Type == D3DLIGHT_DIRECTIONAL)
                    ++dirLights;
                else if (light->light.Type == D3DLIGHT_POINT)
                    ++pointLights;
            }
}

} // namespace

// Numbers the cases with point lights running fastest: 4 weights, 2 directional and 4 point lights
// give 60 + 10 + 4 = 74, the last one. The arguments must be in range, or cases collide: 5 point
// lights alone would give 5, the index of one directional light.
int32_t FragmentProgramIndex(int32_t weights, int32_t dirLights, int32_t pointLights)
{
    return weights * 15 + dirLights * 5 + pointLights;
}

// Undoes FragmentProgramIndex. For 38: 38 / 15 = 2 weights, 38 / 5 = 7 and 7 % 3 = 1 directional
// light, 38 % 5 = 3 point lights.
void FragmentProgramCase(int32_t index, int32_t& weights, int32_t& dirLights, int32_t& pointLights)
{
    weights = index / 15;
    dirLights = (index / 5) % 3;
    pointLights = index % 5;
}

std::vector<int32_t> ReadFragmentIds(const char* text, size_t length, const char* fileName)
{
    ZP_PARSER parser(false);
    parser.AddKeyword(FR_ID, "id", "ID");
    // The parser takes an int length, so a longer text is cut at 0x7fffffff rather than wrapping
    // to a negative number.
    parser.SetText(text, int32_t(std::min<size_t>(length, 0x7fffffff)), CString(fileName ? fileName : ""));
    std::vector<int32_t> ids = ReadIds(parser);
    parser.SetText(nullptr, 0);
    return ids;
}

// ---------------------------------------------------------------------------
// Composition

ZPFragmentComposition::~ZPFragmentComposition() { ZPFragmentComposition::Release(); }

CDynamicArray<CString> ZPFragmentComposition::NamesFor(int32_t weights, int32_t dirLights, int32_t pointLights)
{
    ZPFragmentRequirements requirements;
    requirements.Weights = weights;
    requirements.DirLights = dirLights;
    requirements.PointLights = pointLights;
    // All fragments are configured before the first name is added. A transform listed first must
    // already know that a light fragment after it needs the normal, or it would add the variant
    // without one.
    for (ZPFragment* fragment : Fragments)
        fragment->Configure(requirements);
    CDynamicArray<CString> names;
    for (ZPFragment* fragment : Fragments)
        fragment->AddFragmentNames(names, requirements);
    return names;
}

void ZPFragmentComposition::Build()
{
    Fragments.RemoveAll();
    // Fragments follow the order of FragmentIds. An id without an instance is dropped, so
    // Fragments can be the shorter list, and an id listed twice adds its fragment twice.
    for (int32_t id : FragmentIds)
        for (ZPFragmentRegistrar* r = ZPFragmentRegistrar::First(); r; r = r->Next())
            if (r->Instance() && r->Instance()->GetId() == id)
            {
                r->Instance()->Owner = this;
                Fragments.Add(r->Instance());
                break;
            }
    // Programs linked from the former fragments no longer fit, so they go and are linked again
    // when asked for.
    ReleasePrograms();
}

ShaderProgram* ZPFragmentComposition::Program(int32_t index)
{
    if (index < 0 || index >= FRAGMENT_PROGRAMS)
        return nullptr;
    if (!m_asked[index])
    {
        // Set before linking, so a case that fails is remembered as null and not linked again at
        // every draw. Only ReleasePrograms lets it be tried anew.
        m_asked[index] = true;
        int32_t weights = 0, dirLights = 0, pointLights = 0;
        FragmentProgramCase(index, weights, dirLights, pointLights);
        CDynamicArray<CString> names = NamesFor(weights, dirLights, pointLights);
        Programs[index] = g_graphics && !names.IsEmpty() ? g_graphics->LinkVertexShader(names) : nullptr;
    }
    return Programs[index];
}

void ZPFragmentComposition::ReleasePrograms()
{
    for (int32_t i = 0; i < FRAGMENT_PROGRAMS; ++i)
    {
        // Each entry that is not null holds one reference from LinkVertexShader, given back here.
        if (Programs[i])
            Programs[i]->Release();
        Programs[i] = nullptr;
        m_asked[i] = false;
    }
}

int32_t ZPFragmentComposition::PickProgram(int32_t weights, int32_t dirLights, int32_t pointLights, bool oneBone)
{
    // With one weight and a single bone every vertex moves alike, so the part is drawn as rigid
    // and TransformFragment sends one matrix instead of a palette.
    if (weights == 1 && oneBone)
        weights = 0;
    // Counts past the limits use the largest case: 1 weight with several bones, 3 directional and
    // 6 point lights become 1, 2 and 4, which is index 15 + 10 + 4 = 29.
    weights = std::clamp(weights, 0, 4);
    return FragmentProgramIndex(weights, std::clamp(dirLights, 0, 2), std::clamp(pointLights, 0, 4));
}

void ZPFragmentComposition::Apply(ZPMeshPart* part, GeometryNodeRecord* object, bool withTechnique, bool countLights)
{
    // Stored even if the checks below end the draw. Both are borrowed pointers and are not cleared
    // afterwards.
    MeshPart = part;
    Object = object;
    if (!part || !object || !g_graphics || !g_graphics->GetDevice())
        return;
    uint32_t vertices = 0;
    uint32_t primitives = 0;
    IDirect3DVertexBuffer9* vertexBuffer = part->GetVertexBuffer(vertices);
    IDirect3DIndexBuffer9* indexBuffer = part->GetIndexBuffer(primitives);
    IDirect3DVertexDeclaration9* declaration = part->GetVertexDeclaration();
    if (!vertexBuffer || !indexBuffer || !declaration)
        return;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertexBuffer, 0, part->GetVertexStride());
    part->BindExtraStreams(device);
    device->SetIndices(indexBuffer);
    if (withTechnique && part->GetTextureSet())
        g_graphics->ApplyTextureSet(part->GetTextureSet());
    ZPFragmentRequirements requirements;
    requirements.Weights = int32_t(part->GetBonesPerVertex());
    if (countLights)
        CountLights(object, requirements.DirLights, requirements.PointLights);
    const int32_t index = PickProgram(requirements.Weights, requirements.DirLights, requirements.PointLights,
                                      part->GetBonePaletteSize() == 1);
    // Replaces the raw counts with those of the picked case, so the fragments see what the program
    // was linked for. TransformFragment works out the index again from them and must arrive at
    // this same program.
    FragmentProgramCase(index, requirements.Weights, requirements.DirLights, requirements.PointLights);
    ShaderProgram* program = Program(index);
    for (ZPFragment* fragment : Fragments)
    {
        // Another composition with the same fragment may have taken Owner since Build, and the
        // transform would then look up its palette register in the wrong program.
        fragment->Owner = this;
        fragment->SetConstants(requirements, part, object);
    }
    g_graphics->SetVertexShader(program);
    // The value BeginTechnique returns has to be handed to EndTechnique after the draw; -1 only
    // fills the variable when no technique is used.
    const int32_t technique = withTechnique ? g_graphics->BeginTechnique(nullptr, object->technique) : -1;
    g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, primitives);
    if (withTechnique)
        g_graphics->EndTechnique(nullptr, technique);
    // Unbinds the program so that later draws do not inherit it.
    g_graphics->SetVertexShader(nullptr);
}

void ZPFragmentComposition::Release()
{
    ReleasePrograms();
}

// ---------------------------------------------------------------------------
// Manager

ZP_FRAGMENT_MANAGER::ZP_FRAGMENT_MANAGER()
{
    // Comes before any load, because Build can only pick instances that exist.
    ZPFragmentRegistrar::CreateAll();
    m_holdsInstances = true;
    g_fragmentManager = this;
}

ZP_FRAGMENT_MANAGER::~ZP_FRAGMENT_MANAGER()
{
    Release();
    // The newest manager takes the global, so an older one that is destroyed later must not clear
    // it.
    if (g_fragmentManager == this)
        g_fragmentManager = nullptr;
}

ZPFragmentComposition* ZP_FRAGMENT_MANAGER::Get(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_compositions.size())
        return nullptr;
    return m_compositions[size_t(index)];
}

int32_t ZP_FRAGMENT_MANAGER::LoadFragment(const char* fileName, int32_t index)
{
    if (!fileName)
        return 0;
    // Only -1 searches by name, and a match is returned without reading the file again. Any other
    // index reads the file, which is how ReloadFragment forces a fresh copy.
    if (index == -1)
        for (size_t i = 0; i < m_compositions.size(); ++i)
            if (m_compositions[i]->Name == fileName)
                return int32_t(i);
    ZP_PARSER parser(true);
    parser.AddKeyword(FR_ID, "id", "ID");
    char* text = nullptr;
    // Nothing has been changed yet, so a failed reload keeps the old composition. The 0 returned
    // is also the index of the first composition.
    if (!parser.LoadFile(fileName, &text, true))
        return 0;
    std::vector<int32_t> ids = ReadIds(parser);
    // The parser lets go of the buffer before MemFree takes it away.
    parser.SetText(nullptr, 0);
    MemFree(text);
    auto* composition = new ZPFragmentComposition();
    for (int32_t id : ids)
        composition->FragmentIds.Add(id);
    composition->Build();
    composition->Name = fileName;
    // An index past the end appends and does not leave a gap: with 3 compositions, index 7 stores
    // the new one at 3 and returns 3.
    if (index < 0 || size_t(index) >= m_compositions.size())
    {
        m_compositions.push_back(composition);
        return int32_t(m_compositions.size() - 1);
    }
    // The index stays good for its users, but a pointer that Get returned earlier for this slot is
    // now dead.
    delete m_compositions[size_t(index)];
    m_compositions[size_t(index)] = composition;
    return index;
}

int32_t ZP_FRAGMENT_MANAGER::ReloadFragment(const char* fileName)
{
    for (size_t i = 0; i < m_compositions.size(); ++i)
        if (fileName && m_compositions[i]->Name == fileName)
            return LoadFragment(fileName, int32_t(i));
    return -1;
}

void ZP_FRAGMENT_MANAGER::Release()
{
    // Compositions go first, as their Fragments point at the instances that DestroyAll may delete.
    for (ZPFragmentComposition* composition : m_compositions)
        delete composition;
    m_compositions.clear();
    // Makes a second Release harmless to the count: after an explicit call, the destructor's own
    // call must not give up another manager's share of the instances.
    if (m_holdsInstances)
        ZPFragmentRegistrar::DestroyAll();
    m_holdsInstances = false;
}
