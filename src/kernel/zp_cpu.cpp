/*
 * Sets up the kernel and drives its frames. The constructor prepares the folders and variables,
 * Init loads the settings files, Process runs one frame, and Shutdown saves the settings and tears
 * the objects down. Objects are reached by handle through m_mel and leave their chains before they
 * are released. Services are objects looked up by class name and kept on m_systemChain, where
 * their flag bits choose the stages of the frame that call them. Two globals point at the serving
 * kernel's object registry and at the kernel that expands file names.
 */
#include "kernel/zp_cpu.h"

#include "kernel/zp_chains.h"
#include "kernel/zp_frame_timer.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_registry_values.h"
#include "kernel/zp_settings_store.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <string>
#include <utility>

extern int32_t LogToDebugOutput;

// Commands one call of a script may run before it is stopped with an error;
// 0 lets it run for ever.
int32_t lScriptStepLimit = 100000000;
ZP_KERNEL_SETTING(lScriptStepLimit);

namespace {

constexpr uint32_t kWmActivate = 0x0006;
constexpr const char* kStartEntity = "GMMRVCORE";

// The kernel whose expansion the settings writer uses for its file names.
ZP_CPU* s_expandingKernel = nullptr;

void ExpandSettingsName(CString& out, const char* name)
{
    // This function gets no kernel as an argument, so it takes the serving one from
    // s_expandingKernel; without one the name is used as it stands.
    if (s_expandingKernel)
        s_expandingKernel->ExpandVariables(out, name);
    else
        out = name;
}

// Folders are made whole: the documents folder itself need not exist here.
void CreateFolder(const CString& folder)
{
    if (!folder.IsEmpty())
        CreateDirectories(folder.GetText());
}

// The player's own settings file could not be read whole (a NUL byte, a broken
// comment or string, a bad include): the exit save would write back only what
// was read, so the file as it was is kept beside it, one copy replaced each time.
void KeepUnreadUserSettings(const CString& userFile)
{
    constexpr uint64_t kMaxSettingsBytes = 64ull << 20;
    std::string bytes;
    // Gives up quietly when there is nothing to keep, as on a first run with no file yet, and for
    // a file above the limit of 64 MiB.
    if (!ReadWholeFile(ResolvePath(userFile.GetText()).c_str(), bytes, kMaxSettingsBytes))
        return;
    std::string reason;
    if (!ReplaceFileContents(ResolvePath((userFile + ".bad").GetText()).c_str(), bytes, &reason))
    {
        LogError("%s could not be read whole and could not be kept as user.ini.bad: %s", userFile.GetText(),
                 reason.c_str());
        return;
    }
    LogWarning("%s could not be read whole: kept as user.ini.bad", userFile.GetText());
}

// A run that ended while it saved the settings (killed, or stopped by a
// file-size limit) left the new file half-written beside the old one.
void RemoveUnfinishedSave(const CString& userFile)
{
    std::string leftover = ResolvePath((userFile + ".tmp").GetText());
    // Only a plain file or a link is removed; a folder of that name stays where it is.
    if (!IsSymbolicLink(leftover.c_str()) && !IsRegularFile(leftover.c_str()))
        return;
    if (DeleteFileA(leftover.c_str()))
        LogWarning("Settings: removed \"%s\", left by a save that did not finish", leftover.c_str());
}

} // namespace

// A null store means the global one. The system chain is made outside the manager and with bit 0,
// so it takes up no slot, leaves no mark in its members' masks and is not touched by LeaveChains.
ZP_CPU::ZP_CPU(SettingsStore* settings)
    : m_settings(settings ? settings : g_settingsStore),
      m_ids(new ObjectRegistry),
      m_mel(*this),
      m_chains(new ZP_CHAINS_MANAGER(*this)),
      m_systemChain(new ZP_CHAIN(*this, "system", 0, 0)),
      m_frameTimer(new FrameTimer)
{
    // Kernels nest (tests make one inside another): the newest serves, and
    // the one before it serves again once it is gone.
    m_previousIds = g_objectRegistry;
    g_objectRegistry = m_ids;
    m_previousKernel = s_expandingKernel;
    s_expandingKernel = this;
    m_settings->SetFileNameExpander(ExpandSettingsName);
    LogSetDebugOutput(&LogToDebugOutput);
    SetupFolders();
    DeclareKernelVariables();
}

