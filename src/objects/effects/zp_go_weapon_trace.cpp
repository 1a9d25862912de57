/*
 * Draws a ribbon behind moving skeleton bones, as quads between their past positions. Step does
 * the main work: it samples the bones, ages or fades the samples, and has BuildGeometry turn them
 * into the triangles that Render draws until the next step. Samples follow each other along the
 * ribbon, bones lie across it. The start command empties the trail, and after the end command it
 * shortens or fades, as fadeOnEvent decides. The skeleton comes from an editor pick or from a
 * block, whose saved uid ResolveLinks replaces.
 */
#include "objects/effects/zp_go_weapon_trace.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_effect_game.h"
#include "objects/model/zp_go_bones.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ZP_GO_REGISTER_TYPE(ZPGoWeaponTrace, "ZPGoWeaponTrace", WEAPON_TRACE_OBJECT_KIND);

namespace {

enum : int32_t
{
    kKeyTraceTexture = 106,
    kKeyTraceMaxDist = 135,
    kKeyTraceLifetime = 198,
    kKeyTraceTechnique = 211,
    kKeyTraceFadeTime = 241,
    kKeyTraceUidPoint = 385,
    kKeyTraceSegments = 386,
    kKeyTraceBoneId = 387,
    kKeyTraceBoneTrace = 388,
    kKeyTraceBoneTraceUid = 389,
    kKeyTraceFadeOnEvent = 390,
};

// Far more bones than any skeleton traces: a block listing more is broken.
constexpr size_t kMaxTracedBones = 256;

const char* const kTracePages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollweapontrace.rs"};

// Called anew in each step, since the skeleton can vanish between frames. The kind is tested
// before the object is looked up, and the dynamic cast gives null for an object that is no
// ZPBones.
ZPBones* TracedSkeleton(const ZPUID& id)
{
    if (id.IsNull() || id.kind != SKELETON_KIND || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    return dynamic_cast<ZPBones*>(ZPIGObject::FromUid(id));
}

// The translation of a bone's matrix; (0, 0, 0) for a bone the skeleton
// does not have.
Vector3 BonePoint(ZPBones& bones, int32_t bone)
{
    Matrix4 m;
    return bones.GetBoneMatrix(bone, m, false) ? m.GetRow(3) : Vector3();
}

// pose counts from 0 and must stay below the number of poses asked of BakePoses. A bone without a
// baked matrix gives (0, 0, 0).
Vector3 SampledPoint(ZPBones& bones, int32_t pose, int32_t bone)
{
    Matrix4 m;
    return bones.GetBakedBoneMatrix(pose, bone, m) ? m.GetRow(3) : Vector3();
}

// The callers only compare the result with zero, so no square root is needed.
float DistanceSq(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return Vec3Dot(d, d);
}

} // namespace

ZPGoWeaponTrace::ZPGoWeaponTrace(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = WEAPON_TRACE_OBJECT_KIND;
    SetSceneList(owner, 1);
}

ZPGoWeaponTrace::~ZPGoWeaponTrace()
{
    ClearTrail();
    // The object holds one reference to its texture, taken in SetTexture.
    if (texture)
        texture->Release();
}

const char* ZPGoWeaponTrace::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kTracePages);
}

// The frustum plays no part: without a game the trace counts as in view, and with one the answer
// depends on the battle being shown.
bool ZPGoWeaponTrace::IsInFrustum(const Frustum& /*frustum*/)
{
    EffectGame* game = GetEffectGame();
    return !game || game->IsBattleShown();
}

int32_t ZPGoWeaponTrace::ProcessCommand(int32_t command, int32_t /*a*/, int32_t /*b*/)
{
    if (command == WEAPON_TRACE_COMMAND_START)
    {
        // With the trail empty, the next Step begins a new pair of samples, and with decaying off
        // it uses the full lifetime again.
        ClearTrail();
        decaying = false;
        fading = false;
    }
    else if (command == WEAPON_TRACE_COMMAND_END)
    {
        // Both flags are set, and fadeOnEvent picks the one that shows. If true, sampling stops
        // and the alpha sinks over fadeTime; if false, the lifetime shrinks and the samples run
        // out while the alpha stays at 255.
        decaying = true;
        fading = true;
        fadeElapsed = 0.0f;
    }
    return 0;
}

