// The object viewer mode: when it is on, which commands do what, keys as menu
// commands, file choices checked against the filter, and the working folder
// kept.

#include "cpu_test_support.h"
#include "kernel/zp_input.h"
#include "kernel/zp_viewer_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <unistd.h>

namespace {

// Log of the calls made to the callbacks below, in order. Tests compare the whole string, so a
// missing, extra or misplaced call shows up.
std::string s_calls;
// The path the chooser hands back; an empty one acts as a cancelled dialog.
std::string s_nextChoice;
// The folder the chooser changes into before it answers; empty means it stays where it is.
std::string s_chooseFolder;

void Close(void* window)
{
    // The handle is logged as a decimal number, so kWindow, 0x77, appears as "close 119;".
    s_calls += "close " + std::to_string(reinterpret_cast<uintptr_t>(window)) + ";";
}

bool Import(const char* path)
{
    s_calls += std::string("import ") + path + ";";
    return true;
}

bool Apply(const char* path)
{
    s_calls += std::string("texture ") + path + ";";
    return true;
}

// Like a dialog, it wanders off into another folder.
bool Choose(const char* title, const char* filter, std::string& path)
{
    s_calls += std::string("ask ") + title + " " + filter + ";";
    if (!s_chooseFolder.empty() && chdir(s_chooseFolder.c_str()) != 0)
        return false;
    path = s_nextChoice;
    return !path.empty();
}

std::string CurrentDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

class ViewerTest : public kernel_test::KernelTest
{
protected:
    ViewerTest()
    {
        // The strings outlive a fixture, so what an earlier test left in them is cleared first.
        s_calls.clear();
        s_nextChoice.clear();
        s_chooseFolder.clear();
        ObjViewerServices services;
        services.closeWindow = &Close;
        services.importObjFile = &Import;
        services.applyTexture = &Apply;
        SetObjViewerServices(&services);
        SetFileChooser(&Choose);
        kernel.CreateScriptVariable("sExtensionMode", "string", 1, 0);
    }
    ~ViewerTest() override
    {
        // Takes the callbacks back, so that later tests do not reach them.
        SetObjViewerServices(nullptr);
        SetFileChooser(nullptr);
    }

    // Commands are ignored while frames are not running, so the fixture turns the flag on; a test
    // that needs it off overrides it in its own scope.
    ScopedValue<bool> running{g_processFlags.framesRunning, true};
    TempDir dir;
};

// Windows message numbers, written out because no Windows header is included here.
constexpr uint32_t WM_COMMAND_VALUE = 0x0111;
constexpr uint32_t WM_KEYDOWN_VALUE = 0x0100;
void* const kWindow = reinterpret_cast<void*>(uintptr_t(0x77));

TEST_F(ViewerTest, ModeIsOnForObjViewerInAnyCase)
{
    struct Case
    {
        const char* value;
        bool on;
    };
    // The whole value has to match, whatever its case: "ObjViewer2" rules out a prefix match and
    // "Viewer" a suffix match.
    for (Case c : {Case{"ObjViewer", true}, Case{"objviewer", true}, Case{"OBJVIEWER", true}, Case{"", false},
                   Case{"ObjViewer2", false}, Case{"Viewer", false}})
    {
        kernel.SetStringVar("sExtensionMode", c.value);
        EXPECT_EQ(IsObjViewerMode(), c.on) << c.value;
        // The factory follows the same switch and returns null when the mode is off.
        std::unique_ptr<WindowExtension> extension(CreateWindowExtension(nullptr));
        EXPECT_EQ(extension != nullptr, c.on) << c.value;
    }
}

TEST_F(ViewerTest, CommandsDoTheirWorkOnlyWhileFramesRun)
{
    // The upper-case extension must still pass the *.obj filter, and the file is really written
    // because a choice has to exist.
    std::string obj = dir.Write("Models/Tower.OBJ", "v 0 0 0\n");
    std::string image = dir.Write("skin.tga", "x");
    ObjViewerExtension viewer;
    viewer.Init(nullptr, nullptr);

    s_nextChoice = obj;
    EXPECT_EQ(viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_OPEN_OBJ, 0), 0);
    s_nextChoice = image;
    // The command id is the low word of the parameter. The high word is set here, as Windows does
    // for an accelerator key, and must not hide the command.
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, 0x10000 | VIEWER_CMD_ASSIGN_MTL, 0);
    // Neither this nor the next call may add to the log: the test command reaches no service, and
    // the exit command then comes under a message other than WM_COMMAND.
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_TEST, 0);
    viewer.OnWindowMessage(kWindow, 0x0112, VIEWER_CMD_EXIT, 0);
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_EXIT, 0);
    EXPECT_EQ(s_calls, "ask Select OBJ file *.obj;import " + obj + ";ask Select Image file *.t;*.tga;texture " +
                           image + ";close 119;");

    s_calls.clear();
    // With the flag off, even the exit command does nothing.
    ScopedValue<bool> stopped(g_processFlags.framesRunning, false);
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_OPEN_OBJ, 0);
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_EXIT, 0);
    EXPECT_EQ(s_calls, "");
}

