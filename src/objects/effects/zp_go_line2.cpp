/*
 * Builds a coloured strip along every path of a trajectory generator and keeps it in a vertex
 * buffer. Process sets where the paths start and Advance moves the play time on, rebuilding when
 * the geometry is dirty or has to be renewed each frame. Rebuild samples the generator at evenly
 * spaced times, takes width and colour from the tracks and writes six vertices for each active
 * segment. When a block is read, the fields and tracks come first, then the resampling, then the
 * rebuild that depends on them. Tokens that the field table does not claim go to the line base.
 */
#include "objects/effects/zp_go_line2.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoLine2, "ZPGoLine2");

namespace {

enum : int32_t
{
    kKeyTexture = 106,
    kKeyTechnique = 211,
    kKeyRotatePerSecond = 200,
    kKeyTilesPerLength = 201,
    kKeySegmentsPerSecond = 202,
    kKeyLengthInSeconds = 203,
    kKeyAutoDirection = 204,
    kKeyRotateDirection = 205,
    kKeyBlendRender = 206,
    kKeyBaseRender = 207,
    kKeyDistort = 208,
    kKeyDistortMe = 209,
    kKeyLoop = 110,
    kKeyDistortionTexture = 199,
    kKeyMatrixCount = 210,
};

constexpr uint32_t kNotSavedFlag = 1u << 22;
// Segments of all trajectories together are cut to this many: a block with a
// huge duration or segment rate still rebuilds in a few megabytes.
constexpr uint32_t kMaxSegments = 50000;

const char* const kLine2Pages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollline2.rs",
                                   "system\\tools\\scrolltraj.rs", "system\\tools\\scrolltrajpf.rs",
                                   "system\\tools\\scrolltrajspiral.rs"};

// LinkShaders walks each list up to its null entry, so that entry has to stay last. The two lists
// differ only in their final fragment.
const char* const kNormalFragments[] = {"fsh_line2_transform_standart", "fsh_line2_uv_scrolllife",
                                        "fsh_line2_color_scrolllife", "fsh_line2_final", nullptr};
const char* const kDistortFragments[] = {"fsh_line2_transform_standart", "fsh_line2_uv_scrolllife",
                                         "fsh_line2_color_scrolllife", "fsh_line2_final_dist", nullptr};

// The elements cover 56 bytes: position 12, weight 4, indices 4, colour 4 and two sets of 16.
// LineVertex must keep the same order and offsets, because Rebuild copies it into the buffer as
// raw bytes.
const D3DVERTEXELEMENT9 kLineElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 40, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Low 8 bits of value x 255, truncated.
uint32_t Channel(float value)
{
    // Values wrap instead of being clamped: 0.5 gives 127 and 1.0 gives 255, but 1.1 gives 280,
    // whose low 8 bits are 24.
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, which fails both comparisons. Converting such a value or
    // one outside the range to an integer would be undefined.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return uint32_t(int32_t(scaled)) & 0xFFu;
}

} // namespace

ZPGoLine2::ZPGoLine2(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = LINE2_OBJECT_KIND;
    // Rebuild looks up all six tracks by these names and does not test for a missing one, so they
    // have to exist before the first build.
    tracks.Add("Width");
    tracks.Add("Radius");
    tracks.Add("r");
    tracks.Add("g");
    tracks.Add("b");
    tracks.Add("a");
    ResampleTracks();
    if (g_graphics && g_graphics->GetDevice())
        declaration.Create(kLineElements);
    // The qualified name is needed because the constructor's parameter is also called owner and
    // hides the member.
    ZPLineBase::owner = this;
    SetSceneList(owner, 1);
    // During construction a virtual call reaches this class's version, even when the object is
    // going to be a derived one. A derived class that wants other fragments has to link them in
    // its own constructor.
    CreateShaders();
}

ZPGoLine2::~ZPGoLine2()
{
    if (distortionTexture)
        distortionTexture->Release();
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    if (texture)
        texture->Release();
    ReleaseShaders();
}

void ZPGoLine2::ReleaseShaders()
{
    // Each pointer is cleared after its release, so LinkShaders and the destructor can both come
    // here without releasing a program twice.
    for (ShaderProgram** program : {&normalVertexShader, &distortVertexShader, &distortPixelShader})
    {
        if (*program)
            (*program)->Release();
        *program = nullptr;
    }
}

