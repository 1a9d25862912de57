// The core's faded screen switch (its wait for the device's fade-out is seen
// through zptool, which runs the device): it calls the leaving screen's
// SwitchTo with the name once, a later request replaces an earlier one, and
// a switch that the SwitchTo itself starts is kept.
#include "screens/front_end_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A screen that keeps the names its SwitchTo got and runs a step of the
// test inside it.
class FadeRelayScreen final : public GMMRV_INTERFACE
{
public:
    std::vector<std::string> names;
    std::function<void()> onSwitch;
    void SwitchTo(const char* name) override
    {
        names.push_back(name ? name : "(null)");
        if (onSwitch)
            onSwitch();
    }
};

class ScreenFade : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        relay.SetName("FadeTestRelay");
        FrontEndTest::SetUp();
    }
    void TearDown() override
    {
        relay.onSwitch = nullptr;
        FrontEndTest::TearDown();
    }
    FadeRelayScreen relay;
};

TEST_F(ScreenFade, TheLastRequestSwitchesOnce)
{
    ASSERT_FALSE(relay.id.IsNull());
    core->Screens().SwitchInterfaceFaded("First", relay.id);
    core->Screens().SwitchInterfaceFaded("Second", relay.id);
    EXPECT_TRUE(relay.names.empty());
    FinishFade();
    EXPECT_EQ(relay.names, std::vector<std::string>{"Second"});
    EXPECT_FALSE(core->Screens().fadeSwitchPending);
    core->Screens().UpdateFadedSwitch();
    EXPECT_EQ(relay.names, std::vector<std::string>{"Second"});
    // A null name counts as empty; a leaving id that resolves to no screen
    // switches nothing.
    core->Screens().SwitchInterfaceFaded(nullptr, relay.id);
    FinishFade();
    EXPECT_EQ(relay.names, (std::vector<std::string>{"Second", ""}));
    core->Screens().SwitchInterfaceFaded("Third", ZPUID());
    FinishFade();
    EXPECT_FALSE(core->Screens().fadeSwitchPending);
    EXPECT_EQ(relay.names.size(), 2u);
}

TEST_F(ScreenFade, ASwitchStartedInsideSwitchToIsKept)
{
    relay.onSwitch = [this] {
        relay.onSwitch = nullptr;
        core->Screens().SwitchInterfaceFaded("Next", relay.id);
    };
    core->Screens().SwitchInterfaceFaded("First", relay.id);
    FinishFade();
    EXPECT_EQ(relay.names, std::vector<std::string>{"First"});
    ASSERT_TRUE(core->Screens().fadeSwitchPending);
    EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), "Next");
    FinishFade();
    EXPECT_EQ(relay.names, (std::vector<std::string>{"First", "Next"}));
}

} // namespace
