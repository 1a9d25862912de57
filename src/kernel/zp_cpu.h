#pragma once
// ZP_CPU: the kernel. One instance, created first by start-up and destroyed
// last, reached through g_kernel (zp_globals.h). It creates services and
// entities by class name (ZP_MEL), steps them every frame in fixed phases and
// through the chains, issues object ids, delivers messages and event
// broadcasts, writes "run.log", keeps the time step, the user folders, the
// settings access by name and type, and a few registry values.
//
// The window geometry, clipboard and gamma operations and the script runner
// join the interface with the process, window and script subsystems.

#include "kernel/zp_array.h"
#include "kernel/zp_events.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_message.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdarg>
#include <cstdint>

class ZP_CHAIN;
class ZP_CHAINS_MANAGER;
class SettingsStore;
struct ZP_SCRIPT_NATIVE_FUNCTION;
class ZP_REGISTRY_VALUES;
class ObjectRegistry;
class FrameTimer;
class ZP_ATTRIBUTES;

using KernelCallback = void (*)();

#define ZP_PRINTF(a, b) __attribute__((format(printf, a, b)))

class ZP_CPU_INTERFACE
{
public:
    virtual ~ZP_CPU_INTERFACE() = default;

    virtual MelHandle CreateObject(const char* className) = 0;
    virtual void DestroyObject(const MelHandle& handle) = 0;
    virtual void DestroyObjectLater(const MelHandle& handle) = 0;
    virtual void Trace(const char* format, ...) ZP_PRINTF(2, 3) = 0;
    virtual void TraceV(const char* format, va_list args) = 0;
    virtual void Error(const char* format, ...) ZP_PRINTF(2, 3) = 0;
    virtual void ErrorV(const char* format, va_list args) = 0;
    virtual void Warning(const char* format, ...) ZP_PRINTF(2, 3) = 0;
    virtual void WarningV(const char* format, va_list args) = 0;
    // args: an already started argument list.
    virtual void PushLogContext(const char* format, va_list args) = 0;
    virtual void PopLogContext() = 0;
    virtual ZP_MEL_OBJECT* GetObject(const MelHandle& handle) = 0;
    virtual MelHandle FindFirstObject(const char* className) = 0;
    virtual MelHandle FindNextObject() = 0;
    virtual ZP_CHAINS_MANAGER* GetChainsManager() = 0;
    virtual ZP_MEL_OBJECT* GetService(const char* className) = 0;
    virtual ZP_MEL_OBJECT* FindService(const char* className) = 0;
    virtual void ReleaseService(const char* className) = 0;
    // The receiver's result, 0 when the handle does not resolve.
    template <class... A>
    int32_t SendMessage(const MelHandle& handle, const char* signature, const A&... args)
    {
        auto pack = PackMessage(signature, args...);
        return SendMessageArgs(handle, pack.Args());
    }
    virtual int32_t SendMessageArgs(const MelHandle& handle, const MessageArgs& args) = 0;
    virtual void* GetWindow() = 0;
    virtual void SetWindow(void* window) = 0;
    virtual float GetTimeStep() = 0;
    virtual float GetRealTimeStep() = 0;
    virtual float GetFrameRate() = 0;
    virtual const char* GetSaveFolder() = 0;
    virtual const char* GetDebugFolder() = 0;
    virtual void ExpandVariables(CString& out, const char* text) = 0;
    // Compiles a script file and runs its main function.
    virtual bool RunScript(const char* fileName) = 0;
    virtual bool SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function) = 0;
    virtual bool SelectLanguage(CString& text, const char* language) = 0;
    virtual bool CollapseFolderVariable(CString& out, const char* path, const char* variableName) = 0;
    virtual bool QueryIntVar(const char* name, int32_t& value) = 0;
    // The found flags may be null.
    virtual int32_t GetIntVar(const char* name, bool* found) = 0;
    virtual float GetFloatVar(const char* name, bool* found) = 0;
    virtual const char* GetStringVar(const char* name, bool* found) = 0;
    virtual int32_t GetIntVarAt(const char* name, int32_t index, bool* found) = 0;
    virtual float GetFloatVarAt(const char* name, int32_t index, bool* found) = 0;
    virtual const char* GetStringVarAt(const char* name, int32_t index, bool* found) = 0;
    virtual void Quit() = 0;
    virtual void SetRestartEntity(const char* className) = 0;
    virtual bool SetIntVar(const char* name, int32_t value) = 0;
    virtual bool SetFloatVar(const char* name, float value) = 0;
    virtual bool SetStringVar(const char* name, const char* text) = 0;
    virtual bool CreateScriptVariable(const char* name, const char* typeName, int32_t count, uint8_t flag) = 0;
    virtual void AddCallback(KernelCallback callback) = 0;
    virtual void RemoveCallback(KernelCallback callback) = 0;
    virtual void RegisterObjectTo(void* address, uint32_t kindTag, ZPUID& id) = 0;
    virtual ZPUID RegisterObject(void* address, uint32_t kindTag) = 0;
    virtual void UnregisterObject(const ZPUID& id) = 0;
    virtual bool IsObjectValid(const ZPUID& id) = 0;
    virtual void AddProcessHook(ProcessHook hook) = 0;
    virtual void RemoveProcessHook(ProcessHook hook) = 0;
    template <class... A>
    void DeclareEvent(const char* eventName, const char* signature, const A&... args)
    {
        auto pack = PackMessage(signature, args...);
        DeclareEventArgs(eventName, pack.Args());
    }
    virtual void DeclareEventArgs(const char* eventName, const MessageArgs& args) = 0;
    virtual void SetTimeScale(float scale) = 0;
    virtual float GetTimeScale() = 0;
    virtual bool ObjectExists(const MelHandle& handle) = 0;
    virtual bool WriteRegistryBinary(const char* name, const void* data, uint32_t size) = 0;
    virtual bool ReadRegistryBinary(const char* name, void* buffer, uint32_t size) = 0;
    virtual bool WriteRegistryString(const char* name, const char* text) = 0;
    virtual bool ReadRegistryString(const char* name, char* buffer, uint32_t size) = 0;
    virtual bool IsActive() = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool WriteRegistryDword(const char* name, uint32_t value) = 0;
    virtual bool ReadRegistryDword(const char* name, uint32_t& value) = 0;
    virtual const char* GetStartEntity() = 0;
    virtual void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void AddObjectRef(const MelHandle& handle) = 0;
    virtual void RemoveObjectRef(const MelHandle& handle) = 0;
    // Growable buffers from the engine heap, one zero byte always after the
    // data (not counted). count 0 appends the whole text.
    virtual char* AppendText(const char* text, char*& buffer, uint32_t& length, uint32_t count) = 0;
    virtual bool AppendBytes(const void* data, char*& buffer, uint32_t& length, uint32_t count) = 0;
    // 0x40, 0x20, the count (32-bit little endian), the bytes.
    virtual bool AppendBlock(const void* data, char*& buffer, uint32_t& length, uint32_t count) = 0;
    virtual void SaveUserSettings() = 0;
};