void ZPGoLine2::LinkShaders(const char* const* normalFragments, const char* const* distortFragments)
{
    // The old programs go before the graphics check; without graphics all three pointers are left
    // null.
    ReleaseShaders();
    if (!g_graphics)
        return;
    CDynamicArray<CString> normal, distorting;
    for (const char* const* name = normalFragments; *name; ++name)
        normal.Add(CString(*name));
    for (const char* const* name = distortFragments; *name; ++name)
        distorting.Add(CString(*name));
    normalVertexShader = g_graphics->LinkVertexShader(normal);
    distortVertexShader = g_graphics->LinkVertexShader(distorting);
    distortPixelShader = g_graphics->LoadPixelShader("system\\shaders\\SpellLine2DistPS.fx", "");
}

void ZPGoLine2::CreateShaders()
{
    LinkShaders(kNormalFragments, kDistortFragments);
}

void* ZPGoLine2::GetInterface(const char* interfaceName)
{
    // The cast yields the address of the ZPLineBase part, which can differ from that of the whole
    // object. A caller has to turn the void pointer back into a ZPLineBase pointer and nothing
    // else.
    if (interfaceName && std::strcmp(interfaceName, "ZPLineBase") == 0)
        return static_cast<ZPLineBase*>(this);
    return nullptr;
}

const char* ZPGoLine2::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kLine2Pages);
}

void ZPGoLine2::SetTechnique(const char* name, bool /*recursive*/)
{
    techniqueName = name ? name : "";
}

void ZPGoLine2::SetTrajectoryType(int32_t kind)
{
    ZPLineBase::SetTrajectoryType(kind);
    // The flag stays set through the rebuild below, so the next step that gets as far as the dirty
    // test builds once more, with rerollRadius false.
    dirty = true;
    Rebuild(true);
}

// ---------------------------------------------------------------------------
// Playback and update

void ZPGoLine2::Process()
{
    // A rebuild always starts the paths at the object itself.
    fromObject = uid;
    Advance();
}

void ZPGoLine2::Advance()
{
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // The age also grows while paused; only the play time and the rebuilds wait.
    age += step;
    if (paused)
        return;
    UpdatePickTarget();
    playTime += step;
    // A line that does not loop leaves here on every step after its end, so its geometry is no
    // longer rebuilt, even when dirty.
    if (playTime > generator->GetDuration())
    {
        if (!loop)
            return;
        // A run starts before 0 by the line's length in seconds: with a length of 0.5 and a
        // duration of 2, the play time goes from -0.5 to 2 and the run takes 2.5 seconds.
        playTime = -lengthInSeconds;
    }
    if (rebuildEveryFrame || dirty)
    {
        dirty = false;
        Rebuild(false);
    }
}

void ZPGoLine2::Play()
{
    // A line that is already playing is left alone. A paused one starts its run again from the
    // beginning, not from where it was paused.
    if (!paused)
        return;
    paused = false;
    playTime = -lengthInSeconds;
    age = 0.0f;
}

void ZPGoLine2::Pause()
{
    paused = true;
}

// Leaves the line rebuilt, wound back and paused, so it needs Play to run again.
void ZPGoLine2::Stop()
{
    age = 0.0f;
    Rebuild(true);
    age = 0.0f;
    playTime = -lengthInSeconds;
    paused = true;
}

int32_t ZPGoLine2::ProcessCommand(int32_t command, int32_t value, int32_t /*extra*/)
{
    // The 32-bit value word carries no pointer here: only the rebuild
    // needs no value.
    if (command == LINE_COMMAND_REBUILD)
        OnParamsChanged();
    (void)value;
    return 0;
}

