#pragma once
// Helpers of the front-end screens' tests: the screens by their registered
// names, windows of a list by numeric id, and a network service that
// answers as the test sets it.

#include "game/screens/gmMRVMenuNetwork.h"
#include "screens/screens_test_support.h"

#include <Headers/igui.h>

#include <string>
#include <vector>

namespace front_end_test {

class FrontEndTest : public screens_test::ScreensTest
{
protected:
    template <class T>
    T* Screen(const char* name)
    {
        T* screen = dynamic_cast<T*>(core->Screens().GetInterfaceByName(name));
        EXPECT_NE(screen, nullptr) << name;
        return screen;
    }
    ZPUID Window(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        for (const ZPUID& window : list)
        {
            if (gui.GetWindowId(&window) == id)
                return window;
            ZPUID child;
            gui.GetChildUidById(&child, &window, id);
            if (!child.IsNull())
                return child;
        }
        return ZPUID();
    }
    bool Has(const CDynamicArray<ZPUID>& list, int32_t id) { return !Window(list, id).IsNull(); }
    bool Enabled(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        const ZPUID window = Window(list, id);
        return gui.IsWindowEnabled(&window);
    }
    bool Shown(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        const ZPUID window = Window(list, id);
        return gui.IsVisible(&window);
    }
    std::string Text(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        CString text;
        const ZPUID window = Window(list, id);
        gui.GetText(&window, &text);
        return text.GetText();
    }
    // A click of a control as the GUI delivers it, through the core.
    void Click(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        const ZPUID window = Window(list, id);
        ASSERT_FALSE(window.IsNull()) << id;
        core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&window), 2, id, 0);
    }
    // Answers the shown message box with the button of the answer.
    void AnswerBox(int32_t button)
    {
        core->Screens().OnInterfaceCommand(0, 2, button, 0);
    }
    bool BoxOpen() { return core->Screens().IsInterfaceOpen("MessageBoxInterface"); }
    // Runs the device's fade-out to its end and the core's step that
    // completes a faded screen switch.
    void FinishFade()
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.5f;
        // The core's graphics service: the kernel's, which it makes on first
        // use.
        if (ZP_GRAPHICS* service = CoreGraphics())
            service->UpdateLoadingFade();
        core->Screens().UpdateFadedSwitch();
    }
};

// A network service whose answers the test sets; it keeps what it was asked.
class FakeNetwork final : public MenuNetwork
{
public:
    bool loggedOn = false;
    bool logsOnWhenTested = true;
    bool acceptsRequests = true;
    std::vector<uint64_t> requested;
    std::vector<uint64_t> joined;
    uint32_t availabilityTests = 0;

    bool IsLoggedOn() override { return loggedOn; }
    bool IsNetworkAvailable() override
    {
        ++availabilityTests;
        loggedOn = loggedOn || logsOnWhenTested;
        return loggedOn;
    }
    CString GetUnavailableReason() override { return "The lobby server cannot be reached."; }
    CString GetLocalPersonaName() override { return "Tester"; }
    bool RequestLobbyData(uint64_t lobby) override
    {
        requested.push_back(lobby);
        return acceptsRequests;
    }
    bool IsValidNetId(uint64_t lobby) override { return lobby != 0; }
    void JoinLobby(uint64_t lobby) override { joined.push_back(lobby); }
};

// Installs a network service for a test's scope.
class ScopedMenuNetwork
{
public:
    explicit ScopedMenuNetwork(MenuNetwork* network) : m_previous(GetMenuNetwork()) { SetMenuNetwork(network); }
    ~ScopedMenuNetwork() { SetMenuNetwork(m_previous); }
    ScopedMenuNetwork(const ScopedMenuNetwork&) = delete;
    ScopedMenuNetwork& operator=(const ScopedMenuNetwork&) = delete;

private:
    MenuNetwork* m_previous;
};

} // namespace front_end_test
