#pragma once
// The fuzz targets of zpfuzz, one program holding them all. Each target file
// wraps its code in a namespace named after the file and defines
// TestOneInput there (and, when it needs one, Initialize, libFuzzer's
// LLVMFuzzerInitialize); after the namespace, ZP_FUZZ_TARGET(name) or
// ZP_FUZZ_TARGET_WITH_INIT(name) registers it under the file's base name.
// The program runs the target named by its own file name (the build links it
// as fuzz_<name>) or by --target=NAME.

#include <cstddef>
#include <cstdint>

struct FuzzTarget
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    // Null for a target without a set-up of its own.
    int (*initialize)(int* argc, char*** argv);
    const FuzzTarget* next;
};

// Puts a target in front of the program's list during start-up; takes
// nothing from the heap, so that the heap every target starts with is the same.
class FuzzTargetRegistrar
{
public:
    explicit FuzzTargetRegistrar(FuzzTarget& target);
};

// Whether the source file at `path` is "<name>.<extension>".
constexpr bool FuzzFileIsNamed(const char* path, const char* name)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    size_t i = 0;
    for (; name[i]; ++i)
        if (base[i] != name[i])
            return false;
    return base[i] == '.';
}

#define ZP_FUZZ_TARGET_ENTRY(name, init)                                                         \
    static_assert(FuzzFileIsNamed(__FILE__, #name), "a fuzz target is named after its file"); \
    namespace name {                                                                          \
    static FuzzTarget s_fuzzTarget{#name, &TestOneInput, init, nullptr};                      \
    static const FuzzTargetRegistrar s_fuzzTargetRegistrar(s_fuzzTarget);                     \
    }
#define ZP_FUZZ_TARGET(name) ZP_FUZZ_TARGET_ENTRY(name, nullptr)
#define ZP_FUZZ_TARGET_WITH_INIT(name) ZP_FUZZ_TARGET_ENTRY(name, &Initialize)
