#pragma once
// The engine brought up in stages and taken down in reverse: the game's
// start-up and the zptool commands that run the engine go through this one
// start, each asking for the stages it needs. A stage comes up only after the
// stages it needs; the stages go down in the reverse of the order they came
// up. Services made by class name are the kernel's: the kernel releases them
// (newest first) when it shuts down, which is when the settings stage goes
// down, and what their stages made around them (the window, the published
// pointers) goes right after that.

#include "kernel/zp_mel.h"
#include "platform/win32/win_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CString;
class GuiDisplay;
class GuiManager;
class SettingsStore;
class SoundService;
class ZP_CPU;
class ZP_GEOMETRY;
class ZP_GRAPHICS;
class ZP_IO_SERVICE;
class ZP_MEL_OBJECT;
class ZP_SCENE;
template <class T>
class CDynamicArray;

enum class EngineStage : uint8_t
{
    // The kernel (g_kernel) over its settings store.
    Kernel,
    // The file service over the program folder (g_ioService); on a start of
    // its own services it needs no kernel.
    Files,
    // The settings files the kernel reads; going down, the kernel shuts down:
    // it writes the user's settings and releases its services.
    Settings,
    // The input map (g_input).
    Input,
    // The main window: the caller's, or one made here on the window layer.
    Window,
    // ZP_GRAPHICS on the chosen Direct3D back end.
    Graphics,
    // ZP_GEOMETRY (g_geometry); one of the start's own needs no other stage.
    Geometry,
    // SoundService (g_soundService).
    Sound,
    // The GUI manager (g_gui).
    Gui,
    // The engine scene (g_scene); its root starts where a geometry service
    // runs. Over the geometry stage of the start's own services it needs no
    // other stage; else the settings stage.
    Scene,
    // The start entity, made by class name.
    Core,
};
constexpr size_t kEngineStageCount = 11;
const char* GetEngineStageName(EngineStage stage);

enum class EngineStartFailure : uint8_t
{
    None,
    // A stage the asked one needs is not up.
    NeedsStage,
    // The asked stage is up already (or, for Prepare, cannot be prepared).
    AlreadyUp,
    Input,
    Backend,
    Window,
    Graphics,
    Geometry,
    Sound,
    Core,
    // The caller's own step (backendChosen) stopped it, and said why.
    Stopped,
};

// Who makes and owns the graphics and geometry services.
enum class EngineServices : uint8_t
{
    // Made by class name through the kernel, which owns and releases them, as
    // the game's start-up makes them.
    Kernel,
    // Made and owned by this start, released when their stage goes down;
    // the file service then comes up without a kernel too.
    Own,
};

struct EngineStartOptions
{
    // Kernel: the settings store it reads and writes (null: the process's,
    // where the code registers its settings).
    SettingsStore* settings = nullptr;
    // Files: the program folder the file service reads (empty: the one the
    // pack file system finds itself).
    std::string programFolder;
    // Settings: the extra items of the command line ("-i"), and whether the
    // kernel writes the user's settings when it shuts down.
    const CDynamicArray<CString>* extraItems = nullptr;
    bool writeUserSettings = true;
    // Window: the caller's window, which the caller keeps; without one a
    // window of this title and size is made on the window layer (a size of 0
    // takes the kernel's screen size, else 1024 x 768; it stays within the
    // desktop, which headless makes room for it).
    HWND window = nullptr;
    std::string windowTitle = "zptool";
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // Graphics: the Direct3D back end (empty: the configured one, else the
    // null device, with a warning) and who owns the services.
    std::string backend;
    EngineServices services = EngineServices::Kernel;
    // Called once the back end is chosen and set, before the service is
    // made; false stops the stage (the caller says why).
    std::function<bool(const char* backend)> backendChosen;
    // Own services: called between making the graphics service and starting it.
    std::function<void(ZP_GRAPHICS& graphics)> graphicsMade;
    // The record of the GL programs the driver compiled, read before the
    // service starts and written when it goes (empty: none).
    std::string glProgramsFile;
    // Gui: the display it draws on (null: the graphics service's, which
    // needs the graphics stage).
    GuiDisplay* guiDisplay = nullptr;
    // Scene: whether the scene is the process's (g_scene); a scene kept
    // unseen sends no new skeleton's events to its listener.
    bool publishScene = true;
    // Core: the entity made by class name (empty: the kernel's start entity).
    std::string coreClass;
};

