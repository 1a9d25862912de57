#pragma once
// The engine of a program folder for the zptool commands that run it, brought
// up through the one staged start (main/engine/zp_engine_start.h): the folder
// entered, a documents folder of the run's own (or the caller's), the kernel
// with the folder's settings and the overrides and the file service; on
// request a window and the graphics service on a chosen back end. A command
// asks the start for the further stages it needs. The log lines of the run are
// collected, to be printed where the command's output wants them.

#include "zptool_documents.h"

#include "kernel/zp_log.h"
#include "main/engine/zp_engine_start.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZP_ATTRIBUTES;
class ZP_COMPILER;
class ZP_CPU;
class ZP_GEOMETRY;
class ZP_GRAPHICS;
class ZP_SCENE;

// Sets a setting of the running kernel (g_kernel) from its text, where the
// code that uses it reads it: every store that holds the name takes the
// value as the variable's own type; with none, the kernel makes an integer
// (a whole number) or a real. False for a text that is no number of that type.
bool ToolSetSetting(const std::string& name, const std::string& text);

// Whether a command's scene is the process's (g_scene), which the game's
// code and new skeletons (their events) find, or one kept unseen.
enum class ToolScene : uint8_t
{
    Unseen,
    Process,
};

// The options of an engine start whose geometry service is its own: its
// geometry stage, and a scene over it, need no other stage.
EngineStartOptions ToolOwnServices(ToolScene scene = ToolScene::Unseen);
// Brings the stage up on such a start and returns its service (g_geometry
// from now on, and g_scene where the scene is the process's).
ZP_GEOMETRY& ToolStartGeometry(EngineStart& start);
ZP_SCENE& ToolStartScene(EngineStart& start);
// Brings the file service over the folder up on such a start (g_ioService
// while the start holds it); the file service needs no kernel there.
void ToolStartFiles(EngineStart& start, const std::string& folder);

class ToolEngine
{
public:
    // name: the command ("gfx", "video"); it names the temporary documents
    // folder and the window ("zptool <name>").
    explicit ToolEngine(const char* name);
    virtual ~ToolEngine();
    ToolEngine(const ToolEngine&) = delete;
    ToolEngine& operator=(const ToolEngine&) = delete;

    // A documents folder of the caller's (kept after the run) in place of a
    // private one; set before OpenKernel. A relative one is taken from the
    // folder the command started in.
    void SetDocuments(const std::string& folder) { m_keptDocuments = folder; }
    // Integer settings ("NAME=VALUE") made in the kernel before the service
    // starts; set before OpenKernel.
    void SetIntegers(const std::vector<std::string>& settings) { m_integers = settings; }
    // The kernel over the process's settings store, where the code registers
    // its settings, in place of a store of its own; set before OpenKernel.
    void UseProcessSettings() { m_processSettings = true; }
    // The log lines go to the sink in place of Lines(); set before OpenKernel.
    void SetLogSink(LogSink sink, void* user);
    // Enters the program folder and brings up the kernel, the file service
    // and the settings there; false with a message.
    bool OpenKernel(const std::string& program);
    // A windowed screen of the given size in the kernel's settings.
    void SetScreen(int32_t width, int32_t height);
    // The window and the service on the back end ("gl", "null" or empty for
    // the default, which falls back to null); false with a message. A window
    // size of 0 takes the kernel's screen size (1024 x 768 without one).
    bool OpenService(const std::string& backend, int32_t windowWidth = 0, int32_t windowHeight = 0);
    // Takes the engine down in reverse, stops the log sink and returns to
    // the folder the command started in.
    void Close();

    // The log lines collected so far; PrintLines prints and forgets them
    // (on standard output, or on standard error where a command's output is
    // its own lines).
    static std::vector<std::string>& Lines();
    static void PrintLines();
    static void PrintLinesToStderr();

    EngineStart& Engine() { return m_engine; }
    ZP_CPU& Kernel() { return *m_engine.Kernel(); }
    ZP_GRAPHICS& Graphics() { return *m_engine.Graphics(); }
    ZP_ATTRIBUTES& Attributes() { return *m_attributes; }
    bool HasGraphics() const { return m_engine.Graphics() != nullptr; }

protected:
    // Called once the back end is chosen and set; false (with a message)
    // stops the start. A command can put its own Direct3D object in front.
    virtual bool BackendChosen(const char* backend);
    // Called between making the service and starting it.
    virtual void ServiceMade() {}
    // Lets the service go (a command first undoes what it hooked into it).
    void StopService();

private:
    std::string m_name;
    char m_here[4096] = {};
    bool m_entered = false;
    bool m_opened = false;
    ToolPrivateDocuments m_documents;
    std::string m_keptDocuments;
    std::vector<std::string> m_integers;
    bool m_processSettings = false;
    LogSink m_sink = nullptr;
    void* m_sinkUser = nullptr;
    std::unique_ptr<ZP_COMPILER> m_compiler;
    std::unique_ptr<ZP_ATTRIBUTES> m_attributes;
    EngineStart m_engine;
};
