#pragma once
// The object viewer mode: with sExtensionMode "ObjViewer" (any case) the
// main window gets a window extension that sees the window's messages before
// the normal handling and answers the menu commands: open a Wavefront OBJ
// model into the scene, put an image on the current object as its texture,
// close. Without a menu bar here, the commands also come from keys:
// Ctrl+O opens an OBJ file, Ctrl+M assigns an image, Ctrl+Q closes.
// File choices are paths, given by the chooser (by default typed on stdin
// after the dialog's title, when stdin is a terminal).
//
// The window code calls CreateWindowExtension() while it makes the main
// window (null when the mode is off), passes every message outside the nested
// pump to OnWindowMessage, and deletes the extension after shutdown.

#include <cstdint>
#include <string>

constexpr uint32_t VIEWER_MENU_ID = 104;
constexpr uint32_t VIEWER_CMD_EXIT = 40001;
constexpr uint32_t VIEWER_CMD_OPEN_OBJ = 40003;
constexpr uint32_t VIEWER_CMD_ASSIGN_MTL = 40004;
constexpr uint32_t VIEWER_CMD_TEST = 40005;

class WindowExtension
{
public:
    virtual ~WindowExtension() = default;
    virtual bool Init(void* window, void* instance);
    virtual intptr_t OnWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    void* GetWindow() const { return m_window; }

protected:
    void* m_window = nullptr;
    void* m_instance = nullptr;
};

// What the commands need of the window, the scene and the graphics service;
// each subsystem fills in its part. A missing part makes its command do
// nothing.
struct ObjViewerServices
{
    // Sends WM_CLOSE to the window.
    void (*closeWindow)(void* window) = nullptr;
    // ZP_SCENE::ImportObjFile.
    bool (*importObjFile)(const char* path) = nullptr;
    // The texture set of the image onto the scene's current object.
    bool (*applyTexture)(const char* path) = nullptr;
};
void SetObjViewerServices(const ObjViewerServices* services);

// Fills path with the chosen file; false when none was chosen.
using FileChooser = bool (*)(const char* title, const char* filter, std::string& path);
// Null restores the stdin chooser.
void SetFileChooser(FileChooser chooser);

class ObjViewerExtension final : public WindowExtension
{
public:
    intptr_t OnWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    intptr_t OnCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool LoadFile(const char* path);
};

// "Select OBJ file" with "OBJ file" / "*.obj", or "Select Image file" with
// "Image files" / "*.t;*.tga". A chosen path must name an existing file that
// matches the filter.
bool ChooseFile(WindowExtension& extension, const char* filterName, const char* filterPattern, std::string& path,
                const char* title);

bool IsObjViewerMode();
WindowExtension* CreateWindowExtension(void* instance);
// The menu command of a key (0 for none).
uint32_t ObjViewerCommandForKey(uint32_t virtualKey, bool ctrlDown);