class EngineStart
{
public:
    EngineStart();
    explicit EngineStart(const EngineStartOptions& options);
    // Takes down what is still up.
    ~EngineStart();
    EngineStart(const EngineStart&) = delete;
    EngineStart& operator=(const EngineStart&) = delete;

    // Read by each stage as it comes up.
    EngineStartOptions& Options() { return m_options; }

    // Makes the GUI manager or the scene ahead of its start, where the game's
    // start-up makes them before the services that find them; its place in
    // the order is taken when it starts. False for another stage, or one
    // already prepared or up.
    bool Prepare(EngineStage stage);
    // Brings the stage up; false when a stage it needs is not up, when it is
    // up already, or when it fails (Failure and Error say which). A failed
    // stage leaves nothing of its own behind.
    bool Start(EngineStage stage);
    // Takes down the stage and every stage that came up after it, in reverse.
    void StopFrom(EngineStage stage);
    // Takes every stage down, in reverse.
    void Stop();

    bool IsUp(EngineStage stage) const;
    // The stages up (or prepared), in the order they came up.
    const std::vector<EngineStage>& Stages() const { return m_order; }
    EngineStartFailure Failure() const { return m_failure; }
    const std::string& Error() const { return m_error; }
    // The back end the window and graphics stages chose.
    const std::string& Backend() const { return m_backend; }

    ZP_CPU* Kernel() const { return m_kernel.get(); }
    ZP_IO_SERVICE* Files() const { return m_files.get(); }
    HWND Window() const { return m_window; }
    ZP_GRAPHICS* Graphics() const { return m_graphics; }
    ZP_GEOMETRY* Geometry() const { return m_geometry; }
    SoundService* Sound() const { return m_sound; }
    GuiManager* Gui() const { return m_gui.get(); }
    ZP_SCENE* Scene() const { return m_scene.get(); }
    ZP_MEL_OBJECT* Core() const { return m_core; }

private:
    enum class State : uint8_t
    {
        Down,
        Prepared,
        Up,
    };

    bool Fail(EngineStartFailure failure, const std::string& error);
    bool CheckNeeds(EngineStage stage);
    bool Bring(EngineStage stage);
    void TakeDown(EngineStage stage);
    // What goes once the kernel has released its services.
    void AfterKernel(std::function<void()> step);
    void RunAfterKernel();
    bool ResolveBackend();

    bool StartKernel();
    bool StartFiles();
    bool StartSettings();
    bool StartInput();
    bool StartWindow();
    bool StartGraphics();
    bool StartGeometry();
    bool StartSound();
    bool StartGui();
    void MakeScene();
    bool StartScene();
    bool StartCore();
    void StopSettings();
    void StopWindow();
    void StopGraphics();
    void StopGeometry();
    void StopSound();
    void StopGui();
    void StopScene();
    void StopCore();

    EngineStartOptions m_options;
    State m_states[kEngineStageCount] = {};
    std::vector<EngineStage> m_order;
    std::vector<std::function<void()>> m_afterKernel;
    EngineStartFailure m_failure = EngineStartFailure::None;
    std::string m_error;
    std::string m_backend;
    std::string m_backendAsked;
    bool m_backendChosen = false;

    std::unique_ptr<ZP_CPU> m_kernel;
    ZP_CPU* m_previousKernel = nullptr;
    std::unique_ptr<ZP_IO_SERVICE> m_files;
    ZP_IO_SERVICE* m_previousFiles = nullptr;
    HWND m_window = nullptr;
    bool m_ownWindow = false;
    std::string m_windowClass;
    ZP_GRAPHICS* m_graphics = nullptr;
    std::unique_ptr<ZP_GRAPHICS> m_ownGraphics;
    ZP_GRAPHICS* m_previousGraphics = nullptr;
    ZP_GEOMETRY* m_geometry = nullptr;
    std::unique_ptr<ZP_GEOMETRY> m_ownGeometry;
    ZP_GEOMETRY* m_previousGeometry = nullptr;
    SoundService* m_sound = nullptr;
    SoundService* m_previousSound = nullptr;
    std::unique_ptr<GuiManager> m_gui;
    class IGUI* m_previousGui = nullptr;
    std::unique_ptr<ZP_SCENE> m_scene;
    ZP_SCENE* m_previousScene = nullptr;
    bool m_sceneStarted = false;
    bool m_sceneShown = false;
    MelHandle m_coreHandle;
    ZP_MEL_OBJECT* m_core = nullptr;
};