ZP_CPU::~ZP_CPU()
{
    // A kernel that was not shut down still releases what it holds, while
    // everything the instances may call is alive.
    m_systemChain->RemoveAll();
    m_mel.Teardown();
    delete m_chains;
    m_chains = nullptr;
    delete m_systemChain;
    m_systemChain = nullptr;
    delete m_registry;
    delete m_frameTimer;
    // Gives the registry back only if this kernel is the one serving; a newer kernel's registry is
    // left in place.
    if (g_objectRegistry == m_ids)
        g_objectRegistry = m_previousIds;
    delete m_ids;
    if (s_expandingKernel == this)
    {
        s_expandingKernel = m_previousKernel;
        // With an earlier kernel left, ExpandSettingsName simply serves that one from now on. Only
        // the last kernel to go takes the hooks out, as the settings store and the log can outlive
        // it.
        if (!m_previousKernel)
        {
            m_settings->SetFileNameExpander(nullptr);
            LogSetDebugOutput(nullptr);
        }
    }
}

// Sets the folder variables first, because the paths below are expanded from them, then creates
// the folders from the outside in.
void ZP_CPU::SetupFolders()
{
    CString documents, myGames, user;
    if (GetUserFolderNames(documents, myGames, user))
    {
        const std::pair<const char*, const CString*> folders[] = {
            {"UserDocumentsFolder", &documents}, {"MyGamesFolder", &myGames}, {"UserFolder", &user}};
        for (const auto& [name, value] : folders)
        {
            m_settings->DeclareVariable(name, SettingKind::String);
            SetStringVar(name, value->GetText());
        }
    }
    else
        LogError("No documents folder: the user folder is unknown");

    // m_userFolder serves for a moment as scratch space for the games folder, so that this one
    // exists before the user folder inside it; the next expansion gives it its real value.
    ExpandVariables(m_userFolder, "$(MyGamesFolder)");
    CreateFolder(m_userFolder);
    ExpandVariables(m_userFolder, "$(UserFolder)");
    // Without a user folder the other folders would land at the root.
    if (m_userFolder.IsEmpty())
        return;
    CreateFolder(m_userFolder);
    m_settings->SetIncludeUserFolder(m_userFolder.GetText());
    // Comes after the folder was created, since the log file is opened inside it.
    LogSetFile(ResolvePath(std::string(m_userFolder.GetText()) + "\\run.log").c_str());

    ExpandVariables(m_debugFolder, "$(UserFolder)\\Debug");
    CreateFolder(m_debugFolder);
    CreateScriptVariable("DebugFolder", "string", 1, 0);
    SetStringVar("DebugFolder", m_debugFolder.GetText());

    ExpandVariables(m_saveFolder, "$(UserFolder)\\Save");
    CreateFolder(m_saveFolder);
}

void ZP_CPU::DeclareKernelVariables()
{
    // These defaults are set during construction, before Init reads the settings files.
    const std::pair<const char*, int32_t> variables[] = {
        {"bPerfExtEnable", 0}, {"BreakWorld", 0}, {"gstdProfileDeveloper", 0}, {"InitiativeDecrement", -1}};
    for (const auto& [name, value] : variables)
    {
        CreateScriptVariable(name, "int", 1, 0);
        SetIntVar(name, value);
    }
}

bool ZP_CPU::Init(const CDynamicArray<CString>* extraItems)
{
    m_settings->RegisterBuiltinKinds();
    if (extraItems)
        m_extraItems = *extraItems;
    LoadSettingsFiles();
    // A settings file that cannot be loaded does not make Init fail.
    return true;
}

// The order decides which value stays: the files under system come first, then the desktop size,
// then the player's own file. Of the five loads only the last is checked for success.
void ZP_CPU::LoadSettingsFiles()
{
    m_settings->LoadSettingsFile("system\\user.ini", SETTINGS_LOAD_USER_SETTABLE | SETTINGS_LOAD_SAVE);
    m_settings->LoadSettingsFile("system\\system.ini", 0);
    m_settings->LoadSettingsFile("system\\mutable.ini", SETTINGS_LOAD_USER_SETTABLE);
    m_settings->LoadSettingsFile("system\\language.ini", SETTINGS_LOAD_STRICT);
    // An unknown desktop size, zero or less, leaves the screen size as the files gave it. The
    // player's file is read later and can still choose another.
    if (g_desktopWidth > 0 && g_desktopHeight > 0)
    {
        SetIntVar("gScreenSizeX", g_desktopWidth);
        SetIntVar("gScreenSizeY", g_desktopHeight);
    }
    if (!m_userFolder.IsEmpty())
    {
        CString userFile;
        ExpandVariables(userFile, "$(UserFolder)\\user.ini");
        RemoveUnfinishedSave(userFile);
        bool loaded = m_settings->LoadSettingsFile(userFile.GetText(),
                                                   SETTINGS_LOAD_SAVE | SETTINGS_LOAD_STRICT | SETTINGS_LOAD_LOG);
        // A load can succeed and still have skipped part of the file, so both are tested.
        // LastSettingsLoadWhole speaks of the latest load, so no other load may come between.
        if (!loaded || !m_settings->LastSettingsLoadWhole())
            KeepUnreadUserSettings(userFile);
    }

    // Declared only after the files are read, so that a file which already used the reserved name
    // shows up here.
    if (!m_settings->HasVariable("gOpaqueColorKey"))
        m_settings->DeclareVariable("gOpaqueColorKey", SettingKind::Int);
    else
        LogError("System reserved variable name used: 'gOpaqueColorKey'");

    m_startEntity = kStartEntity;
    bool found = false;
    // The found flag tells a variable that is missing from one set to 0; a missing one leaves
    // m_timeScale as it was.
    float scale = GetFloatVar("fTimeScale", &found);
    if (found)
        m_timeScale = scale;
    scale = GetFloatVar("fGlobalTimeScale", &found);
    if (found)
        m_globalTimeScale = scale;
}

