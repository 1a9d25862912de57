/*
 * Routes window messages to viewer commands, which do their work through function pointers handed
 * in from outside. A key pressed with Ctrl held becomes a command id and takes the same path as a
 * menu command. The file commands then ask the installed chooser for a path, check it, and pass it
 * to a service. Services and chooser are file-wide state shared by all extension objects, so the
 * services must be set before a command arrives for it to have an effect.
 */
#include "kernel/zp_viewer_mode.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_shell.h"

#include <cstdio>
#include <iostream>
#include <strings.h>

namespace {

constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmCommand = 0x0111;
constexpr int32_t kVkControl = 0x11;

ObjViewerServices s_services;

bool ChooseOnStdin(const char* title, const char* filter, std::string& path)
{
    // Without a terminal the read could block or swallow piped input, so that counts as no choice.
    if (!IsConsoleInput())
        return false;
    std::printf("%s (%s): ", title, filter);
    std::fflush(stdout);
    // End of input and an empty line both mean that nothing was chosen.
    return static_cast<bool>(std::getline(std::cin, path)) && !path.empty();
}

FileChooser s_chooser = &ChooseOnStdin;

// Puts the working folder back on every way out: a dialog may change it.
class KeepCurrentDirectory
{
public:
    KeepCurrentDirectory() : m_path(GetCurrentFolder()) {}
    ~KeepCurrentDirectory()
    {
        if (!m_path.empty())
            SetCurrentDirectoryA(m_path.c_str());
    }
    KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
    KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

private:
    std::string m_path;
};

// "models/car.obj" gives "car.obj"; a path without a slash comes back whole.
std::string FileName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool WindowExtension::Init(void* window, void* instance)
{
    m_window = window;
    m_instance = instance;
    return true;
}

intptr_t WindowExtension::OnWindowMessage(void*, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

void SetObjViewerServices(const ObjViewerServices* services)
{
    // The table is copied, so the caller's struct need not outlive the call; null empties every
    // entry.
    s_services = services ? *services : ObjViewerServices();
}

void SetFileChooser(FileChooser chooser)
{
    s_chooser = chooser ? chooser : &ChooseOnStdin;
}

bool ChooseFile(WindowExtension&, const char* filterName, const char* filterPattern, std::string& path,
                const char* title)
{
    // Cleared first and filled only after both checks pass, so a false return leaves path empty.
    path.clear();
    std::string chosen;
    (void)filterName;
    if (!s_chooser(title, filterPattern, chosen))
        return false;
    // The filter is matched against the bare name, so folder names play no part; "*.t;*.tga"
    // accepts a match of either pattern.
    if (!IsRegularFile(chosen.c_str()) || !PathMatchSpecA(FileName(chosen).c_str(), filterPattern))
        return false;
    path = chosen;
    return true;
}

uint32_t ObjViewerCommandForKey(uint32_t virtualKey, bool ctrlDown)
{
    if (!ctrlDown)
        return 0;
    switch (virtualKey)
    {
    case 'O': return VIEWER_CMD_OPEN_OBJ;
    case 'M': return VIEWER_CMD_ASSIGN_MTL;
    case 'Q': return VIEWER_CMD_EXIT;
    default: return 0;
    }
}

intptr_t ObjViewerExtension::OnWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == kWmKeyDown)
    {
        // With no input map Ctrl reads as not held, so no key gives a command.
        bool ctrl = g_input && g_input->IsKeyDown(kVkControl, false, false) != 0;
        uint32_t command = ObjViewerCommandForKey(uint32_t(wParam), ctrl);
        if (command)
            return OnCommand(window, kWmCommand, command, 0);
        return 0;
    }
    return OnCommand(window, message, wParam, lParam);
}

intptr_t ObjViewerExtension::OnCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (!g_processFlags.framesRunning || message != kWmCommand)
        return 0;
    // The low word of a WM_COMMAND wParam is the command id, the high word a notification code:
    // 0x00019C43 still gives 40003, the open command.
    switch (uint32_t(wParam & 0xFFFF))
    {
    case VIEWER_CMD_EXIT:
        if (s_services.closeWindow)
            s_services.closeWindow(window);
        break;
    case VIEWER_CMD_OPEN_OBJ:
    {
        // Scoped to this case, so the folder is restored after the import as well as after the
        // dialog.
        KeepCurrentDirectory keep;
        std::string path;
        if (ChooseFile(*this, "OBJ file", "*.obj", path, "Select OBJ file") && s_services.importObjFile)
            s_services.importObjFile(path.c_str());
        break;
    }
    case VIEWER_CMD_ASSIGN_MTL:
    {
        KeepCurrentDirectory keep;
        std::string path;
        if (ChooseFile(*this, "Image files", "*.t;*.tga", path, "Select Image file"))
            LoadFile(path.c_str());
        break;
    }
    default:
        break;
    }
    return 0;
}

bool ObjViewerExtension::LoadFile(const char* path)
{
    return s_services.applyTexture && s_services.applyTexture(path);
}

bool IsObjViewerMode()
{
    if (!g_kernel)
        return false;
    bool found = false;
    const char* mode = g_kernel->GetStringVar("sExtensionMode", &found);
    // A variable that is not set leaves the mode off.
    return found && mode && strcasecmp(mode, "ObjViewer") == 0;
}

// The window does not exist yet when the extension is made, so its handle
// stays null; the commands use the window their message names.
WindowExtension* CreateWindowExtension(void* instance)
{
    if (!IsObjViewerMode())
        return nullptr;
    WindowExtension* extension = new ObjViewerExtension;
    extension->Init(g_kernel ? g_kernel->GetWindow() : nullptr, instance);
    return extension;
}