void ZPGoWeaponTrace::SetTechnique(const char* techniqueName, bool /*recursive*/)
{
    technique = techniqueName ? techniqueName : "";
}

void ZPGoWeaponTrace::SetTexture(const char* newName)
{
    // The old reference is given back before a new one is taken. A null name then drops the
    // texture but keeps the stored name, while an empty name is stored and loads nothing.
    if (texture)
        texture->Release();
    texture = nullptr;
    if (!newName)
        return;
    textureName = newName;
    if (g_graphics && newName[0])
        texture = g_graphics->LoadTexture(newName, nullptr, false, false);
}

// Collects Trail1, Trail2 and so on up to the first missing number: with Trail1, Trail2 and Trail4
// the list gets two bones. Their order is the order across the ribbon. For a uid that is no live
// skeleton the bone list ends up empty and the skeleton stays as it was. Old samples are kept, so
// their point counts can differ from the new bone count.
void ZPGoWeaponTrace::BindBones(const ZPUID& id)
{
    bones.clear();
    ZPBones* traced = TracedSkeleton(id);
    if (traced)
    {
        skeleton = id;
        for (int32_t i = 1;; ++i)
        {
            char boneName[32];
            std::snprintf(boneName, sizeof boneName, "Trail%d", i);
            const int32_t bone = traced->FindBone(boneName);
            if (bone < 0)
                break;
            bones.push_back(bone);
        }
    }
    BuildGeometry();
}