void ZP_CPU::ProcessSystemChain(uint32_t flagBit, int32_t phase)
{
    // The walk steps past a service before calling it, so a service may leave the system chain
    // during its own Process.
    for (ZP_MEL_OBJECT* service = m_systemChain->First(); service; service = m_systemChain->Next())
        if (service->GetFlags() & flagBit)
            service->Process(phase);
}

bool ZP_CPU::Process()
{
    // A skipped frame returns true like a finished one; false is kept for m_quit.
    if (!m_active && !g_processFlags.backgroundExecution)
        return true;
    if (m_quit)
        return false;
    if (m_backgroundLoadStep)
        m_backgroundLoadStep();
    // Objects given to DestroyObjectLater are released here, at the start of a frame, before any
    // service, callback or chain member of this frame runs.
    m_mel.ProcessQueuedReleases();
    // The phase a service gets is half the flag that selected it. One with flags 18, that is 2 and
    // 16, is called twice a frame: with phase 1 here, and with phase 8 between the two chain
    // passes.
    ProcessSystemChain(2, 1);
    ProcessSystemChain(8, 4);
    // A callback may add or remove callbacks: this frame calls the list as
    // it was.
    CDynamicArray<KernelCallback> callbacks(m_callbacks);
    for (KernelCallback callback : callbacks)
        callback();
    // Chains of group 0 run before all others, with phase 0; the other groups follow with phase 1
    // once the services of flag 16 have run.
    m_chains->ProcessChains(true, 0);
    ProcessSystemChain(16, 8);
    m_chains->ProcessChains(false, 1);
    ProcessSystemChain(4, 2);
    return true;
}

void ZP_CPU::Shutdown()
{
    // Saved first, while the settings and everything else are still in place.
    if (m_saveUserSettings)
        SaveUserSettings();
    m_systemChain->RemoveAll();
    m_settings->ClearScriptRunState();
    m_callbacks.RemoveAll();
    m_events = EventHooks();
    // The instances are torn down while the manager still has its chains, because an instance on
    // its way out may call into them.
    m_mel.Teardown();
    m_chains->DestroyAll();
    m_objectRefs.RemoveAll();
}

void ZP_CPU::SaveUserSettings()
{
    if (m_userFolder.IsEmpty())
        return;
    // The name is passed with its variable in it; the store expands it through ExpandSettingsName.
    m_settings->SaveSettingsFile("$(UserFolder)\\user.ini");
}

void DeleteUserSettingsFile()
{
    if (!g_kernel)
        return;
    CString file;
    g_kernel->ExpandVariables(file, "$(UserFolder)\\user.ini");
    // With no user folder the expanded path would not point into one, so nothing is deleted.
    if (*g_kernel->GetUserFolder())
        DeleteFileA(file.GetText());
    // The save at Shutdown would otherwise write the deleted file again.
    g_kernel->SkipUserSettingsSave();
}

MelHandle ZP_CPU::CreateObject(const char* className)
{
    return m_mel.Create(className);
}

