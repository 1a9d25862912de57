/*
 * Animates and draws one rectangle of two triangles and ties it to the scene script and the editor
 * panel. Process passes the kernel's time step to Step, which advances the cycle, evaluates the
 * tracks and rebuilds the six vertices; Render draws those vertices through DrawMatrix. Play, Stop
 * and SetLocalTime leave the vertices alone, so a change of size or colour shows only after a
 * Step. The table from Fields serves script reading, script writing, copying and the panel
 * controls bound to fields.
 */
#include "objects/effects/zp_go_poly.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPGoPoly, "ZPGoPoly");

namespace {

ZPIGObject* MakePoly(ZP_GEOMETRY* owner)
{
    auto* poly = new ZPGoPoly(owner);
    poly->name = "poly";
    return poly;
}

// The row of type 39 builds sprite polygons.
const bool s_polyRow = (ZP_GEOMETRY::SetTypeConstructor(39, &MakePoly), true);

constexpr int32_t kPolySamples = 20;
constexpr const char* kClampTechnique = "xshader_t0clamp";

enum : int32_t
{
    kPolyKeyTexture = 106,
    kPolyKeyLoop = 110,
    kPolyKeyLifetime = 198,
    kPolyKeyTech = 211,
    kPolyKeyLookAtCamera = 250,
    kPolyKeyPivot = 251,
    kPolyKeyTransparentFinal = 489,
    kPolyClicked = 2,
    kPolyFileChosen = 8000,
};

const char* const kPolyPages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollpoly.rs"};

// Drops the fraction, so 254.9 gives 254. NaN, infinities and magnitudes from 2.0e9 up give 0,
// because casting a float outside the int32_t range is undefined behaviour.
int32_t PolyTruncated(float v)
{
    return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int32_t(v) : 0;
}

} // namespace

ZPGoPoly::ZPGoPoly(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    className = "ZPGoPoly";
    techniqueName = "model";
    clampHandle = g_graphics ? g_graphics->FindTechnique(kClampTechnique) : -1;
    // Step looks these tracks up by name, and ReadTrackLine skips a line whose name is neither in
    // this list nor "size".
    tracks.Add("Spin");
    tracks.Add("a", 255.0f, 0.0f, 255.0f);
    tracks.Add("r", 255.0f, 0.0f, 255.0f);
    tracks.Add("g", 255.0f, 0.0f, 255.0f);
    tracks.Add("b", 255.0f, 0.0f, 255.0f);
    tracks.Add("pos_x", 0.0f);
    tracks.Add("pos_y", 0.0f);
    tracks.Add("pos_z", 0.0f);
    tracks.Add("hgh", 1.0f, 0.0f, 10.0f);
    tracks.Add("wdt", 1.0f, 0.0f, 10.0f);
    tracks.Resample(kPolySamples);
    transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
}

ZPGoPoly::~ZPGoPoly()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// A null name drops the texture but leaves textureName as it was; an empty name clears both.
// Without g_graphics the name is stored and nothing is loaded.
void ZPGoPoly::SetTexture(const char* name)
{
    if (texture)
        texture->Release();
    texture = nullptr;
    if (!name)
        return;
    textureName = name;
    if (*name && g_graphics)
        texture = g_graphics->LoadTexture(name, nullptr, false, false);
}

void ZPGoPoly::SetTechnique(const char* name, bool)
{
    techniqueName = name ? name : "";
    if (g_graphics)
        techniqueHandle = g_graphics->FindTechnique(techniqueName.GetText());
}

// Restarts from 0 rather than resuming, and only from a pause: a call while running changes
// nothing. The restarted flag keeps WouldDraw false until Step has run, as the vertices still show
// the moment of the pause.
void ZPGoPoly::Play()
{
    if (paused)
    {
        time = 0.0f;
        restarted = true;
    }
    paused = false;
}

void ZPGoPoly::Stop()
{
    time = 0.0f;
    spinAngle = 0.0f;
}

void ZPGoPoly::SetLocalTime(float seconds, bool)
{
    // The inner max keeps the upper bound at 0 or more, since std::clamp requires a low bound no
    // greater than the high one.
    time = std::clamp(seconds, 0.0f, std::max(lifetime, 0.0f));
}