// The user's folders as the kernel names them: the documents folder, then
// "My Games" and the product folder below it (backslash-joined, the engine's
// form). False, with all three empty, when no documents folder is known.
bool GetUserFolderNames(CString& documents, CString& myGames, CString& user);

// "$(Name)" expansion against a settings table (ZP_CPU::ExpandVariables).
// Values that hold references are expanded in turn, at most
// EXPAND_MAX_DEPTH levels deep; a deeper reference becomes empty with a
// warning.
constexpr int32_t EXPAND_MAX_DEPTH = 16;
// The longest variable name and the longest value text taken.
constexpr uint32_t EXPAND_MAX_TEXT = 4095;
void ExpandVariablesIn(SettingsStore& settings, CString& out, const char* text);

class ZP_CPU final : public ZP_CPU_INTERFACE
{
public:
    // The settings live in that store (the process store when null). Sets up
    // the user folders, their variables and "run.log".
    explicit ZP_CPU(SettingsStore* settings = nullptr);
    ~ZP_CPU() override;
    ZP_CPU(const ZP_CPU&) = delete;
    ZP_CPU& operator=(const ZP_CPU&) = delete;

    // Built-in script types, the extra items and the settings files.
    bool Init(const CDynamicArray<CString>* extraItems);
    void LoadSettingsFiles();
    // One frame; false when the main loop shall close the window.
    bool Process();
    void Shutdown();
    void WriteLog(const char* prefix, const char* format, va_list args);
    // The desktop's clipboard text (the window layer's; a process-local one
    // headless).
    static bool GetClipboardText(CString& text);
    static bool SetClipboardText(const char* text);

