#pragma once
// A notice of any screen and values, for tests that send a screen what the
// game never sends (a word of another case, a short, long or empty message).
// Its letters follow from the value types as for the game's notices, so
// TellAny<"Journal">(core, "task", "T3") is the "ss" message ("task", "T3")
// to the screen "Journal".

#include "game/units/zp_screen_notice.h"

#include <cstddef>
#include <cstdint>
#include <tuple>

template <size_t N>
struct AnyScreenName
{
    char text[N];

    constexpr AnyScreenName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
};

template <AnyScreenName Screen, class... Values>
struct AnyNotice
{
    static constexpr const char* kScreen = Screen.text;
    std::tuple<Values...> values;
    auto Fields()
    {
        return std::apply([](auto&... value) { return std::tie(value...); }, values);
    }
};

// The values told to the screen of that name; the game's answer.
template <AnyScreenName Screen, class Game, class... Values>
intptr_t TellAny(Game& game, Values... values)
{
    return game.Tell(AnyNotice<Screen, Values...>{{values...}});
}