TEST_F(ViewerTest, ChoicesMustBeExistingFilesOfTheFilter)
{
    struct Case
    {
        std::string path;
        const char* filter;
        bool chosen;
    };
    std::string obj = dir.Write("a.obj", "v");
    std::string t = dir.Write("b.t", "t");
    // Patterns are split at semicolons and one match is enough. A missing file fails although its
    // name matches, and a folder fails even under "*".
    const Case cases[] = {
        {obj, "*.obj", true},           {t, "*.t;*.tga", true},       {obj, "*.t;*.tga", false},
        {dir.File("none.obj"), "*.obj", false}, {dir.Path(), "*", false}, {"", "*.obj", false},
    };
    ObjViewerExtension viewer;
    for (const Case& c : cases)
    {
        s_nextChoice = c.path;
        // Filled beforehand to show that a refused choice empties the path instead of leaving the
        // old text.
        std::string path = "stale";
        EXPECT_EQ(ChooseFile(viewer, "x", c.filter, path, "t"), c.chosen) << c.path << " " << c.filter;
        EXPECT_EQ(path, c.chosen ? c.path : "") << c.path;
    }
}

TEST_F(ViewerTest, ChoosingAFileKeepsTheWorkingFolder)
{
    std::string before = CurrentDirectory();
    s_chooseFolder = dir.Path();
    std::string obj = dir.Write("m.obj", "v");
    s_nextChoice = obj;
    ObjViewerExtension viewer;
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_OPEN_OBJ, 0);
    EXPECT_EQ(CurrentDirectory(), before);
    // Second round: the chooser still changes folder but then reports a cancel. The folder must be
    // restored on that path too, and no texture call may follow the question.
    s_nextChoice.clear();
    viewer.OnWindowMessage(kWindow, WM_COMMAND_VALUE, VIEWER_CMD_ASSIGN_MTL, 0);
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_EQ(s_calls, "ask Select OBJ file *.obj;import " + obj +
                           ";ask Select Image file *.t;*.tga;");
}

TEST(ViewerKeys, CtrlLettersAreTheMenuItems)
{
    EXPECT_EQ(ObjViewerCommandForKey('O', true), VIEWER_CMD_OPEN_OBJ);
    EXPECT_EQ(ObjViewerCommandForKey('M', true), VIEWER_CMD_ASSIGN_MTL);
    EXPECT_EQ(ObjViewerCommandForKey('Q', true), VIEWER_CMD_EXIT);
    // Zero means no command: the letter needs Ctrl, and Ctrl with another letter gives nothing.
    EXPECT_EQ(ObjViewerCommandForKey('O', false), 0u);
    EXPECT_EQ(ObjViewerCommandForKey('T', true), 0u);
}

int16_t CtrlDown(int32_t vk)
{
    // 0x11 is the virtual key code of Ctrl, and the top bit of the result marks a key as held
    // down.
    return vk == 0x11 ? int16_t(0x8000) : 0;
}

TEST_F(ViewerTest, KeyMessagesWithCtrlRunTheCommand)
{
    // Without an input object the state of Ctrl cannot be asked, so the key message must pass
    // without a command.
    ScopedGlobal<ZP_INPUT> noInput(g_input, nullptr);
    ObjViewerExtension viewer;
    viewer.OnWindowMessage(kWindow, WM_KEYDOWN_VALUE, 'Q', 0);
    EXPECT_EQ(s_calls, "");

    InputDevice device;
    device.getAsyncKeyState = &CtrlDown;
    device.buttonsSwapped = [] { return false; };
    device.getCursorPos = [](int32_t& x, int32_t& y) { x = y = 0; };
    device.getClientOrigin = device.getCursorPos;
    SetInputDevice(&device);
    ZP_INPUT input;
    ScopedGlobal<ZP_INPUT> useInput(g_input, &input);
    viewer.OnWindowMessage(kWindow, WM_KEYDOWN_VALUE, 'Q', 0);
    // Withdrawn before the local device goes out of scope.
    SetInputDevice(nullptr);
    EXPECT_EQ(s_calls, "close 119;");
}

} // namespace