    // Public for the game core: a battle run unseen steps 1.0 s per frame.
    bool fixedStepEnabled = false;
    float fixedStep = 0.05f;
    // Set by the game core while a battle is simulated unseen: no sound is
    // created or played meanwhile.
    bool unseenSimulation = false;

    // Interface.
    MelHandle CreateObject(const char* className) override;
    void DestroyObject(const MelHandle& handle) override;
    void DestroyObjectLater(const MelHandle& handle) override;
    void Trace(const char* format, ...) override ZP_PRINTF(2, 3);
    void TraceV(const char* format, va_list args) override;
    void Error(const char* format, ...) override ZP_PRINTF(2, 3);
    void ErrorV(const char* format, va_list args) override;
    void Warning(const char* format, ...) override ZP_PRINTF(2, 3);
    void WarningV(const char* format, va_list args) override;
    void PushLogContext(const char* format, va_list args) override;
    void PopLogContext() override;
    ZP_MEL_OBJECT* GetObject(const MelHandle& handle) override;
    MelHandle FindFirstObject(const char* className) override;
    MelHandle FindNextObject() override;
    ZP_CHAINS_MANAGER* GetChainsManager() override { return m_chains; }
    ZP_MEL_OBJECT* GetService(const char* className) override;
    ZP_MEL_OBJECT* FindService(const char* className) override;
    void ReleaseService(const char* className) override;
    int32_t SendMessageArgs(const MelHandle& handle, const MessageArgs& args) override;
    void* GetWindow() override { return m_window; }
    void SetWindow(void* window) override { m_window = window; }
    float GetTimeStep() override;
    float GetRealTimeStep() override;
    float GetFrameRate() override;
    const char* GetSaveFolder() override { return m_saveFolder.GetText(); }
    const char* GetDebugFolder() override { return m_debugFolder.GetText(); }
    void ExpandVariables(CString& out, const char* text) override;
    bool RunScript(const char* fileName) override;
    bool SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function) override;
    bool SelectLanguage(CString& text, const char* language) override;
    bool CollapseFolderVariable(CString& out, const char* path, const char* variableName) override;
    bool QueryIntVar(const char* name, int32_t& value) override;
    int32_t GetIntVar(const char* name, bool* found) override;
    float GetFloatVar(const char* name, bool* found) override;
    const char* GetStringVar(const char* name, bool* found) override;
    int32_t GetIntVarAt(const char* name, int32_t index, bool* found) override;
    float GetFloatVarAt(const char* name, int32_t index, bool* found) override;
    const char* GetStringVarAt(const char* name, int32_t index, bool* found) override;
    void Quit() override { m_quit = true; }
    void SetRestartEntity(const char* className) override;
    bool SetIntVar(const char* name, int32_t value) override;
    bool SetFloatVar(const char* name, float value) override;
    bool SetStringVar(const char* name, const char* text) override;
    bool CreateScriptVariable(const char* name, const char* typeName, int32_t count, uint8_t flag) override;
    void AddCallback(KernelCallback callback) override;
    void RemoveCallback(KernelCallback callback) override;
    void RegisterObjectTo(void* address, uint32_t kindTag, ZPUID& id) override;
    ZPUID RegisterObject(void* address, uint32_t kindTag) override;
    void UnregisterObject(const ZPUID& id) override;
    bool IsObjectValid(const ZPUID& id) override;
    void AddProcessHook(ProcessHook hook) override;
    void RemoveProcessHook(ProcessHook hook) override;
    void DeclareEventArgs(const char* eventName, const MessageArgs& args) override;
    void SetTimeScale(float scale) override { m_timeScale = scale; }
    float GetTimeScale() override { return m_timeScale; }
    bool ObjectExists(const MelHandle& handle) override { return GetObject(handle) != nullptr; }
    bool WriteRegistryBinary(const char* name, const void* data, uint32_t size) override;
    bool ReadRegistryBinary(const char* name, void* buffer, uint32_t size) override;
    bool WriteRegistryString(const char* name, const char* text) override;
    bool ReadRegistryString(const char* name, char* buffer, uint32_t size) override;
    bool IsActive() override { return m_active; }
    void SetActive(bool active) override { m_active = active; }
    bool WriteRegistryDword(const char* name, uint32_t value) override;
    bool ReadRegistryDword(const char* name, uint32_t& value) override;
    const char* GetStartEntity() override { return m_startEntity.GetText(); }
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void AddObjectRef(const MelHandle& handle) override;
    void RemoveObjectRef(const MelHandle& handle) override;
    char* AppendText(const char* text, char*& buffer, uint32_t& length, uint32_t count) override;
    bool AppendBytes(const void* data, char*& buffer, uint32_t& length, uint32_t count) override;
    bool AppendBlock(const void* data, char*& buffer, uint32_t& length, uint32_t count) override;
    void SaveUserSettings() override;

    // Beyond the interface.
    ZP_MEL& GetMel() { return m_mel; }
    ZP_CHAIN& GetSystemChain() { return *m_systemChain; }
    ObjectRegistry& GetObjectRegistry() { return *m_ids; }
    FrameTimer& GetFrameTimer() { return *m_frameTimer; }
    SettingsStore& GetSettings() { return *m_settings; }
    const char* GetUserFolder() const { return m_userFolder.GetText(); }
    bool IsQuitting() const { return m_quit; }
    const CDynamicArray<CString>& GetExtraItems() const { return m_extraItems; }
    const CDynamicArray<MelHandle>& GetObjectRefs() const { return m_objectRefs; }
    ZP_ATTRIBUTES* GetMemoryStatistics() const { return m_memoryStatistics; }
    void SetMemoryStatistics(ZP_ATTRIBUTES* statistics) { m_memoryStatistics = statistics; }
    // Marks that the user's settings are not saved at shutdown.
    void SkipUserSettingsSave() { m_saveUserSettings = false; }
    // The file service's share of the frame step (one chunk of background
    // loading), called first; none until the file service installs it.
    void SetBackgroundLoadStep(KernelCallback step) { m_backgroundLoadStep = step; }