void ZPGoPoly::Step(float dt)
{
    if (paused)
        return;
    restarted = false;
    time += dt;
    if (time >= lifetime)
    {
        // Without loop a finished cycle stops here, so the vertices and spin angle of the last
        // evaluated step stay in use.
        if (!loop)
            return;
        // fmod carries the overshoot into the next cycle, even for a step longer than a lifetime:
        // lifetime 2, time 1.9 and dt 0.3 give 2.2, then 0.2, so u is 0.1.
        time = lifetime > 0.0f ? std::fmod(time, lifetime) : 0.0f;
    }
    // A lifetime of 0 holds the cycle at its start.
    const float u = lifetime > 0.0f ? time / lifetime : 0.0f;
    const float spin = tracks.Evaluate("Spin", u);
    const int32_t a = PolyTruncated(tracks.Evaluate("a", u)), r = PolyTruncated(tracks.Evaluate("r", u)),
                  g = PolyTruncated(tracks.Evaluate("g", u)), b = PolyTruncated(tracks.Evaluate("b", u));
    const float px = tracks.Evaluate("pos_x", u), py = tracks.Evaluate("pos_y", u), pz = tracks.Evaluate("pos_z", u);
    const float height = tracks.Evaluate("hgh", u), width = tracks.Evaluate("wdt", u);
    // Alpha, red, green and blue of 255, 255, 128 and 0 become 0xFFFF8000. The masks keep an
    // outlying value from spilling into the next channel; alpha needs none because the shift
    // pushes its higher bits out.
    colour = (uint32_t(a) << 24) | ((uint32_t(r) & 255u) << 16) | ((uint32_t(g) & 255u) << 8) | (uint32_t(b) & 255u);
    // The track is a turning rate, so the angle is summed over steps and runs on across the loop.
    spinAngle += dt * spin;
    // The pivot shifts the rectangle in half sizes. With px 0 and width 2, pivotX 0 spans -1 to 1,
    // pivotX 1 spans -2 to 0 and pivotX -1 spans 0 to 2; pivotY does the same along z.
    x0 = px - width * (1.0f + pivotX) / 2.0f;
    x1 = px + width * (1.0f - pivotX) / 2.0f;
    z0 = pz - height * (1.0f + pivotY) / 2.0f;
    z1 = pz + height * (1.0f - pivotY) / 2.0f;
    y = py;
    vertices[0] = {x0, y, z0, colour, 0.0f, 0.0f};
    vertices[1] = {x0, y, z1, colour, 0.0f, 1.0f};
    vertices[2] = {x1, y, z1, colour, 1.0f, 1.0f};
    vertices[3] = {x1, y, z1, colour, 1.0f, 1.0f};
    vertices[4] = {x1, y, z0, colour, 1.0f, 0.0f};
    vertices[5] = {x0, y, z0, colour, 0.0f, 0.0f};
}

void ZPGoPoly::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

bool ZPGoPoly::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestSphere(worldMatrix.GetRow(3), 0.0f);
}

Matrix4 ZPGoPoly::DrawMatrix() const
{
    Matrix4 spin;
    MatrixFromEuler(spin, 0.0f, spinAngle, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!lookAtCamera || !g_graphics)
        return MatrixMultiply(spin, worldMatrix);
    // The inverse of the view matrix holds the camera's axes in world space. The quarter turn
    // about x below first stands the flat XZ rectangle up in the XY plane, which these axes then
    // set parallel to the screen.
    Matrix4 camera = g_graphics->GetViewMatrix();
    camera.InvertOrthonormal();
    Matrix4 upright;
    MatrixFromEuler(upright, 1.5707964f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Matrix4 m = MatrixMultiply(MatrixMultiply(spin, upright), camera);
    // The product carries the camera's position, so its translation row is replaced by the
    // object's own. The object's rotation and scale play no part in this branch.
    m.SetRow(3, worldMatrix.GetRow(3));
    return m;
}

bool ZPGoPoly::WouldDraw() const
{
    // The difract pass draws the distorting objects over the finished scene;
    // a rectangle drawn again there would cover what was drawn over it.
    if (PostEffectPassMask == 8)
        return false;
    return !paused && !restarted && !(owner && owner->IsRenderingShadowMap());
}

void ZPGoPoly::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !WouldDraw())
        return;
    // The returned handles are stored so that the next frame can pass them in again. The clamp
    // technique is opened inside the poly's own and so is ended before it.
    techniqueHandle = graphics->BeginTechnique(techniqueName.GetText(), techniqueHandle);
    clampHandle = graphics->BeginTechnique(kClampTechnique, clampHandle);
    if (texture)
        graphics->SetTexture(texture, 0);
    graphics->SetObjectTransform(DrawMatrix());
    graphics->SetVertexDeclById(8);
    graphics->SetPixelShader(nullptr);
    graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(PolyVertex));
    g_drawCounters[0] += 2;
    g_drawCounters[1] += 1;
    clampHandle = graphics->EndTechnique(kClampTechnique, clampHandle);
    techniqueHandle = graphics->EndTechnique(techniqueName.GetText(), techniqueHandle);
    graphics->SetVertexShader(nullptr);
}

void ZPGoPoly::AddToScene()
{
    if (owner)
        owner->AddObjectToScene(this, (transparencyBits & TRANSPARENCY_FINAL) ? 2 : 1);
}

// Derives its number from the same bit as AddToScene, so the bit has to keep its value while the
// object is in the scene for the two calls to agree.
void ZPGoPoly::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, (transparencyBits & TRANSPARENCY_FINAL) ? 2 : 1);
}

const char* ZPGoPoly::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kPolyPages);
}

bool ZPGoPoly::CopySettingsTo(ZPGoPoly* target) const
{
    if (!target)
        return false;
    CopyGoFields(Fields(), *this, *target);
    // The running state and the resources the block does not hold.
    target->time = time;
    target->spinAngle = spinAngle;
    target->paused = paused;
    target->techniqueHandle = techniqueHandle;
    if (target->texture)
        target->texture->Release();
    target->texture = texture;
    // Both objects now point at one texture and each releases it in its destructor, so the target
    // needs a reference of its own.
    if (texture)
        texture->AddRef();
    target->owner = owner;
    return true;
}

