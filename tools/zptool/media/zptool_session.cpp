// The program folder's kernel, a window and the graphics service for the
// zptool commands that run the service (zptool_session.h).
#include "zptool_session.h"

#include "zptool.h"

#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/win32/win_shell.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

void CollectLine(const char* line, size_t length, void*)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    ToolSession::Lines().emplace_back(line, length);
}

LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Sets the text as the store's variable of that name: true when the store
// has none, or took the value; false for a text that is no number of the
// variable's type.
bool SetWhereHeld(SettingsStore& store, const std::string& name, const std::string& text, bool& held)
{
    int32_t whole = 0;
    float real = 0.0f;
    if (store.ReadInt(name.c_str(), whole))
    {
        held = true;
        return ToolParseInt(text, INT32_MIN, INT32_MAX, whole) && store.WriteInt(name.c_str(), whole);
    }
    if (store.ReadFloat(name.c_str(), real))
    {
        held = true;
        return ToolParseFloat(text, real) && store.WriteFloat(name.c_str(), real);
    }
    return true;
}

} // namespace

bool ToolSetSetting(const std::string& name, const std::string& text)
{
    if (!g_kernel || name.empty())
        return false;
    // The session's kernel reads the settings its files declare; a setting
    // that a library registered lives in the process store, where its code
    // reads it.
    SettingsStore& own = g_kernel->GetSettings();
    bool held = false;
    if (!SetWhereHeld(own, name, text, held))
        return false;
    if (g_settingsStore && g_settingsStore != &own && !SetWhereHeld(*g_settingsStore, name, text, held))
        return false;
    if (held)
        return true;
    int32_t whole = 0;
    float real = 0.0f;
    if (ToolParseInt(text, INT32_MIN, INT32_MAX, whole))
        return g_kernel->CreateScriptVariable(name.c_str(), "int", 1, 0) && g_kernel->SetIntVar(name.c_str(), whole);
    return ToolParseFloat(text, real) && g_kernel->CreateScriptVariable(name.c_str(), "float", 1, 0) &&
           g_kernel->SetFloatVar(name.c_str(), real);
}

ToolSession::ToolSession(const char* name)
    : m_name(name), m_title("zptool " + m_name), m_compiler(std::make_unique<ZP_COMPILER>()),
      m_attributes(std::make_unique<ZP_ATTRIBUTES>())
{
}

ToolSession::~ToolSession() { Close(); }

std::vector<std::string>& ToolSession::Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void ToolSession::PrintLines()
{
    for (const std::string& line : Lines())
        std::printf("%s\n", line.c_str());
    Lines().clear();
}

void ToolSession::PrintLinesToStderr()
{
    for (const std::string& line : Lines())
        std::fprintf(stderr, "%s\n", line.c_str());
    Lines().clear();
}

bool ToolSession::OpenKernel(const std::string& program)
{
    if (!getcwd(m_here, sizeof m_here))
        m_here[0] = 0;
    if (chdir(program.c_str()) != 0)
    {
        ToolFail("cannot enter the program folder '%s'", program.c_str());
        return false;
    }
    m_entered = true;
    if (!m_keptDocuments.empty())
    {
        std::string folder = m_keptDocuments;
        if (folder[0] != '/' && m_here[0])
            folder = std::string(m_here) + "/" + folder;
        if (!m_documents.EnterKept(folder))
        {
            ToolFail("cannot use the documents folder '%s'", folder.c_str());
            return false;
        }
    }
    else if (!m_documents.Enter(m_name.c_str()))
    {
        ToolFail("cannot make a temporary folder");
        return false;
    }
    LogSetSink(&CollectLine, nullptr);
    m_kernel = std::make_unique<ZP_CPU>(m_compiler.get());
    LogSetFile("");
    m_useKernel = std::make_unique<ScopedGlobal<ZP_CPU>>(g_kernel, m_kernel.get());
    m_kernel->Init(nullptr);
    m_kernel->SetMemoryStatistics(m_attributes.get());
    for (const std::string& setting : m_integers)
    {
        size_t equals = setting.find('=');
        int32_t value = 0;
        std::string name = setting.substr(0, equals);
        if (equals == std::string::npos || name.empty() || !ToolParseInt(setting.substr(equals + 1), INT32_MIN, INT32_MAX, value))
        {
            ToolFail("not a setting NAME=VALUE: '%s'", setting.c_str());
            return false;
        }
        if (!ToolSetSetting(name, setting.substr(equals + 1)))
        {
            ToolFail("cannot set '%s'", name.c_str());
            return false;
        }
    }
    // The service reads its shader sources and material list as the game
    // does, through the file service over the program folder.
    char folder[4096];
    m_files = std::make_unique<ZP_IO_SERVICE>(getcwd(folder, sizeof folder) ? folder : ".");
    m_useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, m_files.get());
    return true;
}

