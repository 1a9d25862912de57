#pragma once
// The process-wide pointers and process state that every subsystem reads.
// Start-up sets them in its order and shutdown clears them in reverse; tests
// replace one for a scope with ScopedGlobal:
//
//     ZP_CPU kernel;
//     ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);

#include <cstdint>
#include <string>

class ZP_CPU;
class ZP_IO_SERVICE;
class ZP_GRAPHICS;
class ZP_GEOMETRY;
class SoundService;
class ZP_NET_STEAM;
class ZP_ATTRIBUTES;
class SettingsStore;
class ObjectRegistry;
class IGUI;
class ZP_SCENE;
class ZPSceneGraph;
class ZP_MODIFICATIONS;
class ZP_COMPILER;
class ZP_INPUT;
class TRANSLATE;
class WindowExtension;
class IDirectSound8;
struct ProcessState;
class gmMRVEffectManager;
class gmMRVSkillDatabase;
class gmMRVItemDatabase;
class ZP_XSHADER_MANAGER;
class ZP_FRAGMENT_MANAGER;
class AnimationLibrary;
struct MeshDrawState;
struct GuiPopupState;
class CString;
class ZP_PROSTPROCESS_MANAGER;
class ZPPostFxDifract;
class AchievementList;
class GMMRV_MISSION_END_INTERFACE;
struct HexmapSettings;
class LogicWorldGame;
class LogicDecisionObserver;
class LogicReservationObserver;
class LogicDebugTextSink;

inline ZP_CPU* g_kernel = nullptr;
inline ZP_IO_SERVICE* g_ioService = nullptr;
inline ZP_GRAPHICS* g_graphics = nullptr;
inline ZP_GEOMETRY* g_geometry = nullptr;
// The sound service as its constructor published it (cleared by its
// destructor), and the device it made; the sound objects reach both here.
inline SoundService* g_soundService = nullptr;
inline IDirectSound8* g_soundDevice = nullptr;
inline ZP_NET_STEAM* g_netService = nullptr;
inline ZP_ATTRIBUTES* g_memoryStatistics = nullptr;
// The settings variables and the script compiler behind them; the script
// library registers its store before main (RegisterProcessSettings).
inline SettingsStore* g_settingsStore = nullptr;
// The registry ZPUID::GetObject resolves through: the newest kernel's; null
// before the kernel exists and after it is gone (every id then resolves to
// null).
inline ObjectRegistry* g_objectRegistry = nullptr;
// The GUI manager and the scene; null until start-up makes them.
inline IGUI* g_gui = nullptr;
inline ZP_SCENE* g_scene = nullptr;
// The scene's object tree as the geometry service and the scene objects
// reach it; the scene sets it while it lives.
inline ZPSceneGraph* g_sceneGraph = nullptr;
// The mods and maps manager, the script compiler and the process's start-up
// state: each is made on first use (GetModifications, GetScriptCompiler,
// GetProcessState) unless a test put its own here first. The engine heap is
// not among them: it serves operator new from before main to after the last
// static destructor, so it cannot be swapped for a scope.
inline ZP_MODIFICATIONS* g_modifications = nullptr;
inline ZP_COMPILER* g_scriptCompiler = nullptr;
inline ProcessState* g_processState = nullptr;
// The input map; the kernel's start-up makes it after the settings.
inline ZP_INPUT* g_input = nullptr;
// The first live text table; texts are asked for through it.
inline TRANSLATE* g_translate = nullptr;
// The object viewer's window extension, present in "ObjViewer" mode.
inline WindowExtension* g_windowExtension = nullptr;
// The effect manager the game core owns; null outside a game.
inline gmMRVEffectManager* g_effectManager = nullptr;
// The skill and item databases the game core owns; null outside a game.
inline gmMRVSkillDatabase* g_skillDatabase = nullptr;
inline gmMRVItemDatabase* g_itemDatabase = nullptr;
// The game core's achievement list, null while none is made.
inline AchievementList* g_achievementList = nullptr;
// The mission-end screen, published by its constructor and cleared by its
// destructor.
inline GMMRV_MISSION_END_INTERFACE* g_missionEndInterface = nullptr;
// The hex map's settings, one record for the process whose members are bound
// to the settings of their names (hexmap/zp_hexmap_settings.h; defined by the
// hexmap library).
extern HexmapSettings g_hexmapSettings;
// The game the computer opponent's planner plays, and the observers a tool
// or test sets on its decisions, its reservations and its debug view's text;
// null when none is set.
inline LogicWorldGame* g_logicWorldGame = nullptr;
inline LogicDecisionObserver* g_logicDecisions = nullptr;
inline LogicReservationObserver* g_logicReservations = nullptr;
inline LogicDebugTextSink* g_logicDebugText = nullptr;
// The xshader and fragment managers: each publishes itself while it lives.
inline ZP_XSHADER_MANAGER* g_xshaderManager = nullptr;
inline ZP_FRAGMENT_MANAGER* g_fragmentManager = nullptr;
// The first post-process manager and the first distortion effect
// constructed, while each lives; the distortion material reads the scene
// copy of the effect.
inline ZP_PROSTPROCESS_MANAGER* PostProcessManagerInstance = nullptr;
inline ZPPostFxDifract* ActiveDifractEffect = nullptr;
// What the geometry service tells the meshes it draws about the current
// frame (mesh/zp_rc_mesh.h; defined by the mesh library).
extern MeshDrawState g_meshDraw;
// The folder of the mesh file being read (up to its last separator), so that
// its meshes find the textures beside it; empty between reads.
inline std::string g_meshFileFolder;
// The animation library the geometry service owns, through which meshes
// bind their bones to animation files; null without a service.
inline AnimationLibrary* g_meshAnimations = nullptr;
// Turns off the meshes' frustum tests (the game core, while it draws the
// minimap).
inline bool MeshNoCullSwitch = false;
// While a movie file is read: the folder of the file (the mesh readers find
// what mesh parts name through it; defined by the effects library) and the
// reading flag.
extern CString CurrentModelFolder;
inline bool MovieReadingFlag = false;
// The open popup (drop list or menu) and the window that opened it
// (gui/gui_manager.h; defined by the GUI library).
extern GuiPopupState g_guiPopup;
// The 37 standard icon cells {u0, v0, u1, v1}; the GUI manager's Init fills
// them.
inline float g_stdIconCells[37][4] = {};
// Bytes of all texture objects the texture manager holds (diagnostics log).
inline uint32_t g_totalTextureBytes = 0;
// Bytes held in vertex and index buffers made through the graphics service.
inline uint32_t g_d3dBufferBytes = 0;
// Per-frame statistics the scene objects count and phase 1 zeroes.
inline uint32_t g_drawCounters[2] = {0, 0};
// The pass the scene is drawn for by the post-process effects: 1 the normal
// and glow pass, 8 the distortion pass. Draw records carry the pass mask
// compared with it.
inline uint32_t PostEffectPassMask = 1;
// True while a set is culled or drawn by the geometry service.
inline uint8_t collectingVisibility = 0;
// 0 solid drawing; 1 and 2 are debugging modes (SetFillMode). Nothing in the
// engine changes it; a debugger or test may.
inline int32_t wireframeMode = 0;
// The per-object light switch: while on, a lit block takes the light its
// draw names (LightId); some screens turn it off while they show a scene of
// their own.
inline uint8_t ObjectLightSwitch = 1;
// While 0, no road answers a ray test: road editing and junction rebuilds
// cast their own rays through the strips down to the ground.
inline uint8_t RoadPickEnabled = 1;
// Set by the game core while it draws the minimap picture.
inline uint8_t g_minimapRendering = 0;