// Reads one curve into the track the line names. An unknown name returns before any values are
// read.
void ZPGoPoly::ReadTrackLine(ZP_PARSER& parser)
{
    const CString name(parser.GetString());
    const bool size = name.GetText() && strcasecmp(name.GetText(), "size") == 0;
    const int32_t index = tracks.FindTrack(size ? "wdt" : name.GetText());
    SplineTrack* track = index < 0 ? nullptr : tracks.GetTrack(uint32_t(index));
    if (!track)
        return;
    track->ReadValues(parser);
    if (!size)
        return;
    // "size" is one curve for both sides.
    if (SplineTrack* height = tracks.GetTrack(uint32_t(tracks.FindTrack("hgh"))))
    {
        height->Copy(track);
        // Step finds the height curve by this name, so it is set again after the copy from "wdt".
        height->name = "hgh";
    }
}

namespace {

ZPGoPoly& PolyOf(ZPIGObject& object)
{
    return static_cast<ZPGoPoly&>(object);
}

const ZPGoPoly& PolyOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoPoly&>(object);
}

} // namespace

GoFieldTable ZPGoPoly::Fields()
{
    using P = ZPGoPoly;
    // Built once, on the first call. Texture and technique are read through their setters so that
    // the resource or handle is fetched along with the name. The offset is one key in the script;
    // the two rows with key 0 and no keyword serve the panel.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&P::textureName>(kPolyKeyTexture, "texture")
            .Reads([](ZPIGObject& o, const GoValue& v) { PolyOf(o).SetTexture(v.text.GetText()); }),
        GoMemberField<&P::techniqueName>(kPolyKeyTech, "tech")
            .Reads([](ZPIGObject& o, const GoValue& v) { PolyOf(o).SetTechnique(v.text.GetText(), false); })
            .Named("TECHNIQUE"),
        GoMemberField<&P::lifetime>(kPolyKeyLifetime, "lifetime").Edit(1003, "%.3f"),
        GoMemberField<&P::loop>(kPolyKeyLoop, "loop").Check(1004),
        GoMemberField<&P::lookAtCamera>(kPolyKeyLookAtCamera, "lookatcamera").Check(1006),
        GoValueField(kPolyKeyPivot, "poffset", GoFieldKind::Vec2)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                v.f[0] = PolyOf(o).pivotX;
                v.f[1] = PolyOf(o).pivotY;
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                PolyOf(o).pivotX = v.f[0];
                PolyOf(o).pivotY = v.f[1];
            })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                PolyOf(to).pivotX = PolyOf(from).pivotX;
                PolyOf(to).pivotY = PolyOf(from).pivotY;
            })
            .Named("POLY_OFFSET"),
        // The page edits the two values of the offset apart.
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = PolyOf(o).pivotX; })
            .Reads([](ZPIGObject& o, const GoValue& v) { PolyOf(o).pivotX = v.f[0]; })
            .Edit(1007, "%.3f"),
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = PolyOf(o).pivotY; })
            .Reads([](ZPIGObject& o, const GoValue& v) { PolyOf(o).pivotY = v.f[0]; })
            .Edit(1008, "%.3f"),
        GoCustomField(
            PS_SPLINE_TRACK, "ps_spline_track",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                PolyOf(o).tracks.Write(o, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                // The result is true even when the name matched no track.
                PolyOf(o).ReadTrackLine(parser);
                return true;
            })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) { PolyOf(to).tracks.CopyAll(PolyOf(from).tracks); }),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        GoSharedTransparentFinal().Ends(';').Reads([](ZPIGObject& o, const GoValue& v) {
            if (v.i[0] != 0)
                o.transparencyBits |= TRANSPARENCY_FINAL;
            else
                o.transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
        }),
    };
    return rows;
}

bool ZPGoPoly::ReadPolyKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoPoly::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoPoly::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoPoly::ReadPolyKey);
    // The block may have replaced curves the constructor resampled, so they are resampled again,
    // whatever ReadBlock returned.
    tracks.Resample(kPolySamples);
    return read;
}

bool ZPGoPoly::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoPoly\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    // The block ends without the blank line the other blocks leave.
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    return true;
}

void ZPGoPoly::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    g_gui->SetTextByIndex(int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, 1001, 0)),
                          textureName.GetText());
    FillGoFieldControls(Fields(), *this, panel);
}

bool ZPGoPoly::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    // The table gets each event first, and the branches below handle controls it did not take. A
    // click on 1002 makes this object the hook target; the file message then carries 1002 in
    // value, not in control.
    if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
    {
        if (message == kPolyClicked && g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    }
    else if (message == kPolyClicked && control == 1002 && g_gui)
        g_gui->SetMessageHookTarget(this, 1002);
    else if (message == kPolyClicked && control == 1005)
        Stop();
    else if (message == kPolyFileChosen && value == 1002 && g_gui && window >= 0)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        SetTexture(text);
    }
    return false;
}
