/*
 * Times the copying and assigning of CString and the appending to CDynamicArray. The string cases
 * set sharing a buffer against building one from a C text. The array cases run one template over
 * int and CString, with and without room reserved up front, so the cost of reallocating can be
 * told from the cost of copying an element.
 */
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <benchmark/benchmark.h>

// Copies share the buffer: a count byte changes, nothing is allocated.
static void StringCopy(benchmark::State& state)
{
    CString source("system\\resources\\textures\\terrain_grass01.t");
    for (auto _ : state)
    {
        CString copy(source);
        benchmark::DoNotOptimize(copy.GetPointer());
    }
}
BENCHMARK(StringCopy)->Name("CString/Copy");

static void StringAssignShared(benchmark::State& state)
{
    CString a("system\\user.ini");
    CString b("system\\system.ini");
    CString target;
    bool flip = false;
    for (auto _ : state)
    {
        // The source changes on each pass, so target lets go of one shared buffer and takes the
        // other instead of being given the one it already holds.
        target = flip ? a : b;
        flip = !flip;
        benchmark::DoNotOptimize(target.GetPointer());
    }
}
BENCHMARK(StringAssignShared)->Name("CString/AssignShared");

// Assigning a C text always allocates a fresh buffer.
static void StringAssignText(benchmark::State& state)
{
    CString target;
    for (auto _ : state)
    {
        target = "system\\resources\\textures\\terrain_grass01.t";
        benchmark::DoNotOptimize(target.GetPointer());
    }
}
BENCHMARK(StringAssignText)->Name("CString/AssignText");

// Just int and CString have a definition; another element type would compile here and fail at link
// time.
template <class T>
static T MakeElement(int i);
template <>
int MakeElement<int>(int i)
{
    return i;
}
template <>
CString MakeElement<CString>(int i)
{
    return (i & 1) ? CString("odd") : CString("even");
}

// Appends state.range(0) elements; a non-growable array reallocates on every one.
template <class T, bool Growable>
static void ArrayAppend(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Built before the timed loop, so the CString cases measure appending copies, not making
    // strings from text.
    const T values[2] = {MakeElement<T>(0), MakeElement<T>(1)};
    for (auto _ : state)
    {
        CDynamicArray<T> a;
        if (Growable)
            a.Reserve(4);
        for (int i = 0; i < n; ++i)
            a.Add(values[i & 1]);
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ArrayAppend<int, true>)->Name("CDynamicArray/AppendInt/growable")->Arg(64)->Arg(1024);
BENCHMARK(ArrayAppend<int, false>)->Name("CDynamicArray/AppendInt/fixed")->Arg(64)->Arg(1024);
BENCHMARK(ArrayAppend<CString, true>)->Name("CDynamicArray/AppendString/growable")->Arg(64)->Arg(1024);
BENCHMARK(ArrayAppend<CString, false>)->Name("CDynamicArray/AppendString/fixed")->Arg(64)->Arg(1024);
