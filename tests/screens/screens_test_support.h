#pragma once
// The game core with its screens over the GUI manager, the kernel, the texts
// of data/System/Texts and the graphics service on the null back end, in the
// sample program folder; and a screen that asks and records what reaches it.

#include "files/zp_io_service.h"
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_test_support.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_translate.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "support/log_capture.h"
#include "support/screen_variables.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace screens_test {

// Whether the message box is open now, as "box open" or "box closed".
inline std::string BoxState()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return core && core->Screens().IsInterfaceOpen("MessageBoxInterface") ? "box open" : "box closed";
}

// A screen that asks the message box: the answers (message 7012) that reach
// it are kept as "window code answer value, box open|closed". (While it is
// the topmost screen it also gets the notifications of the box's windows
// being built.) Tests add their own lines (a result function's call) to the
// same list, so it shows the order.
class AskingScreen final : public GMMRV_INTERFACE
{
public:
    std::vector<std::string> events;
    // Called at each answer, after it is kept.
    std::function<void()> onAnswer;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override
    {
        if (code != int32_t(GMMRV_MSGBOX_ANSWER))
            return 0;
        events.push_back(std::to_string(window) + " " + std::to_string(code) + " " + std::to_string(control) + " " +
                         std::to_string(static_cast<long long>(value)) + ", " + BoxState());
        if (onAnswer)
            onAnswer();
        return 0;
    }
};

// The asking screen's one object ("ScreenTestAsker").
AskingScreen& Asker();

class ScreensTest : public gui_test::GuiTest
{
protected:
    ScreensTest() : files((SourceDir() + "/data").c_str())
    {
        CreateSmallScreenVariables(kernel);
        RegisterGlobalVariable(&compiler.GetGlobals(), "Texts", GLOBAL_CODE_STRING_REF, &textsFolder, 1, 0, 0);
        RegisterGlobalVariable(&compiler.GetGlobals(), "sLanguage", GLOBAL_CODE_STRING_REF, &language, 1, 0, 0);
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        program = std::make_unique<WorkingFolder>(SourceDir() + "/data");
        ASSERT_TRUE(program->Ok());
        ASSERT_TRUE(SetD3DBackend("null"));
        graphics = std::make_unique<ZP_GRAPHICS>();
        ASSERT_TRUE(graphics->Init());
        translate = std::make_unique<TRANSLATE>();
        core = std::make_unique<GMMRVCORE>();
        core->Screens().InitInterfaces();
        Asker().events.clear();
        Asker().onAnswer = nullptr;
    }

    void TearDown() override
    {
        Asker().onAnswer = nullptr;
        // The core closes its screens (their windows only marked), the GUI
        // deletes the windows while the textures' service still runs.
        core.reset();
        gui.Shutdown();
        translate.reset();
        graphics.reset();
        program.reset();
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    CString textsFolder{"System\\Texts"};
    CString language{"English"};
    LogCapture log;
    std::unique_ptr<WorkingFolder> program;
    std::unique_ptr<ZP_GRAPHICS> graphics;
    std::unique_ptr<TRANSLATE> translate;
    std::unique_ptr<GMMRVCORE> core;
};

} // namespace screens_test