void ZPGoWeaponTrace::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGoWeaponTrace::Step(float dt)
{
    if (pickPending && g_sceneGraph)
    {
        ZPUID selected;
        if (!g_sceneGraph->GetFirstSelected(selected))
            selected = ZPUID();
        // The pick stays open while the trace itself is selected. Any other outcome ends it, even
        // an empty selection, which leaves no bones bound.
        if (!(selected == uid))
        {
            pickPending = false;
            BindBones(selected);
            g_sceneGraph->NotifyObjectChanged(&uid, 0);
            g_sceneGraph->RefreshEditor();
        }
    }
    // Without its skeleton the step ends here: the clock stands still and the last geometry stays.
    ZPBones* traced = TracedSkeleton(skeleton);
    if (!traced)
        return;

    bool sample = true;
    if (decaying && fadeOnEvent)
        sample = false;
    else
    {
        // While decaying, the lifetime loses dt times decayRate: with a rate of 2 and a dt of
        // 0.05, 0.5 becomes 0.4. The max stops it at exactly 0, which the comparison below relies
        // on.
        currentLifetime = decaying ? std::max(0.0f, currentLifetime - dt * decayRate) : lifetime;
        if (currentLifetime == 0.0f)
            sample = false;
    }

    uint32_t n = 0;
    if (sample)
    {
        const size_t count = samples.size();
        if (count == 0)
        {
            // A trail starts with two samples, because the branch below measures from the second
            // newest. Setting lastAnimationTime to the present makes the interval to bake empty.
            n = 2;
            lastAnimationTime = traced->GetAnimationTime();
        }
        else if (count >= 2)
        {
            // The newest sample is moved to the bones in every frame, so the ribbon's end stays on
            // them between new samples. The distance is therefore measured from the sample before
            // it.
            TrailSample& newest = *samples[count - 1];
            const TrailSample& before = *samples[count - 2];
            float distance = 0.0f;
            for (size_t k = 0; k < bones.size(); ++k)
            {
                const Vector3 p = BonePoint(*traced, bones[k]);
                // After a new binding a sample can hold fewer points than there are bones, hence
                // the size test for each of the two samples.
                if (k < before.points.size())
                    distance += Vec3Length(p - before.points[k]);
                if (k < newest.points.size())
                    newest.points[k] = p;
            }
            // Without a positive distance to measure by, no samples are added.
            if (maxDistance > 0.0f && distance > maxDistance)
            {
                // The distance is a sum over the bones: three bones that moved 4, 5 and 6 make 15,
                // and with a maxDistance of 6 that is 2.5 steps, so n is 2. The limit is compared
                // as a float first, because converting a float too large for uint32_t is
                // undefined.
                const float steps = distance / maxDistance;
                n = steps >= float(WEAPON_TRACE_MAX_NEW_SAMPLES) ? WEAPON_TRACE_MAX_NEW_SAMPLES : uint32_t(steps);
            }
        }
    }
    if (n > 0)
    {
        const float t1 = traced->GetAnimationTime();
        // If baking fails, the new samples take the bones' present positions instead.
        const bool sampled = traced->BakePoses(lastAnimationTime, t1, int32_t(n));
        const float step = (lastAnimationTime - t1) / float(n);
        float stamp = clock;
        if (!samples.empty())
        {
            // Puts the newest sample on the same points the first new sample gets below. The quad
            // between the two has no area, and BuildGeometry leaves it out.
            TrailSample& newest = *samples.back();
            for (size_t k = 0; k < bones.size() && k < newest.points.size(); ++k)
                newest.points[k] = sampled ? SampledPoint(*traced, 0, bones[k]) : BonePoint(*traced, bones[k]);
        }
        for (uint32_t m = 0; m < n; ++m)
        {
            auto made = std::make_unique<TrailSample>();
            made->points.reserve(std::max<size_t>(10, bones.size()));
            for (int32_t bone : bones)
                made->points.push_back(sampled ? SampledPoint(*traced, int32_t(m), bone) : BonePoint(*traced, bone));
            made->time = stamp;
            stamp += step;
            samples.push_back(std::move(made));
        }
        // Moves on only when samples were added, so the next interval starts where this one ended
        // and also covers frames that added none.
        lastAnimationTime = t1;
    }

    // Advanced after the sampling, so the first sample made in this step is already dt old when
    // its age is tested.
    clock += dt;
    if (!fadeOnEvent)
    {
        // Only the expired samples at the front are removed; the count stops at the first one
        // still within the lifetime.
        size_t drop = 0;
        while (drop < samples.size() && clock - samples[drop]->time > currentLifetime)
            ++drop;
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(drop));
    }
    else if (fading)
    {
        fadeElapsed += dt;
        if (fadeElapsed > fadeTime)
        {
            // Held at fadeTime, which keeps CurrentAlpha at 0. fading stays set until the next
            // start command.
            fadeElapsed = fadeTime;
            ClearTrail();
        }
    }
    BuildGeometry();
}

void ZPGoWeaponTrace::EnsureVertexBuffer()
{
    if (samples.empty())
    {
        vertexCapacity = 0;
        m_hasBuffer = false;
        vertices.clear();
        vertices.shrink_to_fit();
        return;
    }
    // Counted in triangles and a little generous: 3 bones and 5 samples ask for 24 triangles, or
    // 72 vertices, while BuildGeometry fills at most 16. Its put writes without a bounds test and
    // depends on this room.
    const size_t needed = 2 * (samples.size() - 1) * bones.size();
    if (needed > vertexCapacity)
    {
        vertexCapacity = uint32_t(needed);
        // Old vertices need not survive the growth, because BuildGeometry writes them anew right
        // after.
        vertices.clear();
        vertices.resize(size_t(vertexCapacity) * 3);
        m_hasBuffer = vertexCapacity > 0;
    }
}

uint8_t ZPGoWeaponTrace::CurrentAlpha() const
{
    if (!(fadeOnEvent && fading))
        return 255;
    // Keeps a fadeTime of zero out of the division below.
    if (!(fadeTime > 0.0f))
        return 0;
    // With a fadeTime of 2 and 0.5 elapsed this is 0.75 * 255 = 191.25, which is cut to 191.
    const float a = (1.0f - fadeElapsed / fadeTime) * 255.0f;
    return a <= 0.0f ? uint8_t(0) : a >= 255.0f ? uint8_t(255) : uint8_t(a);
}