// Graphics flags read from the settings. The font flags: Init sets them from
// Utf8Texts and BreakWorld.
inline bool g_fontUtf8Texts = false;
inline bool g_fontBreakWords = false;
// The tools scale as the scene-object classes read it; SetRenderParams
// publishes it.
inline float g_toolsScale = 0.01f;
// Set by every texture constructor when the integer variable
// ColorTextureMipDepth is 1: texture files then show their mip levels in
// colours.
inline bool g_colorTextureMipDepth = false;

// Process flags that the kernel reads; the process's start-up and window
// procedure keep them.
struct ProcessFlags
{
    bool framesRunning = false;
    bool windowActive = false;
    // Frames keep running while the window is inactive (BackgroundExecute).
    bool backgroundExecution = false;
};
inline ProcessFlags g_processFlags;

// The desktop size as start-up read it; 0 until it is known.
inline int32_t g_desktopWidth = 0;
inline int32_t g_desktopHeight = 0;

// The minor game version from "version.txt" (0 when the file is missing).
inline int32_t g_gameMinorVersion = 0;

// Puts a value into a process-wide variable for a scope and restores the old
// one on every way out.
template <class T>
class ScopedGlobal
{
public:
    ScopedGlobal(T*& slot, T* value) : m_slot(slot), m_previous(slot) { slot = value; }
    ~ScopedGlobal() { m_slot = m_previous; }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

private:
    T*& m_slot;
    T* m_previous;
};

template <class T>
class ScopedValue
{
public:
    ScopedValue(T& slot, const T& value) : m_slot(slot), m_previous(slot) { slot = value; }
    ~ScopedValue() { m_slot = m_previous; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_slot;
    T m_previous;
};
