/*
 * Builds the surroundings in which the graphics service runs without a real device or game. The
 * fixture fills a kernel with the settings the service reads and leaves a fake Direct3D object in
 * a shared slot; the "fake" back end takes it from there when the service creates its device.
 * Settings have to be changed before StartService if Init is to see them. The event log listens to
 * both the log sink and the kernel's process hook, so lines and events land in one list in the
 * order they happened.
 */
#include "graphics/graphics_test_support.h"

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include "kernel/zp_log.h"

#include <filesystem>

namespace graphics_test {

namespace {

// The process hook gets no user pointer, unlike the log sink, so it finds its log here. Only one
// EventLog can be alive at a time: a second would take over the slot and clear it when it goes.
EventLog* s_current = nullptr;

// The caller gets a reference of its own, apart from the one the fixture gives up in its
// destructor. With an empty slot the creation fails with null.
IDirect3D9* MakeFake()
{
    FakeDirect3D* next = NextDirect3D();
    if (!next)
        return nullptr;
    next->AddRef();
    return next;
}

} // namespace

FakeDirect3D*& NextDirect3D()
{
    static FakeDirect3D* s_next = nullptr;
    return s_next;
}

void UseFakeBackend()
{
    RegisterD3DBackend("fake", MakeFake);
    SetD3DBackend("fake");
}

// Events are recorded only if the kernel is already in place at this point; otherwise the log
// holds log lines alone.
EventLog::EventLog()
{
    s_current = this;
    LogSetSink(&EventLog::Sink, this);
    if (g_kernel)
        g_kernel->AddProcessHook(&EventLog::Hook);
}

EventLog::~EventLog()
{
    if (g_kernel)
        g_kernel->RemoveProcessHook(&EventLog::Hook);
    LogSetSink(nullptr, nullptr);
    s_current = nullptr;
}

void EventLog::Sink(const char* line, size_t length, void* user)
{
    // Cuts any run of line ends: "ready\r\n" with length 7 is stored as the 5 characters "ready".
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    static_cast<EventLog*>(user)->m_entries.emplace_back(line, length);
}

void EventLog::Hook(const char* eventName, MESSAGE&)
{
    if (s_current)
        s_current->m_entries.push_back(std::string("event ") + eventName);
}

bool ExpectedStartUpError(const std::string& line)
{
    // The first letter is left out so that both "Service" and "service" match.
    return line.find("ervice") != std::string::npos || line.find("zp_cpu") != std::string::npos ||
           line.find("ZP_FONTX::Init - font 'system\\resources\\fonts\\") != std::string::npos;
}

bool EventLog::Contains(const std::string& piece) const
{
    for (const std::string& entry : m_entries)
        if (entry.find(piece) != std::string::npos)
            return true;
    return false;
}

// An entry matches by its end: the piece "Reset" takes "event Reset" but not "Reset done". Each
// entry gives at most one result, for the first piece in the list that fits.
std::vector<std::string> EventLog::Matching(const std::vector<std::string>& pieces) const
{
    std::vector<std::string> out;
    for (const std::string& entry : m_entries)
        for (const std::string& piece : pieces)
            if (entry.size() >= piece.size() && entry.compare(entry.size() - piece.size(), piece.size(), piece) == 0)
            {
                out.push_back(piece);
                break;
            }
    return out;
}

GENERAL_TEXTURE* TestGraphics::LoadTexture(const char* name, const char*, bool, bool)
{
    // Recorded before the missing check, so refused loads are listed too. A null name counts as
    // the empty name.
    loads.push_back(name ? name : "");
    for (const std::string& gone : missing)
        if (gone == (name ? name : ""))
            return nullptr;
    GENERAL_TEXTURE* texture = CreateTexture(5, 32, 32, 1, false, false, false, false);
    if (texture)
        texture->SetName(name);
    return texture;
}

GraphicsTest::GraphicsTest() : files((SourceDir() + "/data").c_str())
{
    UseFakeBackend();
    kernel.SetMemoryStatistics(&attributes);
    kernel.SetStringVar("UserFolder", userFolder.Path().c_str());
    const char* ints[] = {"gScreenSizeX", "gScreenSizeY", "gFullScreen", "gVSync", "AntialiasingMode",
                          "gHardwareCursor", "gAutoConfig", "gGlobalQuality", "bPostProcessGlow",
                          "TXShadowMapFrame_X", "TXShadowMapFrame_Y", "dwStartMip", "MRVTextureMipUnits",
                          "MRVTextureMipTerrain", "gFogType"};
    // The variables must exist before the SetInt and SetFloat calls below, which fail the test
    // when the kernel refuses a value.
    for (const char* name : ints)
        kernel.CreateScriptVariable(name, "int", 1, 0);
    kernel.CreateScriptVariable("gFarPlane", "float", 1, 0);
    kernel.CreateScriptVariable("gCameraFOV", "float", 1, 0);
    kernel.CreateScriptVariable("MipMapLodBias", "float", 1, 0);
    SetInt("gScreenSizeX", 1024);
    SetInt("gScreenSizeY", 768);
    SetInt("gHardwareCursor", 1);
    SetFloat("gFarPlane", 4000.0f);
    SetFloat("gCameraFOV", 1.0f);
    SetFloat("MipMapLodBias", 1.0f);
    d3d = new FakeDirect3D;
    device = new FakeDevice;
    d3d->device = device;
    NextDirect3D() = d3d;
}

GraphicsTest::~GraphicsTest()
{
    // The service goes first because it still uses the fake objects released below. A fixture that
    // deleted it earlier must have set graphics to null.
    delete graphics;
    graphics = nullptr;
    NextDirect3D() = nullptr;
    d3d->Release();
    device->Release();
    kernel.SetMemoryStatistics(nullptr);
}

void GraphicsTest::SetInt(const char* name, int32_t value)
{
    // A failed assertion leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_TRUE(kernel.SetIntVar(name, value)) << name;
}

void GraphicsTest::SetFloat(const char* name, float value)
{
    ASSERT_TRUE(kernel.SetFloatVar(name, value)) << name;
}

bool GraphicsTest::StartService()
{
    // Stored before Init, so the destructor frees the service even when Init fails.
    graphics = new TestGraphics;
    return InitGraphics();
}

void CopyTechniqueFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/System/Technique");
    for (const fs::directory_entry& entry : fs::directory_iterator(SourceDir() + "/data/System/Technique"))
        fs::copy_file(entry.path(), folder + "/System/Technique/" + entry.path().filename().string(),
                      fs::copy_options::overwrite_existing);
}

bool GraphicsTest::InitGraphics()
{
    // Stays in scope until the return, so it covers the whole of Init, which is skipped if the
    // folder could not be entered.
    WorkingFolder program(SourceDir() + "/data");
    return program.Ok() && graphics->Init();
}

} // namespace graphics_test