void ZPGoWeaponTrace::BuildGeometry()
{
    EnsureVertexBuffer();
    // triangleCount keeps its old value on this path, but Render draws nothing while m_hasBuffer
    // is false.
    if (!m_hasBuffer || samples.empty())
        return;
    const size_t s = samples.size();
    const size_t b = bones.size();
    // Starts as the full grid, 2 * 2 * 4 = 16 for 3 bones and 5 samples, and drops by one for each
    // triangle left out. At the end it must equal written / 3, or Render would draw stale vertices
    // or miss some.
    triangleCount = b < 2 || s < 2 ? 0u : uint32_t(2 * (b - 1) * (s - 1));
    if (triangleCount == 0)
        return;
    // White, with the alpha in the top byte. All vertices share it, so the ribbon fades as a
    // whole.
    const uint32_t colour = uint32_t(CurrentAlpha()) << 24 | 0x00FFFFFFu;
    size_t written = 0;
    auto put = [&](const Vector3& p, float u, float v) {
        vertices[written++] = TraceVertex{p.x, p.y, p.z, colour, u, v};
    };
    for (size_t i = 0; i + 1 < s; ++i)
    {
        const TrailSample& here = *samples[i];
        const TrailSample& next = *samples[i + 1];
        // Only points that both samples have can form quads. With b = 4 and points = 2, the full
        // count holds 6 triangles for this pair; the loop deals with 2, and the correction after
        // it takes off 2 * (4 - 2) = 4.
        const size_t points = std::min({here.points.size(), next.points.size(), b});
        // u grows by 1 / s per sample and stops short of 1: four samples give 0, 0.25, 0.5 and
        // 0.75.
        const float u0 = float(i) / float(s);
        const float u1 = float(i + 1) / float(s);
        for (size_t j = 0; j + 1 < points; ++j)
        {
            // The loop runs only when both samples have at least two points, so the divisor is at
            // least 1.
            const float v0 = float(j) / float(here.points.size() - 1);
            const float v1 = float(j + 1) / float(here.points.size() - 1);
            const Vector3& a = here.points[j];
            const Vector3& bb = here.points[j + 1];
            const Vector3& c = next.points[j];
            const Vector3& d = next.points[j + 1];
            // The quad is split along the diagonal from a to d. A triangle with two corners in one
            // place has no area and is left out, as happens where a bone stood still between two
            // samples.
            if (DistanceSq(a, bb) == 0.0f || DistanceSq(a, d) == 0.0f || DistanceSq(bb, d) == 0.0f)
                --triangleCount;
            else
            {
                put(a, u0, v0);
                put(bb, u0, v1);
                put(d, u1, v1);
            }
            if (DistanceSq(d, c) == 0.0f || DistanceSq(a, d) == 0.0f || DistanceSq(c, a) == 0.0f)
                --triangleCount;
            else
            {
                put(d, u1, v1);
                put(c, u1, v0);
                put(a, u0, v0);
            }
        }
        // Samples with fewer points than bones leave their missing quads out.
        if (points < b)
            triangleCount -= uint32_t(2 * (b - std::max<size_t>(points, 1)));
    }
}

void ZPGoWeaponTrace::Render()
{
    if (bones.empty() || !m_hasBuffer || triangleCount == 0 || !g_graphics)
        return;
    const uint32_t count = std::min<uint32_t>(triangleCount, uint32_t(vertices.size() / 3));
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetTexture(texture, 0);
    // The points come straight from the bone matrices, so the trace's own transform must not be
    // applied on top.
    g_graphics->SetObjectTransform(Matrix4());
    g_graphics->SetVertexDeclById(8);
    g_graphics->BeginTechnique(technique.GetText(), -1);
    g_graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, vertices.data(), sizeof(TraceVertex));
    g_graphics->EndTechnique(technique.GetText(), -1);
    // Draws the same triangles a second time, over the textured ones.
    if (wireframe)
    {
        g_graphics->SetTexture(nullptr, 0);
        g_graphics->BeginTechnique("wireframe", -1);
        g_graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, vertices.data(), sizeof(TraceVertex));
        g_graphics->EndTechnique("wireframe", -1);
    }
}