int32_t ZPGoLine2::ProcessCommandValue(int32_t command, const void* value)
{
    // The value for either end must point to as many bytes as the position member holds, and null
    // keeps the old position. The ends are only stored here: vertices already built do not change
    // until a rebuild, so both can be set before one rebuild command.
    switch (command)
    {
    case LINE_COMMAND_FROM:
        if (value)
            std::memcpy(&fromPosition, value, sizeof fromPosition);
        break;
    case LINE_COMMAND_TO:
        if (value)
            std::memcpy(&toPosition, value, sizeof toPosition);
        break;
    case LINE_COMMAND_REBUILD: OnParamsChanged(); break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Geometry

void ZPGoLine2::Rebuild(bool rerollRadius)
{
    // Has to come first, because the duration and count read next decide how many vertices are
    // made.
    ApplyParams(rerollRadius);
    const float duration = generator->GetDuration();
    const float segments = duration * segmentsPerSecond;
    const uint32_t count = generator->GetCount();
    // The limit is shared out: 4 trajectories may have 12500 segments each, and a count of 0 is
    // taken as 1 to avoid dividing by it. A duration of 2 at 30 segments per second gives 60. The
    // limit is applied while the number is still a float, so a huge product is never converted to
    // an integer.
    const float most = float(kMaxSegments / (count ? count : 1));
    segmentsPerTrajectory = segments >= 1.0f ? uint32_t(std::fmin(segments, most)) : 0;
    uint32_t triangles = count * segmentsPerTrajectory * 2;
    if (triangles == 0)
        return;
    // Sized for every segment being active; the unused end is cut off after the loop.
    vertices.assign(size_t(triangles) * 3, LineVertex{});
    const SplineTrack* width = GetTrack(uint32_t(FindTrack("Width")));
    // Each channel shifts the earlier ones up by 8 bits, so this order puts alpha in the top byte,
    // as D3DCOLOR expects.
    const SplineTrack* channels[4] = {GetTrack(uint32_t(FindTrack("a"))), GetTrack(uint32_t(FindTrack("r"))),
                                      GetTrack(uint32_t(FindTrack("g"))), GetTrack(uint32_t(FindTrack("b")))};
    // The largest first matrix index, since a vertex names two neighbouring matrices. With 10
    // matrices k is 8: a progress of 0.3 gives 2.4, so indices 2 and 3 with a weight of 0.4, and a
    // progress of 1 gives indices 8 and 9.
    const uint32_t k = uint32_t(matrixCount - 2);
    Vector3 offset, edgeA, edgeB;
    size_t written = 0;
    auto colourAt = [&](float progress) {
        uint32_t colour = 0;
        for (const SplineTrack* channel : channels)
            colour = (colour << 8) | Channel(KeyTrack::Evaluate(channel, progress));
        return colour;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        // Drawn once per trajectory and repeated in all its vertices: r1 lies between -2 and -0.3
        // and r2 between -0.3 and 0.3, for random numbers from 0 to 32767.
        const float r1 = -(float(crt_rand()) * 1.7f / 32767.0f + 0.3f);
        const float r2 = 0.3f - float(crt_rand()) * 0.6f / 32767.0f;
        bool first = true;
        for (uint32_t j = 0; j < segmentsPerTrajectory; ++j)
        {
            const float n = float(segmentsPerTrajectory);
            const float t0 = float(j) / n * duration, t1 = float(j + 1) / n * duration;
            const float angle = float(j) / n * rotatePerSecond * duration;
            // A segment needs both ends active. One that is left out takes its two triangles off
            // the count, which keeps the count in step with the vertices written.
            if (!generator->IsActive(i, t0) || !generator->IsActive(i, t1))
            {
                triangles -= 2;
                continue;
            }
            const float p0 = generator->GetProgress(i, t0), p1 = generator->GetProgress(i, t1);
            const float x0 = p0 * float(k), x1 = p1 * float(k);
            const uint8_t m0 = uint8_t(int32_t(x0)), m1 = uint8_t(int32_t(x1));
            const float w0 = x0 - float(m0), w1 = x1 - float(m1);
            // The width is taken at the segment's start and used for its far edge as well.
            const float halfWidth = KeyTrack::Evaluate(width, p0);
            const uint32_t c0 = colourAt(p0), c1 = colourAt(p1);
            Vector3 a0, a1;
            generator->GetPoint(a0, i, t0);
            generator->GetPoint(a1, i, t1);
            if (rotateDirection)
            {
                // The angle is in radians: trajectories stand 2 apart, and the turn grows with the
                // path time. For trajectory 1 at 0.5 seconds and a rate of 3, the yaw is 2 + 1.5 =
                // 3.5. The offset stays level, with no y part.
                const float yaw = 2.0f * float(i) + angle;
                offset = Vector3(std::cos(yaw), 0.0f, -std::sin(yaw)) * halfWidth;
            }
            // Comes second, so with both switches on this offset replaces the rotated one. A path
            // running along x gets an offset along y.
            if (autoDirection)
            {
                const Vector3 e = Vec3Normalized(a1 - a0);
                offset = Vector3(-e.y, e.x, e.z) * halfWidth;
            }
            if (first)
            {
                edgeA = a0 - offset;
                edgeB = a0 + offset;
                first = false;
            }
            const Vector3 nextA = a1 - offset, nextB = a1 + offset;
            auto put = [&](const Vector3& p, float progress, float side, float time, uint32_t colour, uint8_t m,
                           float w) {
                LineVertex& v = vertices[written++];
                v.position[0] = p.x;
                v.position[1] = p.y;
                v.position[2] = p.z;
                v.weight = w;
                v.indices[0] = m;
                v.indices[1] = uint8_t(m + 1);
                v.colour = colour;
                v.uv0[0] = progress;
                v.uv0[1] = side;
                v.uv0[2] = time;
                v.uv0[3] = float(i);
                v.uv1[0] = r1;
                v.uv1[1] = 0.0f;
                v.uv1[2] = r2;
                v.uv1[3] = 1.0f;
            };
            // Two triangles share the diagonal from edgeA to nextB. The side value is 0 along edge
            // A and 1 along edge B.
            put(edgeA, p0, 0.0f, t0, c0, m0, w0);
            put(edgeB, p0, 1.0f, t0, c0, m0, w0);
            put(nextB, p1, 1.0f, t1, c1, m1, w1);
            put(nextB, p1, 1.0f, t1, c1, m1, w1);
            put(nextA, p1, 0.0f, t1, c1, m1, w1);
            put(edgeA, p0, 0.0f, t0, c0, m0, w0);
            // The next segment starts from this far edge instead of computing its own, so
            // neighbouring segments meet without a crack where width or direction changes.
            edgeA = nextA;
            edgeB = nextB;
        }
    }
    // Three vertices belong to each counted triangle: 2 trajectories of 60 segments start at 240,
    // and 10 inactive segments leave 220 triangles and 660 vertices, of which 218 triangles are
    // drawn.
    writtenTriangles = triangles;
    vertices.resize(written);
    // The last two triangles written are not drawn.
    triangleCount = triangles >= 2 ? triangles - 2 : 0;
    // The vertices and counts are complete by now; without graphics only the buffer is left out.
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(vertexBuffer);
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(LineVertex));
    // The size is 0 when every segment was inactive, and no buffer is made then. Direct3D 9
    // restores managed buffers itself after a device reset, so that needs no rebuild.
    if (bytes == 0 ||
        FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer,
                                              "zp_go_line2", __LINE__)) ||
        !vertexBuffer)
        return;
    void* data = nullptr;
    if (SUCCEEDED(vertexBuffer->Lock(0, bytes, &data, 0)) && data)
    {
        std::memcpy(data, vertices.data(), bytes);
        vertexBuffer->Unlock();
    }
}

