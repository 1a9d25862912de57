/*
 * Keeps a set of random vertical lines in a vertex buffer and draws them around the eye. The
 * constructor, a script read and an edit of the numeric settings all end in Rebuild, which has
 * BuildLines fill a new buffer for Render. Process adds to the clock and leaves the vertices
 * alone; Render hands the time and the line colour to the shader as constants. The table from
 * Fields serves reading, writing, keywords and the editor panel alike.
 */
#include "objects/effects/zp_go_rain.h"

#include "Headers/igui.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

ZP_GO_REGISTER_CLASS(ZPGoRain, "ZPGoRain");

namespace {

enum : int32_t
{
    // Token numbers of the block's own keys; Fields pairs each with its word, for example 289 with
    // numline.
    kRainKeyNumLine = 289,
    kRainKeySpeedMin = 290,
    kRainKeySpeedMax = 291,
    kRainKeyLenMin = 292,
    kRainKeyLenMax = 293,
    kRainKeyLineColor = 294,
    kRainKeyLineAlpha = 295,
};

constexpr int32_t kRainClicked = 2;
constexpr int32_t kRainColourChosen = 9200;
constexpr const char* kRainShader = "system\\shaders\\rain.fx";

const char* const kRainPages[] = {"system\\tools\\scrollrain.rs"};

// The offsets must match what PutVertex writes: 12 bytes of position, 4 of colour and two groups
// of 12, which add up to the 40 of kVertexBytes.
const D3DVERTEXELEMENT9 kRainElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Moves out on by one vertex; out is a reference, so calls in a row fill the buffer in order.
void PutVertex(uint8_t*& out, float x, float y, float z, uint32_t colour, const float tc0[3], const float tc1[3])
{
    const float position[3] = {x, y, z};
    std::memcpy(out, position, 12);
    std::memcpy(out + 12, &colour, 4);
    std::memcpy(out + 16, tc0, 12);
    std::memcpy(out + 28, tc1, 12);
    out += ZPGoRain::kVertexBytes;
}

} // namespace

ZPGoRain::ZPGoRain(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    SetSceneList(geometryOwner, 0);
    plvl = 1000;
    className = "ZPGoRain";
    // Without graphics the declaration and shader stay empty and Rebuild returns false, but the
    // settings can still be read, edited and written.
    if (g_graphics)
    {
        declaration.Create(kRainElements);
        vertexShader = g_graphics->LoadVertexShader(kRainShader, nullptr);
    }
    Rebuild();
}

ZPGoRain::~ZPGoRain()
{
    if (vertexShader)
        vertexShader->Release();
    vertexShader = nullptr;
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    declaration.Release();
}

// Each line takes five random draws in the order x, z, phase, length, speed, so a change of order
// gives another set for the same seed. The output must have room for count * 2 * kVertexBytes
// bytes.
void ZPGoRain::BuildLines(uint32_t count, float speedLow, float speedHigh, float lengthLow, float lengthHigh,
                          float alphaValue, uint8_t* out)
{
    const float scaled = alphaValue * 255.0f;
    // The range test comes before the cast because converting a float that does not fit an int32_t
    // is undefined. An alpha of 0.5 gives 127.5, cut to 127; the shift below keeps the low 8 bits.
    const uint32_t alphaByte = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f ? uint32_t(int32_t(scaled)) : 0u;
    const uint32_t bottomColour = (alphaByte << 24) | 0x00FFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A draw of 0 gives -20 and one of 32767 gives 20, so the lines spread over 40 units on
        // each horizontal axis.
        const float x = float(crt_rand()) * 40.0f / 32767.0f - 20.0f;
        const float z = float(crt_rand()) * 40.0f / 32767.0f - 20.0f;
        const float phase = float(crt_rand()) / 32767.0f;
        const float length = float(crt_rand()) * (lengthHigh - lengthLow) / 32767.0f + lengthLow;
        const float speed = float(crt_rand()) * (speedHigh - speedLow) / 32767.0f + speedLow;
        // The third value of the second coordinates has no use: written as 0.
        const float tc1[3] = {phase, speed, 0.0f};
        // The two ends share tc1 and differ in tc0, which tells the shader which end it has. The
        // top vertex has colour 0 and the bottom one carries the alpha, so the vertex alpha rises
        // from top to bottom.
        const float topTc0[3] = {0.0f, 0.0f, -0.03f};
        const float bottomTc0[3] = {1.0f, 1.0f, 0.03f};
        PutVertex(out, x, 12.0f, z, 0u, topTc0, tc1);
        PutVertex(out, x, 12.0f - length, z, bottomColour, bottomTc0, tc1);
    }
}

bool ZPGoRain::Rebuild()
{
    if (!g_graphics)
        return false;
    // The old buffer goes first, so a count of 0 leaves a null vertexBuffer, and Render returns
    // early on that.
    if (vertexBuffer)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    // The clamp is written back to lineCount, which Render also uses as its primitive count. It
    // bounds the size below too: 2000 lines take 160000 bytes, and 65536 lines take 5242880.
    if (lineCount > kMaxLines)
        lineCount = kMaxLines;
    if (lineCount == 0)
        return false;
    const uint32_t bytes = lineCount * 2 * kVertexBytes;
    g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer, "zp_go_rain",
                                   __LINE__);
    if (!vertexBuffer)
        return false;
    void* memory = nullptr;
    if (FAILED(vertexBuffer->Lock(0, bytes, &memory, 0)) || !memory)
        return false;
    BuildLines(lineCount, speedMin, speedMax, lengthMin, lengthMax, lineAlpha, static_cast<uint8_t*>(memory));
    vertexBuffer->Unlock();
    return true;
}