// ---------------------------------------------------------------------------
// Links, blocks

void ZPGoWeaponTrace::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    // The block stores only the object and serial of the skeleton's uid, so only these two are
    // compared.
    for (const GoLinkRecord& record : links)
        if (record.saved.object == skeleton.object && record.saved.serial == skeleton.serial)
            skeleton = record.object;
}

namespace {

ZPGoWeaponTrace& TraceOf(ZPIGObject& object)
{
    return static_cast<ZPGoWeaponTrace&>(object);
}

const ZPGoWeaponTrace& TraceOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoWeaponTrace&>(object);
}

// A keyword that is registered and read as nothing: its values are skipped as
// plain tokens.
GoField SkippedField(int32_t token, const char* word)
{
    // The null stands in the writer's place: these keywords are accepted in a block but have no
    // function to write them back.
    return GoCustomField(token, word, nullptr, [](ZPIGObject&, ZP_PARSER&) { return true; });
}

} // namespace

GoFieldTable ZPGoWeaponTrace::Fields()
{
    using W = ZPGoWeaponTrace;
    // Shared by all traces. The texture row reads through SetTexture, because storing the name
    // alone would not load the image.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&W::textureName>(kKeyTraceTexture, "texture")
            .Reads([](ZPIGObject& o, const GoValue& v) { TraceOf(o).SetTexture(v.text.GetText()); }),
        GoMemberField<&W::technique>(kKeyTraceTechnique, "tech")
            .Reads([](ZPIGObject& o, const GoValue& v) { TraceOf(o).SetTechnique(v.text.GetText(), false); })
            .Named("TECHNIQUE"),
        GoMemberField<&W::lifetime>(kKeyTraceLifetime, "lifetime"),
        GoMemberField<&W::maxDistance>(kKeyTraceMaxDist, "maxdist"),
        GoValueField(kKeyTraceBoneTraceUid, "bonetraceuid", GoFieldKind::IntPair)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                v.i[0] = int32_t(TraceOf(o).skeleton.serial);
                v.i[1] = int32_t(TraceOf(o).skeleton.object);
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // The pair is stored serial first. The kind is not in the block and is set here,
                // since TracedSkeleton turns away a uid of another kind.
                TraceOf(o).skeleton = ZPUID(SKELETON_KIND, uint32_t(v.i[1]), uint32_t(v.i[0]), 0xFFFFFFFFu);
            }),
        GoMemberField<&W::fadeOnEvent>(kKeyTraceFadeOnEvent, "fadeonevent"),
        GoMemberField<&W::fadeTime>(kKeyTraceFadeTime, "fadetime"),
        GoCustomField(
            kKeyTraceBoneId, "boneid",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (int32_t bone : TraceOf(o).bones)
                {
                    GoValue value;
                    value.i[0] = bone;
                    WriteGoLine(o, "boneid", GoFieldKind::Int, value, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                // Bones are appended in file order, which becomes their order across the ribbon.
                // The number is read before the limit is tested, so a surplus line is consumed and
                // dropped.
                const int32_t bone = parser.GetInt();
                if (TraceOf(o).bones.size() < kMaxTracedBones)
                    TraceOf(o).bones.push_back(bone);
                return true;
            }),
        SkippedField(kKeyTraceUidPoint, "uidpoint"),
        SkippedField(kKeyTraceSegments, "segments"),
        SkippedField(kKeyTraceBoneTrace, "bonetrace"),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoWeaponTrace::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoWeaponTrace::ReadTraceKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoWeaponTrace::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                     ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoWeaponTrace::ReadTraceKey);
    BuildGeometry();
    return true;
}

bool ZPGoWeaponTrace::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // True here means that nothing had to be written, not that the block was.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoWeaponTrace\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
