// The message receiver base: Send packs the values by their signature into
// the message OnMessage reads; units answer with their own id.

#include "scene/zp_message_receiver.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stores what OnMessage got, so that a test can look at it after Send returns.
class Recorder : public CMessageReceiver
{
public:
    int32_t OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& message) override
    {
        // A null name becomes an empty string, because a std::string must not be built from a null
        // pointer.
        event = eventName ? eventName : "";
        from = sender;
        // The reads follow the signature "ls" in order, the long first and then the string;
        // another order would not match what was packed.
        number = message.GetLong();
        const char* read = message.GetString();
        text = read ? read : "";
        // One more than the long it read: 41 comes back from Send as 42, which proves the way in
        // and the way back together.
        return number + 1;
    }
    std::string event;
    const ZPUID* from = nullptr;
    int32_t number = 0;
    std::string text;
};

TEST(MessageReceiver, SendPacksTheValuesForOnMessage)
{
    Recorder receiver;
    ZPUID sender(77, 1, 2, 3);
    EXPECT_EQ(receiver.Send("Fx", &sender, "ls", 41, "fire.scene"), 42);
    EXPECT_EQ(receiver.event, "Fx");
    EXPECT_EQ(receiver.from, &sender);
    EXPECT_EQ(receiver.text, "fire.scene");
}

TEST(MessageReceiver, TheBaseIgnoresEventsAndHasTheNullId)
{
    CMessageReceiver plain;
    EXPECT_EQ(plain.Send("Sound", nullptr, "s", "step.wav"), 0);
    EXPECT_TRUE(plain.GetReceiverRecord()->IsNull());
    UnitWorld world;
    MRVUNIT unit;
    CMessageReceiver& asReceiver = unit;
    EXPECT_EQ(*asReceiver.GetReceiverRecord(), unit.id);
    EXPECT_EQ(asReceiver.Send("Attack", nullptr, "ss", "a", "b"), 0);
}

} // namespace