void ZPGoRain::Process()
{
    time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

void ZPGoRain::Render()
{
    linesDrawn = 0;
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !vertexBuffer || lineCount == 0 || !vertexShader)
        return;
    if (owner && owner->IsRenderingReflection())
        return;
    IDirect3DDevice9* device = graphics->GetDevice();
    if (!device)
        return;
    Matrix4 world = worldMatrix, view = graphics->GetViewMatrix();
    // Clearing the translation of both matrices keeps the lines centred on the eye wherever the
    // camera or the object stands; their rotations still count.
    world.SetRow(3, Vector3());
    view.SetRow(3, Vector3());
    Matrix4 transform = MatrixMultiply(MatrixMultiply(world, view), graphics->GetProjectionMatrix());
    MatrixTranspose(transform);
    graphics->SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(transform));
    graphics->SetShaderConstant(64 /* vHelper */, ZPShaderValue::Vector(60.0f, time, 0.0f, 1.0f));
    // The rain shader the scene references share reads the transform and the
    // time under these names.
    if (const int32_t id = FindStandardShaderConstant("mFixedTransform"); id >= 0)
        graphics->SetShaderConstant(id, ZPShaderValue::Matrix(transform));
    if (const int32_t id = FindStandardShaderConstant("vAnim"); id >= 0)
        graphics->SetShaderConstant(id, ZPShaderValue::Vector(time, 0.0f, 0.0f, 0.0f));
    // Splits the colour into red, green and blue shares: 0xFFFF8000 gives 1.0, about 0.502 and 0.
    // Its top byte is not used, as the alpha is already in the vertices. A new colour therefore
    // needs no Rebuild, while a new lineAlpha does.
    graphics->SetShaderConstant(71 /* vLineColor */,
                                ZPShaderValue::Vector(float((lineColour >> 16) & 0xFF) / 255.0f,
                                                      float((lineColour >> 8) & 0xFF) / 255.0f,
                                                      float(lineColour & 0xFF) / 255.0f, 1.0f));
    graphics->SetVertexShader(vertexShader);
    graphics->SetPixelShader(nullptr);
    device->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    declaration.Apply();
    // The returned value is kept and passed in again at the next Render; it starts at -1.
    techniquePass = graphics->BeginTechnique("rain", techniquePass);
    graphics->DrawPrimitive(D3DPT_LINELIST, 0, lineCount);
    graphics->EndTechnique("rain", techniquePass);
    graphics->SetVertexShader(nullptr);
    linesDrawn = lineCount;
}

const char* ZPGoRain::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kRainPages);
}

namespace {

// The cast is unchecked, so the object must be a ZPGoRain.
ZPGoRain& RainOf(ZPIGObject& object)
{
    return static_cast<ZPGoRain&>(object);
}

} // namespace

GoFieldTable ZPGoRain::Fields()
{
    using R = ZPGoRain;
    // Built once, at the first call, and shared by all rain objects; the lambdas therefore take
    // the object as an argument.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&R::lineCount>(kRainKeyNumLine, "numline", GoFieldKind::Int)
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // The sign is tested before the cast to unsigned, which would turn -5 into a huge
                // count: -5 gives 0 and 100000 gives 65536.
                const int32_t count = v.i[0];
                RainOf(o).lineCount = count < 0 ? 0u : (uint32_t(count) > kMaxLines ? kMaxLines : uint32_t(count));
            })
            .Edit(1000, "%d"),
        GoMemberField<&R::speedMin>(kRainKeySpeedMin, "speedmin").Edit(1001, "%.3f"),
        GoMemberField<&R::speedMax>(kRainKeySpeedMax, "speedmax").Edit(1002, "%.3f"),
        GoMemberField<&R::lengthMin>(kRainKeyLenMin, "lenmin").Edit(1003, "%.3f"),
        GoMemberField<&R::lengthMax>(kRainKeyLenMax, "lenmax").Edit(1004, "%.3f"),
        GoMemberField<&R::lineColour>(kRainKeyLineColor, "linecolor", GoFieldKind::Int),
        GoMemberField<&R::lineAlpha>(kRainKeyLineAlpha, "linealpha").Edit(1006, "%.3f"),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoRain::ReadRainKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoRain::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoRain::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoRain::ReadRainKey);
    // One rebuild after the whole block, whatever ReadBlock returned, since some keys may have
    // changed the fields before it ended.
    Rebuild();
    return read;
}

bool ZPGoRain::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved writes nothing and still reports success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoRain\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoRain::FillEditorPanel(int32_t panel)
{
    FillGoFieldControls(Fields(), *this, panel);
}

// The count is handled ahead of the table so that its own parsing applies. Control 1005, the
// colour, has no panel entry in the table and is handled here: a click opens the selector, and a
// later message brings the chosen colour.
bool ZPGoRain::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kGoPanelTextEdited && control == 1000 && g_gui)
    {
        // The count is clamped from the typed number itself, however large.
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // Text that is no number gives 0 and so no lines; 1e9 gives kMaxLines. The comparison is
        // made in double, before the cast could overflow.
        const double number = std::atof(text);
        lineCount = number > 0.0 ? (number >= double(kMaxLines) ? kMaxLines : uint32_t(number)) : 0u;
        Rebuild();
    }
    else if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
        Rebuild();
    else if (message == kRainClicked && control == 1005 && g_gui)
        g_gui->ShowColorSelector(window, 1005, lineColour, nullptr, nullptr);
    else if (message == kRainColourChosen && control == 1005)
        lineColour = uint32_t(value);
    return false;
}