private:
    void SetupFolders();
    void DeclareKernelVariables();
    void ProcessSystemChain(uint32_t flagBit, int32_t phase);
    // Takes a live instance out of every chain it belongs to; false when the
    // handle does not resolve.
    bool LeaveChains(const MelHandle& handle);
    ZP_REGISTRY_VALUES& Registry();

    SettingsStore* m_settings;
    ZP_ATTRIBUTES* m_memoryStatistics = nullptr;
    void* m_window = nullptr;
    float m_timeScale = 1.0f;
    float m_globalTimeScale = 1.0f;
    bool m_active = true;
    ObjectRegistry* m_ids;
    CDynamicArray<MelHandle> m_objectRefs;
    CDynamicArray<KernelCallback> m_callbacks;
    EventHooks m_events;
    CDynamicArray<CString> m_extraItems;
    ZP_MEL m_mel;
    ZP_CHAINS_MANAGER* m_chains;
    ZP_CHAIN* m_systemChain;
    CString m_startEntity;
    bool m_quit = false;
    bool m_saveUserSettings = true;
    FrameTimer* m_frameTimer;
    CString m_userFolder;
    CString m_saveFolder;
    CString m_debugFolder;
    ZP_REGISTRY_VALUES* m_registry = nullptr;
    KernelCallback m_backgroundLoadStep = nullptr;
    ObjectRegistry* m_previousIds = nullptr;
    ZP_CPU* m_previousKernel = nullptr;
};

// The kernel's start-up lines: version, build, build sign and start time.
void SFLogVersion();
// The texts SFLogVersion made, for other writers ("" before it ran).
const char* GetVersionText();
const char* GetBuildText();
// "Start time : DD-MM-YYYY hh:mm:ss" as the start-up lines logged it (the
// local time of the first call when they never ran).
const char* GetStartTimeText();
// The build sign (32 lower-case hexadecimal digits) the start-up lines log.
const char* GetBuildSign();

// Deletes "$(UserFolder)\user.ini" and keeps the kernel from writing it again
// at shutdown.
void DeleteUserSettingsFile();