// ---------------------------------------------------------------------------
// Block

namespace {

ZPGoLine2& Line2Of(ZPIGObject& object)
{
    // The cast is not checked at run time, so the field table may only be used with a ZPGoLine2 or
    // a class derived from it.
    return static_cast<ZPGoLine2&>(object);
}

} // namespace

GoFieldTable ZPGoLine2::Fields()
{
    using L = ZPGoLine2;
    // Both texture rows read through their setters, because storing the name alone would not load
    // the texture.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&L::textureName>(kKeyTexture, "texture")
            .Reads([](ZPIGObject& o, const GoValue& v) { Line2Of(o).SetTexture(v.text.GetText()); }),
        GoMemberField<&L::distortionTextureName>(kKeyDistortionTexture, "disttexture")
            .Reads([](ZPIGObject& o, const GoValue& v) { Line2Of(o).SetDistortionTexture(v.text.GetText()); }),
        GoMemberField<&L::techniqueName>(kKeyTechnique, "tech").Named("TECHNIQUE"),
        GoMemberField<&L::rotatePerSecond>(kKeyRotatePerSecond, "rotatepersec"),
        GoMemberField<&L::tilesPerLength>(kKeyTilesPerLength, "tileperlen"),
        GoMemberField<&L::segmentsPerSecond>(kKeySegmentsPerSecond, "segmentpersec"),
        GoMemberField<&L::lengthInSeconds>(kKeyLengthInSeconds, "lenpersec"),
        GoMemberField<&L::autoDirection>(kKeyAutoDirection, "autodir"),
        GoMemberField<&L::rotateDirection>(kKeyRotateDirection, "rotatedir"),
        GoMemberField<&L::blendRender>(kKeyBlendRender, "blendrender"),
        GoMemberField<&L::baseRender>(kKeyBaseRender, "baserender"),
        GoMemberField<&L::distort>(kKeyDistort, "distort"),
        GoMemberField<&L::distortMe>(kKeyDistortMe, "distortme"),
        GoMemberField<&L::loop>(kKeyLoop, "loop"),
        GoCustomField(kKeyMatrixCount, "nummatrix",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          GoValue value;
                          value.i[0] = Line2Of(o).matrixCount;
                          WriteGoLine(o, "nummatrix", GoFieldKind::Int, value, buffer, length);
                      },
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          // The indices are bytes and the wing keeps one joint per matrix.
                          int32_t& matrixCount = Line2Of(o).matrixCount;
                          const int32_t count = parser.GetInt();
                          // Rebuild subtracts 2 from this number and gives each vertex a pair of
                          // matrices, so fewer than 2 cannot work. A 1 in the script becomes 2 and
                          // an 80 becomes 50, each with a warning.
                          matrixCount = count < 2 ? 2 : (count > 50 ? 50 : count);
                          if (matrixCount != count)
                              parser.Warning("nummatrix %d: taken as %d", count, matrixCount);
                          return true;
                      }),
        // The trajectory lines of the line base, read by its own reader.
        GoCustomField(0, nullptr,
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          Line2Of(o).ZPLineBase::Save(o, buffer, length);
                      },
                      nullptr),
        GoTrackListField<&L::tracks>(PS_SPLINE_TRACK),
    };
    return rows;
}

