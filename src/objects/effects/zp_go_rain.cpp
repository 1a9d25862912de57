#include "objects/effects/zp_go_rain.h"

#include "Headers/igui.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

ZP_GO_REGISTER_CLASS(ZPGoRain, "ZPGoRain");

namespace {

enum : int32_t
{
    kRainKeyNumLine = 289,
    kRainKeySpeedMin = 290,
    kRainKeySpeedMax = 291,
    kRainKeyLenMin = 292,
    kRainKeyLenMax = 293,
    kRainKeyLineColor = 294,
    kRainKeyLineAlpha = 295,
};

constexpr uint32_t kRainFindControl = 9402;
constexpr int32_t kRainClicked = 2;
constexpr int32_t kRainTextEdited = 15;
constexpr int32_t kRainColourChosen = 9200;
constexpr const char* kRainShader = "system\\shaders\\rain.fx";

const char* const kRainScrollNames[4] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                         "system\\tools\\scrolllink.rs", "system\\tools\\scrollrain.rs"};

const D3DVERTEXELEMENT9 kRainElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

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
    plvl = 1000;
    className = "ZPGoRain";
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

void ZPGoRain::BuildLines(uint32_t count, float speedLow, float speedHigh, float lengthLow, float lengthHigh,
                          float alphaValue, uint8_t* out)
{
    const float scaled = alphaValue * 255.0f;
    const uint32_t alphaByte = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f ? uint32_t(int32_t(scaled)) : 0u;
    const uint32_t bottomColour = (alphaByte << 24) | 0x00FFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = float(crt_rand()) * 40.0f / 32767.0f - 20.0f;
        const float z = float(crt_rand()) * 40.0f / 32767.0f - 20.0f;
        const float phase = float(crt_rand()) / 32767.0f;
        const float length = float(crt_rand()) * (lengthHigh - lengthLow) / 32767.0f + lengthLow;
        const float speed = float(crt_rand()) * (speedHigh - speedLow) / 32767.0f + speedLow;
        // The third value of the second coordinates has no use: written as 0.
        const float tc1[3] = {phase, speed, 0.0f};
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
    if (vertexBuffer)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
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
    graphics->SetShaderConstant(71 /* vLineColor */,
                                ZPShaderValue::Vector(float((lineColour >> 16) & 0xFF) / 255.0f,
                                                      float((lineColour >> 8) & 0xFF) / 255.0f,
                                                      float(lineColour & 0xFF) / 255.0f, 1.0f));
    graphics->SetVertexShader(vertexShader);
    graphics->SetPixelShader(nullptr);
    device->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    declaration.Apply();
    techniquePass = graphics->BeginTechnique("rain", techniquePass);
    graphics->DrawPrimitive(D3DPT_LINELIST, 0, lineCount);
    graphics->EndTechnique("rain", techniquePass);
    graphics->SetVertexShader(nullptr);
    linesDrawn = lineCount;
}

void ZPGoRain::AddToScene()
{
    if (owner)
        owner->AddObjectToScene(this, 0);
}

void ZPGoRain::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, 0);
}

const char* ZPGoRain::GetEditorScrollName(int32_t index)
{
    return index >= 0 && index < 4 ? kRainScrollNames[index] : nullptr;
}

bool ZPGoRain::ReadRainKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGoRain&>(object);
    switch (token)
    {
    case kRainKeyNumLine:
    {
        const int32_t count = parser.GetInt();
        self.lineCount = count < 0 ? 0u : (uint32_t(count) > kMaxLines ? kMaxLines : uint32_t(count));
        return true;
    }
    case kRainKeySpeedMin: self.speedMin = parser.GetFloat(); return true;
    case kRainKeySpeedMax: self.speedMax = parser.GetFloat(); return true;
    case kRainKeyLenMin: self.lengthMin = parser.GetFloat(); return true;
    case kRainKeyLenMax: self.lengthMax = parser.GetFloat(); return true;
    case kRainKeyLineColor: self.lineColour = uint32_t(parser.GetInt()); return true;
    case kRainKeyLineAlpha: self.lineAlpha = parser.GetFloat(); return true;
    default: return false;
    }
}

void ZPGoRain::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    parser.AddKeyword(kRainKeyNumLine, "numline", "NUMLINE");
    parser.AddKeyword(kRainKeySpeedMin, "speedmin", "SPEEDMIN");
    parser.AddKeyword(kRainKeySpeedMax, "speedmax", "SPEEDMAX");
    parser.AddKeyword(kRainKeyLenMin, "lenmin", "LENMIN");
    parser.AddKeyword(kRainKeyLenMax, "lenmax", "LENMAX");
    parser.AddKeyword(kRainKeyLineColor, "linecolor", "LINECOLOR");
    parser.AddKeyword(kRainKeyLineAlpha, "linealpha", "LINEALPHA");
}

bool ZPGoRain::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoRain::ReadRainKey);
    Rebuild();
    return read;
}

bool ZPGoRain::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"ZPGoRain\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tnumline %d", int32_t(lineCount));
    WriteLine(buffer, length, "\tspeedmin %f", double(speedMin));
    WriteLine(buffer, length, "\tspeedmax %f", double(speedMax));
    WriteLine(buffer, length, "\tlenmin %f", double(lengthMin));
    WriteLine(buffer, length, "\tlenmax %f", double(lengthMax));
    WriteLine(buffer, length, "\tlinecolor %d", int32_t(lineColour));
    WriteLine(buffer, length, "\tlinealpha %f", double(lineAlpha));
    WriteAttributeLines(buffer, length);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

void ZPGoRain::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, kRainFindControl, id, 0)); };
    char line[64];
    std::snprintf(line, sizeof line, "%d", int32_t(lineCount));
    g_gui->SetTextByIndex(control(1000), line);
    const float values[5] = {speedMin, speedMax, lengthMin, lengthMax, lineAlpha};
    const int32_t ids[5] = {1001, 1002, 1003, 1004, 1006};
    for (int32_t i = 0; i < 5; ++i)
    {
        std::snprintf(line, sizeof line, "%.3f", double(values[i]));
        g_gui->SetTextByIndex(control(ids[i]), line);
    }
}

bool ZPGoRain::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kRainTextEdited && ((control >= 1000 && control <= 1004) || control == 1006) && g_gui)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        const double number = std::atof(text);
        switch (control)
        {
        case 1000:
            lineCount = number > 0.0 ? (number >= double(kMaxLines) ? kMaxLines : uint32_t(number)) : 0u;
            break;
        case 1001: speedMin = float(number); break;
        case 1002: speedMax = float(number); break;
        case 1003: lengthMin = float(number); break;
        case 1004: lengthMax = float(number); break;
        default: lineAlpha = float(number); break;
        }
        Rebuild();
    }
    else if (message == kRainClicked && control == 1005 && g_gui)
        g_gui->ShowColorSelector(window, 1005, lineColour, nullptr, nullptr);
    else if (message == kRainColourChosen && control == 1005)
        lineColour = uint32_t(value);
    return false;
}
