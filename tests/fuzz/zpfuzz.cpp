// zpfuzz: every fuzz target in one libFuzzer program. It runs the target its
// own file's name gives (the build links the program once per target, as
// fuzz_<name>), or the one a first argument --target=NAME gives (libFuzzer
// ignores arguments that start with "--", and passes them on to the
// processes it starts itself).
// The choosing carries no coverage instrumentation: its comparisons would
// hand libFuzzer the program's name, and its edges would count in every input.
#include "fuzz_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

const FuzzTarget* s_targets = nullptr;
const FuzzTarget* s_chosen = nullptr;

__attribute__((no_sanitize("coverage"))) const FuzzTarget* FindTarget(std::string_view name)
{
    for (const FuzzTarget* target = s_targets; target; target = target->next)
        if (name == target->name)
            return target;
    return nullptr;
}

// The target after `previous` in name order (the first for null), or null.
__attribute__((no_sanitize("coverage"))) const FuzzTarget* NextByName(const FuzzTarget* previous)
{
    const FuzzTarget* next = nullptr;
    for (const FuzzTarget* target = s_targets; target; target = target->next)
        if ((!previous || std::strcmp(target->name, previous->name) > 0) &&
            (!next || std::strcmp(target->name, next->name) < 0))
            next = target;
    return next;
}

[[noreturn]] __attribute__((no_sanitize("coverage"))) void UnknownTarget(std::string_view name)
{
    std::fprintf(stderr, "zpfuzz: unknown fuzz target '%.*s'\n", int(name.size()), name.data());
    std::fprintf(stderr, "fuzz targets (run as a link of that name, or with --target=NAME first):\n");
    for (const FuzzTarget* target = NextByName(nullptr); target; target = NextByName(target))
        std::fprintf(stderr, "  %s\n", target->name);
    std::exit(2);
}

__attribute__((no_sanitize("coverage"))) std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

FuzzTargetRegistrar::FuzzTargetRegistrar(FuzzTarget& target)
{
    target.next = s_targets;
    s_targets = &target;
}

extern "C" __attribute__((no_sanitize("coverage"))) int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    constexpr std::string_view kTargetOption = "--target=";
    std::string_view name;
    if (*argc > 1 && std::string_view((*argv)[1]).starts_with(kTargetOption))
        name = std::string_view((*argv)[1]).substr(kTargetOption.size());
    else if (*argc > 0)
        name = BaseName((*argv)[0]);
    s_chosen = FindTarget(name);
    if (!s_chosen)
        UnknownTarget(name);
    return s_chosen->initialize ? s_chosen->initialize(argc, argv) : 0;
}

extern "C" __attribute__((no_sanitize("coverage"))) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return s_chosen->testOneInput(data, size);
}