// Takes the object out of every managed chain whose bit is in its mask. Returns false when the
// handle no longer resolves, which makes a second destruction of the same object do nothing.
bool ZP_CPU::LeaveChains(const MelHandle& handle)
{
    ZP_MEL_OBJECT* instance = GetObject(handle);
    if (!instance)
        return false;
    // Read once, because each Remove clears a bit of the instance's mask. A bit says nothing about
    // the slot, since MoveChain shifts chains about, so all slots are tried: mask 5 matches the
    // chains with bits 1 and 4 wherever they sit.
    uint32_t mask = instance->GetChainMask();
    for (int32_t i = 0; i < int32_t(ZP_CHAINS_MANAGER::kSlotCount); ++i)
    {
        ZP_CHAIN* chain = m_chains->GetChain(i);
        if (chain && (chain->GetBit() & mask))
            chain->Remove(handle);
    }
    return true;
}

void ZP_CPU::DestroyObject(const MelHandle& handle)
{
    // The chains come first because Remove needs a live instance to clear its mask bit. A
    // service's node on the system chain is not removed here; the next walk of that chain finds it
    // stale and drops it.
    if (!LeaveChains(handle))
        return;
    m_mel.Release(handle, false);
    RemoveObjectRef(handle);
}

void ZP_CPU::DestroyObjectLater(const MelHandle& handle)
{
    if (!LeaveChains(handle))
        return;
    // The instance lives on until a later frame releases it, but it is already out of the managed
    // chains and gets no more window messages through its reference.
    m_mel.QueueRelease(handle);
    RemoveObjectRef(handle);
}

ZP_MEL_OBJECT* ZP_CPU::GetObject(const MelHandle& handle)
{
    return m_mel.GetInstance(handle);
}

MelHandle ZP_CPU::FindFirstObject(const char* className)
{
    return m_mel.FindFirst(className);
}

MelHandle ZP_CPU::FindNextObject()
{
    // No argument says what is sought: the search under way is kept in m_mel. FindService starts a
    // search there too, so a service lookup does not belong between the steps of another search.
    return m_mel.FindNext();
}

ZP_MEL_OBJECT* ZP_CPU::GetService(const char* className)
{
    if (!className)
        return nullptr;
    // A service is made only on the first request; later ones get the same instance with its count
    // unchanged.
    if (ZP_MEL_OBJECT* existing = FindService(className))
        return existing;
    MelHandle created = m_mel.Create(className);
    ZP_MEL_OBJECT* service = m_mel.GetInstance(created);
    if (!service)
    {
        LogError("ERROR: %s, %d", "zp_cpu", 690);
        LogError("cant create service:");
        LogTrace("%s", className);
        return nullptr;
    }
    // Not every class used as a service derives from ZP_MEL_SERVICE; one that does not joins the
    // system chain without a count.
    if (auto* counted = dynamic_cast<ZP_MEL_SERVICE*>(service))
        counted->SetRefCount(1);
    m_systemChain->Add(created);
    return service;
}

ZP_MEL_OBJECT* ZP_CPU::FindService(const char* className)
{
    return m_mel.GetInstance(m_mel.FindFirst(className));
}

void ZP_CPU::ReleaseService(const char* className)
{
    // Lowers the count and nothing more: the service stays on the system chain. An unknown name or
    // an uncounted object is ignored.
    if (auto* counted = dynamic_cast<ZP_MEL_SERVICE*>(FindService(className)))
        counted->SetRefCount(counted->GetRefCount() - 1);
}

int32_t ZP_CPU::SendMessageArgs(const MelHandle& handle, const MessageArgs& args)
{
    // The 0 for a handle that does not resolve looks the same as a receiver answering 0.
    ZP_MEL_OBJECT* receiver = GetObject(handle);
    if (!receiver)
        return 0;
    MESSAGE message(args);
    return receiver->OnMessage(message);
}

void ZP_CPU::DeclareEventArgs(const char* eventName, const MessageArgs& args)
{
    m_events.Declare(eventName, args);
}

void ZP_CPU::AddProcessHook(ProcessHook hook)
{
    m_events.AddHook(hook);
}

void ZP_CPU::RemoveProcessHook(ProcessHook hook)
{
    m_events.RemoveHook(hook);
}

void ZP_CPU::AddCallback(KernelCallback callback)
{
    // Process calls every entry without a test, so null is refused. Each callback is held once, so
    // a single RemoveCallback ends it.
    if (callback && m_callbacks.Find(callback) < 0)
        m_callbacks.Add(callback);
}

void ZP_CPU::RemoveCallback(KernelCallback callback)
{
    int index = m_callbacks.Find(callback);
    if (index >= 0)
        m_callbacks.RemoveAt(uint32_t(index));
}

void ZP_CPU::RegisterObjectTo(void* address, uint32_t kindTag, ZPUID& id)
{
    m_ids->Add(address, kindTag, id);
}

ZPUID ZP_CPU::RegisterObject(void* address, uint32_t kindTag)
{
    return m_ids->Add(address, kindTag);
}

