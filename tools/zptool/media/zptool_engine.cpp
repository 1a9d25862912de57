// The engine of a program folder for the zptool commands that run it
// (zptool_engine.h).
#include "zptool_engine.h"

#include "zptool.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "platform/win32/win_shell.h"
#include "script/zp_compiler.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

void CollectLine(const char* line, size_t length, void*)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    ToolEngine::Lines().emplace_back(line, length);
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

ToolEngine::ToolEngine(const char* name)
    : m_name(name), m_compiler(std::make_unique<ZP_COMPILER>()), m_attributes(std::make_unique<ZP_ATTRIBUTES>())
{
}

ToolEngine::~ToolEngine() { Close(); }

std::vector<std::string>& ToolEngine::Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void ToolEngine::PrintLines()
{
    for (const std::string& line : Lines())
        std::printf("%s\n", line.c_str());
    Lines().clear();
}

void ToolEngine::PrintLinesToStderr()
{
    for (const std::string& line : Lines())
        std::fprintf(stderr, "%s\n", line.c_str());
    Lines().clear();
}

void ToolEngine::SetLogSink(LogSink sink, void* user)
{
    m_sink = sink;
    m_sinkUser = user;
}

bool ToolEngine::OpenKernel(const std::string& program)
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
    m_opened = true;
    if (m_sink)
        LogSetSink(m_sink, m_sinkUser);
    else
        LogSetSink(&CollectLine, nullptr);
    // The service reads its shader sources and material list as the game
    // does, through the file service over the program folder. The player's
    // settings stay as they were: the run writes none back.
    char folder[4096];
    EngineStartOptions& options = m_engine.Options();
    options.settings = m_processSettings ? nullptr : m_compiler.get();
    options.programFolder = getcwd(folder, sizeof folder) ? folder : ".";
    options.writeUserSettings = false;
    options.windowTitle = "zptool " + m_name;
    m_engine.Start(EngineStage::Kernel);
    LogSetFile("");
    m_engine.Start(EngineStage::Files);
    m_engine.Start(EngineStage::Settings);
    Kernel().SetMemoryStatistics(m_attributes.get());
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
    return true;
}

void ToolEngine::SetScreen(int32_t width, int32_t height)
{
    Kernel().SetIntVar("gScreenSizeX", width);
    Kernel().SetIntVar("gScreenSizeY", height);
    Kernel().SetIntVar("gFullScreen", 0);
}

bool ToolEngine::BackendChosen(const char*) { return true; }

bool ToolEngine::OpenService(const std::string& backend, int32_t windowWidth, int32_t windowHeight)
{
    EngineStartOptions& options = m_engine.Options();
    options.backend = backend;
    options.services = EngineServices::Own;
    options.windowWidth = windowWidth;
    options.windowHeight = windowHeight;
    options.backendChosen = [this](const char* chosen) { return BackendChosen(chosen); };
    options.graphicsMade = [this](ZP_GRAPHICS&) { ServiceMade(); };
    // A kept documents folder keeps the record of the programs the driver
    // compiled, as the game's user folder does: later runs compile each
    // program when it is first drawn.
    const std::string userFolder = m_keptDocuments.empty() ? std::string() : GetUserGameFolder();
    options.glProgramsFile = userFolder.empty() ? std::string() : userFolder + "/gl_programs.cache";
    if (m_engine.Start(EngineStage::Window) && m_engine.Start(EngineStage::Graphics))
        return true;
    switch (m_engine.Failure())
    {
    case EngineStartFailure::Stopped:
        break;
    case EngineStartFailure::Graphics:
        PrintLines();
        ToolFail("the graphics service does not start");
        break;
    default:
        ToolFail("%s", m_engine.Error().c_str());
        break;
    }
    return false;
}

void ToolEngine::StopService()
{
    m_engine.StopFrom(EngineStage::Graphics);
}

void ToolEngine::Close()
{
    if (m_engine.Kernel())
        Kernel().SetMemoryStatistics(nullptr);
    m_engine.Stop();
    if (m_opened)
        LogSetSink(nullptr, nullptr);
    m_opened = false;
    if (m_entered && m_here[0] && chdir(m_here) != 0)
        std::fprintf(stderr, "zptool: cannot return to '%s'\n", m_here);
    m_entered = false;
}

EngineStartOptions ToolOwnServices(ToolScene scene)
{
    EngineStartOptions options;
    options.services = EngineServices::Own;
    options.publishScene = scene == ToolScene::Process;
    return options;
}

ZP_GEOMETRY& ToolStartGeometry(EngineStart& start)
{
    start.Start(EngineStage::Geometry);
    return *start.Geometry();
}

ZP_SCENE& ToolStartScene(EngineStart& start)
{
    start.Start(EngineStage::Scene);
    return *start.Scene();
}

void ToolStartFiles(EngineStart& start, const std::string& folder)
{
    start.Options().programFolder = folder;
    start.Start(EngineStage::Files);
}
