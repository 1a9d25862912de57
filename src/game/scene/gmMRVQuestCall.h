#pragma once
// A call with the arguments a quest command passes: the function's
// parameters are read from the arguments in order, each as its type asks
// (const char* the text, int32_t the integer, float the real, bool the
// flag). A missing argument reads as empty, 0 or false; a real read as an
// integer is truncated, an integer read as a real converted.
//
// The function is a member of the target's class or a free function taking
// the target first:
//   CallWithQuestArgs<&CoreScript::MoveUnit>(script, args);
//   CallWithQuestArgs<&SomeFunction>(core, args);  // SomeFunction(GMMRVCORE&, ...)

#include "game/scene/gmMRVQuest.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

template <typename T>
struct QuestArgReader;

template <>
struct QuestArgReader<const char*>
{
    static const char* Read(const QuestCallArgs& args, size_t i)
    {
        return i < args.size() ? args[i].text.GetText() : "";
    }
};

template <>
struct QuestArgReader<int32_t>
{
    static int32_t Read(const QuestCallArgs& args, size_t i)
    {
        if (i >= args.size())
            return 0;
        return args[i].type == 'f' ? int32_t(args[i].real) : args[i].number;
    }
};

template <>
struct QuestArgReader<float>
{
    static float Read(const QuestCallArgs& args, size_t i)
    {
        if (i >= args.size())
            return 0.0f;
        return args[i].type == 'f' ? args[i].real : float(args[i].number);
    }
};

template <>
struct QuestArgReader<bool>
{
    static bool Read(const QuestCallArgs& args, size_t i) { return QuestArgReader<int32_t>::Read(args, i) != 0; }
};

template <typename T>
T QuestArgAs(const QuestCallArgs& args, size_t i)
{
    return QuestArgReader<std::remove_cvref_t<T>>::Read(args, i);
}

template <typename Function>
struct QuestFunctionTraits;

template <typename R, typename C, typename... P>
struct QuestFunctionTraits<R (C::*)(P...)>
{
    using Result = R;
    using Target = C;
    using Params = std::tuple<P...>;
    static constexpr bool member = true;
};

template <typename R, typename C, typename... P>
struct QuestFunctionTraits<R (*)(C&, P...)>
{
    using Result = R;
    using Target = C;
    using Params = std::tuple<P...>;
    static constexpr bool member = false;
};

// The class whose object the function acts on.
template <auto Function>
using QuestCallTarget = typename QuestFunctionTraits<decltype(Function)>::Target;

template <auto Function>
typename QuestFunctionTraits<decltype(Function)>::Result CallWithQuestArgs(QuestCallTarget<Function>& target,
                                                                           const QuestCallArgs& args)
{
    using Traits = QuestFunctionTraits<decltype(Function)>;
    using Params = typename Traits::Params;
    return [&]<size_t... I>(std::index_sequence<I...>) -> typename Traits::Result {
        if constexpr (Traits::member)
            return (target.*Function)(QuestArgAs<std::tuple_element_t<I, Params>>(args, I)...);
        else
            return Function(target, QuestArgAs<std::tuple_element_t<I, Params>>(args, I)...);
    }(std::make_index_sequence<std::tuple_size_v<Params>>());
}
