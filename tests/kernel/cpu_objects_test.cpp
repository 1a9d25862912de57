/*
 * Checks how the kernel reaches objects through handles, hooks, registered ids and window
 * messages. Receiver and Hook record what arrives through Note, so each test compares Joined with
 * the deliveries it expects. The window message test also follows g_processFlags, which decides
 * whether a message is passed on and which activation messages change.
 */
#include "kernel/zp_message.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

class Receiver : public ZP_MEL_OBJECT
{
public:
    int32_t OnMessage(MESSAGE& message) override
    {
        // The arguments are read in the order of the format string: for "ls" the long first, then
        // the string.
        int32_t a = message.GetLong();
        const char* text = message.GetString();
        // A null text is replaced because appending a null pointer to a std::string is undefined.
        Note(std::string("message ") + std::to_string(a) + " " + (text ? text : "null"));
        return a * 2;
    }
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        Note("window " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    }
};

ZP_MEL_REGISTER_CLASS(Receiver, "Receiver");

void Hook(const char* eventName, MESSAGE& message)
{
    Note(std::string(eventName) + " " + std::to_string(message.GetUnsigned()));
}

using ObjectsTest = KernelTest;

} // namespace

TEST_F(ObjectsTest, SendMessageDeliversTypedArgumentsAndTheResult)
{
    MelHandle receiver = kernel.CreateObject("Receiver");
    // The result is the return value of OnMessage: 21 * 2 = 42.
    EXPECT_EQ(kernel.SendMessage(receiver, "ls", 21, "hi"), 42);
    EXPECT_EQ(Joined(), "message 21 hi");
    kernel.DestroyObject(receiver);
    // A handle may be used after its object is destroyed. The call then returns 0 and delivers
    // nothing.
    EXPECT_EQ(kernel.SendMessage(receiver, "ls", 21, "hi"), 0);
    EXPECT_EQ(Joined(), "message 21 hi");
}

TEST_F(ObjectsTest, DeclareEventReachesEachProcessHookOnce)
{
    kernel.AddProcessHook(Hook);
    kernel.AddProcessHook(Hook);
    kernel.AddProcessHook(nullptr);
    kernel.DeclareEvent("D3D Device Lost", "u", 7u);
    EXPECT_EQ(Joined(), "D3D Device Lost 7");
    kernel.RemoveProcessHook(Hook);
    kernel.DeclareEvent("D3D Device Reset", "u", 8u);
    EXPECT_EQ(Joined(), "D3D Device Lost 7");
}

TEST_F(ObjectsTest, RegisteredIdsStayCheckableAfterRevocation)
{
    int object = 0;
    ZPUID id = kernel.RegisterObject(&object, 0x4D);
    ZPUID other;
    // Registering the same pointer twice gives two independent ids, so revoking the first leaves
    // the second valid.
    kernel.RegisterObjectTo(&object, 0x4D, other);
    EXPECT_NE(id, other);
    EXPECT_TRUE(kernel.IsObjectValid(id));
    EXPECT_EQ(id.GetObject(), &object);
    kernel.UnregisterObject(id);
    EXPECT_FALSE(kernel.IsObjectValid(id));
    EXPECT_EQ(id.GetObject(), nullptr);
    EXPECT_TRUE(kernel.IsObjectValid(other));
}

TEST_F(ObjectsTest, WindowMessagesReachTheObjectReferencesWhileFramesRun)
{
    // Starts from default flags, in which framesRunning is off, so the first message below is
    // dropped.
    ScopedValue<ProcessFlags> flags(g_processFlags, ProcessFlags());
    MelHandle a = kernel.CreateObject("Receiver");
    MelHandle b = kernel.CreateObject("Receiver");
    kernel.AddObjectRef(a);
    kernel.AddObjectRef(a);
    kernel.AddObjectRef(b);
    EXPECT_EQ(kernel.GetObjectRefs().GetCount(), 2u);

    kernel.OnWindowMessage(0x0100, 65, 1);
    EXPECT_EQ(Joined(), "");

    g_processFlags.framesRunning = true;
    kernel.OnWindowMessage(0x0100, 65, 1);
    // Two records for three AddObjectRef calls: the handle a was added twice but is held once.
    // 0x0100 is recorded as 256.
    EXPECT_EQ(Joined(), "window 256 65 1 window 256 65 1");

    Record().clear();
    kernel.DestroyObject(b);
    // Destroying an object also drops its reference, so no RemoveObjectRef is needed for b.
    EXPECT_EQ(kernel.GetObjectRefs().GetCount(), 1u);
    // Deactivation clears the flags and is not passed on.
    kernel.OnWindowMessage(0x0006, 0, 0);
    EXPECT_FALSE(g_processFlags.framesRunning);
    EXPECT_FALSE(g_processFlags.windowActive);
    EXPECT_FALSE(kernel.IsActive());
    EXPECT_EQ(Joined(), "");

    // The deactivation cleared this flag. Without setting it again the activation message would
    // not be passed on to a.
    g_processFlags.framesRunning = true;
    kernel.OnWindowMessage(0x0006, 0x00010001, 0);
    EXPECT_TRUE(g_processFlags.windowActive);
    EXPECT_TRUE(kernel.IsActive());
    EXPECT_EQ(Joined(), "window 6 65537 0");

    kernel.RemoveObjectRef(a);
    EXPECT_EQ(kernel.GetObjectRefs().GetCount(), 0u);
}

TEST_F(ObjectsTest, RestartEntityReplacesTheStartEntity)
{
    // The variable must exist first, since the kernel's setters write to existing variables and do
    // not create them.
    kernel.CreateScriptVariable("sRestartEntity", "string", 1, 0);
    kernel.SetRestartEntity("OtherCore");
    EXPECT_STREQ(kernel.GetStartEntity(), "OtherCore");
    EXPECT_STREQ(kernel.GetStringVar("sRestartEntity", nullptr), "OtherCore");
    // Null is ignored and leaves the earlier start entity in place.
    kernel.SetRestartEntity(nullptr);
    EXPECT_STREQ(kernel.GetStartEntity(), "OtherCore");
}