void ToolSession::SetScreen(int32_t width, int32_t height)
{
    m_kernel->SetIntVar("gScreenSizeX", width);
    m_kernel->SetIntVar("gScreenSizeY", height);
    m_kernel->SetIntVar("gFullScreen", 0);
}

bool ToolSession::BackendChosen(const char*) { return true; }

bool ToolSession::OpenService(const std::string& backendName, int32_t windowWidth, int32_t windowHeight)
{
    const char* backend = backendName.empty() ? GetD3DBackend() : backendName.c_str();
    if (!IsD3DBackendRegistered(backend))
    {
        if (!backendName.empty() || !IsD3DBackendRegistered("null"))
        {
            ToolFail("the Direct3D back end '%s' is not available", backend);
            return false;
        }
        backend = "null";
    }
    SetD3DBackend(backend);
    if (!BackendChosen(backend))
        return false;
    if (!WinPlatformInit())
    {
        ToolFail("the window layer does not start");
        return false;
    }
    m_platform = true;
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = ToolWindowProc;
    windowClass.lpszClassName = m_title.c_str();
    RegisterClassA(&windowClass);
    if (windowWidth <= 0 || windowHeight <= 0)
    {
        int32_t width = m_kernel->GetIntVar("gScreenSizeX", nullptr);
        int32_t height = m_kernel->GetIntVar("gScreenSizeY", nullptr);
        windowWidth = width > 0 ? width : 1024;
        windowHeight = height > 0 ? height : 768;
    }
    // Cut to the desktop as the service cuts its screen, so the frame fills
    // the window one to one, as the game's does. Headless the desktop makes
    // room for the size asked.
    OfferHeadlessDesktop(windowWidth, windowHeight);
    if (GetSystemMetrics(SM_CXSCREEN) > 0)
        windowWidth = std::min(windowWidth, GetSystemMetrics(SM_CXSCREEN));
    if (GetSystemMetrics(SM_CYSCREEN) > 0)
        windowHeight = std::min(windowHeight, GetSystemMetrics(SM_CYSCREEN));
    // Only the gl device draws into the window: the null one never needs the
    // GL driver.
    SetWindowsUseGl(std::string(backend) == "gl");
    m_window = CreateWindowExA(0, m_title.c_str(), m_title.c_str(), WS_POPUP, 0, 0, windowWidth, windowHeight);
    m_kernel->SetWindow(m_window);
    g_processFlags.windowActive = true;
    // A kept documents folder keeps the record of the programs the driver
    // compiled, as the game's user folder does: later runs compile each
    // program when it is first drawn.
    std::string userFolder = m_keptDocuments.empty() ? std::string() : GetUserGameFolder();
    if (!userFolder.empty())
    {
        GlSetKnownProgramsFile((userFolder + "/gl_programs.cache").c_str());
        m_knownPrograms = true;
    }
    m_graphics = std::make_unique<ZP_GRAPHICS>();
    ServiceMade();
    if (!m_graphics->Init())
    {
        PrintLines();
        ToolFail("the graphics service does not start");
        return false;
    }
    return true;
}

void ToolSession::StopService()
{
    m_graphics.reset();
    if (m_knownPrograms)
    {
        GlSaveKnownPrograms();
        GlSetKnownProgramsFile(nullptr);
        m_knownPrograms = false;
    }
}

void ToolSession::Close()
{
    StopService();
    if (m_window)
        DestroyWindow(m_window);
    m_window = nullptr;
    if (m_platform)
        WinPlatformShutdown();
    m_platform = false;
    m_useFiles.reset();
    m_files.reset();
    if (m_kernel)
        m_kernel->SetMemoryStatistics(nullptr);
    m_useKernel.reset();
    m_kernel.reset();
    LogSetSink(nullptr, nullptr);
    if (m_entered && m_here[0] && chdir(m_here) != 0)
        std::fprintf(stderr, "zptool: cannot return to '%s'\n", m_here);
    m_entered = false;
}