void ZP_CPU::UnregisterObject(const ZPUID& id)
{
    m_ids->Remove(id);
}

bool ZP_CPU::IsObjectValid(const ZPUID& id)
{
    return m_ids->IsValid(id);
}

float ZP_CPU::GetTimeStep()
{
    // The fixed step is given as it is, without either time scale. Otherwise a measured step of
    // 0.02 with both scales at 0.5 gives 0.005.
    if (fixedStepEnabled)
        return fixedStep;
    return m_frameTimer->GetStep() * m_globalTimeScale * m_timeScale;
}

float ZP_CPU::GetRealTimeStep()
{
    return fixedStepEnabled ? fixedStep : m_frameTimer->GetStep();
}

float ZP_CPU::GetFrameRate()
{
    float average = m_frameTimer->GetAverageStep();
    // An average step of 0.025 gives 40 frames a second; the test avoids dividing by zero when
    // there is no average.
    return average > 0.0f ? 1.0f / average : 0.0f;
}

void ZP_CPU::SetRestartEntity(const char* className)
{
    if (!className)
        return;
    m_startEntity = className;
    SetStringVar("sRestartEntity", className);
}

void ZP_CPU::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!g_processFlags.framesRunning)
        return;
    if (message == kWmActivate)
    {
        // The low word of wParam holds the activation state and the high word the minimised state,
        // so the high word is masked off: 0x00010000 means inactive although wParam is not zero.
        bool active = (wParam & 0xFFFF) != 0;
        g_processFlags.windowActive = active;
        g_processFlags.framesRunning = active;
        SetActive(active);
        if (!active)
            return;
    }
    // A receiver may add or remove references while it is called.
    CDynamicArray<MelHandle> receivers(m_objectRefs);
    // Each handle is resolved just before its call, so a receiver destroyed by an earlier one in
    // this loop is skipped.
    for (const MelHandle& handle : receivers)
        if (ZP_MEL_OBJECT* receiver = GetObject(handle))
            receiver->OnWindowMessage(message, wParam, lParam);
}

void ZP_CPU::AddObjectRef(const MelHandle& handle)
{
    // Held once at most, so a receiver gets each message a single time. Both ways of destroying an
    // object take its reference out again.
    if (m_objectRefs.Find(handle) < 0)
        m_objectRefs.Add(handle);
}

void ZP_CPU::RemoveObjectRef(const MelHandle& handle)
{
    int index = m_objectRefs.Find(handle);
    if (index >= 0)
        m_objectRefs.RemoveAt(uint32_t(index));
}

// The values live in a file in the user folder, not in the Windows registry. The store is made on
// first use, when the constructor has already settled m_userFolder, and kept until the destructor.
ZP_REGISTRY_VALUES& ZP_CPU::Registry()
{
    if (!m_registry)
    {
        // Without a user folder the store has no file: reads and writes fail.
        std::string path;
        if (!m_userFolder.IsEmpty())
            path = ResolvePath(std::string(m_userFolder.GetText()) + "\\" + REGISTRY_FILE_NAME);
        m_registry = new ZP_REGISTRY_VALUES(path.c_str());
    }
    return *m_registry;
}

bool ZP_CPU::WriteRegistryBinary(const char* name, const void* data, uint32_t size)
{
    return Registry().WriteBinary(name, data, size);
}

bool ZP_CPU::ReadRegistryBinary(const char* name, void* buffer, uint32_t size)
{
    return Registry().ReadBinary(name, buffer, size);
}

bool ZP_CPU::WriteRegistryString(const char* name, const char* text)
{
    return Registry().WriteString(name, text);
}

bool ZP_CPU::ReadRegistryString(const char* name, char* buffer, uint32_t size)
{
    return Registry().ReadString(name, buffer, size);
}

bool ZP_CPU::WriteRegistryDword(const char* name, uint32_t value)
{
    return Registry().WriteDword(name, value);
}

bool ZP_CPU::ReadRegistryDword(const char* name, uint32_t& value)
{
    return Registry().ReadDword(name, value);
}

bool ZP_CPU::RunScript(const char* fileName)
{
    // Passed on before every run, so a changed limit takes effect with the next script. A negative
    // value becomes 0, no limit, where a plain cast would turn it into a huge number.
    m_settings->SetScriptStepLimit(lScriptStepLimit > 0 ? uint64_t(lScriptStepLimit) : 0);
    return m_settings->RunScriptFile(fileName);
}

bool ZP_CPU::SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function)
{
    return m_settings->BindScriptFunction(function);
}