void ZPGoLine2::RegisterKeywords(ZP_PARSER& parser)
{
    static const struct
    {
        int32_t id;
        const char* word;
        const char* tokenName;
    } kSharedKeywords[] = {
        {54, "dwflags", "DWORDFLAGS"}, {58, "coords", "COORDINATES"},  {56, "uid", "UID"},
        {55, "attr", "GOATTRIBUTE"},   {64, "boneslink", "BONESLINK"}, {60, "child", "CHILD"},
    };
    for (const auto& keyword : kSharedKeywords)
        parser.AddKeyword(keyword.id, keyword.word, keyword.tokenName);
    RegisterGoFields(Fields(), parser);
}

bool ZPGoLine2::ReadKeyword(int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), *this, token, parser) || ZPLineBase::ReadKeyword(token, parser);
}

bool ZPGoLine2::ReadLine2Key(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // The hook is a static function that is handed the object, so it passes the token on to that
    // object's own reader.
    return static_cast<ZPGoLine2&>(object).ReadKeyword(token, parser);
}

bool ZPGoLine2::LoadBlock(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                          ZPSceneReader* reader, const char* sourceFile, KeyHook hook)
{
    // Checked before the parser is touched, so on failure nothing of the block has been read.
    if (!geometry)
    {
        LogError("ERROR: %s, %d", sourceFile, __LINE__);
        LogError("ERROR: %s, %d", sourceFile, __LINE__);
        LogError("no geometry service");
        return false;
    }
    ReadBlock(newUid, parser, links, reader, false, hook);
    // Has to follow ReadBlock, as the keys to resample come from the block.
    ResampleTracks();
    return true;
}

bool ZPGoLine2::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    if (!LoadBlock(newUid, parser, links, reader, "zp_go_line2", &ZPGoLine2::ReadLine2Key))
        return false;
    // LoadBlock only fills the fields and tracks; the strip still shows the earlier values until
    // this call.
    Rebuild(true);
    return true;
}

void ZPGoLine2::WriteBody(char*& buffer, uint32_t& length)
{
    WriteGoFields(Fields(), *this, buffer, length, nullptr);
}

bool ZPGoLine2::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object with this flag writes nothing and still reports success.
    if (dwflags & kNotSavedFlag)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoLine2\"", buffer, length);
    WriteBody(buffer, length);
    WriteAttributeLines(buffer, length);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoLine2::SetTexture(const char* name)
{
    // The old texture is released before the new one is loaded, and a null or empty name simply
    // leaves none. The name is stored even when nothing is loaded, so a block written later still
    // carries it.
    if (texture)
        texture->Release();
    texture = nullptr;
    textureName = name ? name : "";
    if (g_graphics && name && name[0])
        texture = g_graphics->LoadTexture(name, nullptr, false, false);
}

void ZPGoLine2::SetDistortionTexture(const char* name)
{
    // Follows the same order as SetTexture: release, clear, store the name, then load if there is
    // one.
    if (distortionTexture)
        distortionTexture->Release();
    distortionTexture = nullptr;
    distortionTextureName = name ? name : "";
    if (g_graphics && name && name[0])
        distortionTexture = g_graphics->LoadTexture(name, nullptr, false, false);
}
