#pragma once
// A game core over test screens: a kernel (with its object registry), screens
// derived from the screen base that answer as a test sets them and write
// what they were asked into the kernel tests' record ("open Name",
// "close Name", "tick Name", "gui Name 1 2 3 4", "msg Name s:a u:1", ...),
// and a core made after them that has initialised them. Screens link into
// one global list: while a test runs the game's own screens are taken off it,
// the fixture destroys the core first, then the test screens, which unlink
// themselves, and the game's screens come back.

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "kernel/cpu_test_support.h"
#include "kernel/zp_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core_test {

using kernel_test::Joined;
using kernel_test::Note;
using kernel_test::Record;

// The values of a message as text, one "letter:value" per argument.
inline std::string DescribeMessage(MESSAGE& message)
{
    std::string text;
    for (char letter = message.PeekType(); letter; letter = message.PeekType())
    {
        std::string value;
        switch (letter)
        {
        case 'b': value = message.GetBool() ? "1" : "0"; break;
        case 'l': value = std::to_string(message.GetLong()); break;
        case 'u': value = std::to_string(message.GetUnsigned()); break;
        case 'f':
        {
            char number[32];
            std::snprintf(number, sizeof number, "%g", message.GetFloat());
            value = number;
            break;
        }
        case 's':
        {
            const char* string = message.GetString();
            value = string ? string : "(null)";
            break;
        }
        case 'p':
        {
            char pointer[32];
            std::snprintf(pointer, sizeof pointer, "%p", message.GetPointer());
            value = pointer;
            break;
        }
        case 'n':
        {
            ZPUID id;
            message.GetUid(id);
            value = std::to_string(id.serial);
            break;
        }
        default: return text + " ?" + letter;
        }
        text += (text.empty() ? "" : " ") + std::string(1, letter) + ":" + value;
    }
    return text;
}

inline std::string PointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Takes the game's screens off the list while it lives: the list holds
// only the screens made meanwhile, which must be gone when it ends.
class DetachedGameScreens
{
public:
    DetachedGameScreens() : m_first(GMMRV_INTERFACE::GetFirst()) { GMMRV_INTERFACE::SetFirst(nullptr); }
    ~DetachedGameScreens()
    {
        EXPECT_EQ(GMMRV_INTERFACE::GetFirst(), nullptr);
        GMMRV_INTERFACE::SetFirst(m_first);
    }
    DetachedGameScreens(const DetachedGameScreens&) = delete;
    DetachedGameScreens& operator=(const DetachedGameScreens&) = delete;

private:
    GMMRV_INTERFACE* m_first;
};

// Any test screen can stand for the message box, whose picture the core sets
// directly.
class TestScreen final : public GMMRV_INTERFACE
{
public:
    TestScreen(const char* name, int32_t orderValue) : order(orderValue) { SetName(name); }

    // The answers the core gets.
    int32_t order = 0;
    bool openAnswer = true;
    bool autoClosable = true;
    int32_t messageAnswer = 0;
    // Runs inside Close, after the record.
    std::function<void()> onClose;
    // Run inside OnGuiEvent and Update, after the record.
    std::function<void()> onGui;
    std::function<void()> onUpdate;
    uint32_t messages = 0;
    std::string lastMessage;

    bool Init() override
    {
        Note("init " + Name());
        return true;
    }
    bool Open() override
    {
        Note("open " + Name());
        return openAnswer;
    }
    void Notify(int32_t value) override { Note("notify " + Name() + " " + std::to_string(value)); }
    void Close() override
    {
        Note("close " + Name());
        if (onClose)
            onClose();
    }
    void Tick() override { Note("tick " + Name()); }
    void Update() override
    {
        Note("update " + Name());
        if (onUpdate)
            onUpdate();
    }
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override
    {
        Note("gui " + Name() + " " + std::to_string(window) + " " + std::to_string(code) + " " +
             std::to_string(control) + " " + std::to_string(value));
        if (onGui)
            onGui();
        return 0;
    }
    void SetPicture(const char* picture, const char* tooltip) override
    {
        Note("picture " + Name() + " " + (picture ? picture : "(null)") + " " + (tooltip ? tooltip : "(null)"));
    }
    int32_t OnMessage(MESSAGE& message) override
    {
        ++messages;
        lastMessage = DescribeMessage(message);
        Note("msg " + Name() + " " + lastMessage);
        return messageAnswer;
    }
    void ReleaseWindows() override { Note("release " + Name()); }
    int32_t GetOrder() override { return order; }
    bool IsAutoClosable() override { return autoClosable; }

    std::string Name() const { return GetName().GetText() ? GetName().GetText() : ""; }
};

// The kernel, the screens a test adds, then the core (Start).
class CoreTest : public kernel_test::KernelTest
{
protected:
    ~CoreTest() override
    {
        core.reset();
        screens.clear();
    }

    TestScreen& AddScreen(const char* name, int32_t order = 0)
    {
        screens.push_back(std::make_unique<TestScreen>(name, order));
        return *screens.back();
    }
    // Makes the core over the screens added so far and initialises them; the
    // record then starts empty.
    GMMRVCORE& Start()
    {
        core = std::make_unique<GMMRVCORE>();
        core->Screens().InitInterfaces();
        Record().clear();
        return *core;
    }
    TestScreen& Screen(const char* name)
    {
        for (auto& screen : screens)
            if (screen->Name() == name)
                return *screen;
        ADD_FAILURE() << "no test screen " << name;
        return *screens.front();
    }
    // The names of the stacked screens, bottom first.
    std::string Stack()
    {
        std::string text;
        for (const ZPUID& id : core->Screens().GetOpenInterfaces())
        {
            std::string name = "?";
            for (auto& screen : screens)
                if (screen->id == id)
                    name = screen->Name();
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
    // The names of the open screens, in registry order.
    std::string OpenScreens()
    {
        std::string text;
        for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
            if (screen->isOpen)
                text += (text.empty() ? "" : " ") + std::string(screen->GetName().GetText());
        return text;
    }
    // Whether the record holds the entry.
    static bool Called(const std::string& entry)
    {
        for (const std::string& line : Record())
            if (line == entry)
                return true;
        return false;
    }

    DetachedGameScreens detached;
    std::vector<std::unique_ptr<TestScreen>> screens;
    std::unique_ptr<GMMRVCORE> core;
};

// A kernel, and no screens.
class CoreWithoutScreensTest : public kernel_test::KernelTest
{
protected:
    DetachedGameScreens detached;
};

} // namespace core_test
