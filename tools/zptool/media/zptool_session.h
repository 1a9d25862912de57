#pragma once
// The graphics service of a program folder without the game around it, for
// the zptool commands that run it (gfx, video play): the kernel with the
// folder's settings in a private documents folder, the file service over the
// folder, a window and the service on a chosen back end. The log lines of the
// run are collected, to be printed where the command's output wants them.

#include "zptool_documents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZP_ATTRIBUTES;
class ZP_COMPILER;
class ZP_CPU;
class ZP_GRAPHICS;
class ZP_IO_SERVICE;
struct WinWindow;
template <class T>
class ScopedGlobal;

// Sets a setting of the running kernel (g_kernel) from its text, where the
// code that uses it reads it: every store that holds the name takes the
// value as the variable's own type; with none, the kernel makes an integer
// (a whole number) or a real. False for a text that is no number of that type.
bool ToolSetSetting(const std::string& name, const std::string& text);

class ToolSession
{
public:
    // name: the command ("gfx", "video"); it names the temporary documents
    // folder and the window ("zptool <name>").
    explicit ToolSession(const char* name);
    virtual ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // A documents folder of the caller's (kept after the run) in place of a
    // private one; set before OpenKernel. A relative one is taken from the
    // folder the command started in.
    void SetDocuments(const std::string& folder) { m_keptDocuments = folder; }
    // Integer settings ("NAME=VALUE") made in the kernel before the service
    // starts; set before OpenKernel.
    void SetIntegers(const std::vector<std::string>& settings) { m_integers = settings; }
    // Enters the program folder and starts the kernel there; false with a message.
    bool OpenKernel(const std::string& program);
    // A windowed screen of the given size in the kernel's settings.
    void SetScreen(int32_t width, int32_t height);
    // The window and the service on the back end ("gl", "null" or empty for
    // the default, which falls back to null); false with a message. A window
    // size of 0 takes the kernel's screen size (1024 x 768 without one).
    bool OpenService(const std::string& backend, int32_t windowWidth = 0, int32_t windowHeight = 0);
    // Stops the service, then the window, the kernel and the log sink, and
    // returns to the folder the command started in.
    void Close();

    // The log lines collected so far; PrintLines prints and forgets them
    // (on standard output, or on standard error where a command's output is
    // its own lines).
    static std::vector<std::string>& Lines();
    static void PrintLines();
    static void PrintLinesToStderr();

    ZP_CPU& Kernel() { return *m_kernel; }
    ZP_GRAPHICS& Graphics() { return *m_graphics; }
    ZP_ATTRIBUTES& Attributes() { return *m_attributes; }
    bool HasGraphics() const { return m_graphics != nullptr; }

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
    // The window's class and title; the window layer keeps the class record.
    std::string m_title;
    char m_here[4096] = {};
    bool m_entered = false;
    ToolPrivateDocuments m_documents;
    std::string m_keptDocuments;
    std::vector<std::string> m_integers;
    bool m_platform = false;
    // The record of compiled programs is kept in the user folder.
    bool m_knownPrograms = false;
    std::unique_ptr<ZP_COMPILER> m_compiler;
    std::unique_ptr<ZP_CPU> m_kernel;
    std::unique_ptr<ScopedGlobal<ZP_CPU>> m_useKernel;
    std::unique_ptr<ZP_IO_SERVICE> m_files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> m_useFiles;
    std::unique_ptr<ZP_ATTRIBUTES> m_attributes;
    WinWindow* m_window = nullptr;
    std::unique_ptr<ZP_GRAPHICS> m_graphics;
};
