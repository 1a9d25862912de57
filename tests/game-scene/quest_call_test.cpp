// The typed reading of a quest command's call arguments: each parameter of
// the function called read from the arguments as its type asks.
#include "game/scene/gmMRVQuestCall.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Received
{
    std::string text;
    int32_t number = -99;
    float real = -99.0f;
    bool flag = false;
    std::string missing = "unset";
    int32_t missingNumber = -99;

    bool Take(const char* t, int32_t n, float r, bool f)
    {
        text = t;
        number = n;
        real = r;
        flag = f;
        return f;
    }
};

void TakeWithMissing(Received& into, const char* t, int32_t n, float r, bool f, const char* m, int32_t mn)
{
    into.Take(t, n, r, f);
    into.missing = m;
    into.missingNumber = mn;
}

TEST(QuestCall, ParametersAreReadFromTheArgumentsByType)
{
    using A = QuestCallArg;
    Received r;
    // A real read as an integer is truncated, an integer read as a real
    // converted, a flag is any number not 0.
    EXPECT_TRUE(CallWithQuestArgs<&Received::Take>(r, {A::Text("hero"), A::Float(-2.75f), A::Int(3), A::Int(7)}));
    EXPECT_EQ(r.text, "hero");
    EXPECT_EQ(r.number, -2);
    EXPECT_FLOAT_EQ(r.real, 3.0f);
    EXPECT_TRUE(r.flag);
    EXPECT_FALSE(CallWithQuestArgs<&Received::Take>(r, {A::Text(""), A::Int(4), A::Float(0.5f), A::Bool(false)}));
    EXPECT_EQ(r.number, 4);
    EXPECT_FLOAT_EQ(r.real, 0.5f);
    // Missing arguments read as empty, 0 and false.
    CallWithQuestArgs<&TakeWithMissing>(r, {A::Text("a"), A::Int(1), A::Float(1.0f), A::Bool(true)});
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.missingNumber, 0);
    CallWithQuestArgs<&TakeWithMissing>(r, {});
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.number, 0);
    EXPECT_FLOAT_EQ(r.real, 0.0f);
    EXPECT_FALSE(r.flag);
}

} // namespace
