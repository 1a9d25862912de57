// Reads any input as a name from outside and asks the file service's checks
// about it: a name found inside a folder never has a component that climbs
// ("..", or more dots), is never absolute, and the part below a folder is the
// rest of the path; the service's own answer agrees with the check.
#include "files/zp_file_names.h"
#include "files/zp_io_service.h"
#include "fuzz/fuzz_threads.h"
#include "fuzz_registry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_file_names {

namespace {

bool Separator(char c)
{
    return c == '/' || c == '\\';
}

// A component of dots only, two or more.
bool HasClimbingComponent(const std::string& name)
{
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i)
    {
        if (i < name.size() && !Separator(name[i]))
            continue;
        std::string part = name.substr(start, i - start);
        if (part.size() >= 2 && part.find_first_not_of('.') == std::string::npos)
            return true;
        start = i + 1;
    }
    return false;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (LogSetSink([](const char*, size_t, void*) {}, nullptr), true);
    static ZP_IO_SERVICE files("/zp-fuzz-program");
    static const bool idle = (WaitForIdleThreads(), true);
    (void)quiet;
    (void)idle;
    if (size > 4096)
        return 0;
    std::string name(reinterpret_cast<const char*>(data), size);
    bool inside = IsNameInsideFolder(name.data(), uint32_t(name.size()));
    if (inside && (name.empty() || Separator(name[0]) || (name.size() >= 2 && name[1] == ':') ||
                   HasClimbingComponent(name)))
        std::abort();
    // The text form stops at the first NUL; it agrees with the counted form there.
    std::string text = name.c_str();
    if (IsNameInsideFolder(text.c_str()) != IsNameInsideFolder(text.data(), uint32_t(text.size())))
        std::abort();

    for (const char* folder : {"/zp-fuzz-program", "/zp-fuzz-program/System", "C:\\Games"})
    {
        const char* rest = NameBelowFolder(text.c_str(), folder);
        if (rest && (rest < text.c_str() || rest >= text.c_str() + text.size() || !*rest))
            std::abort();
    }
    // The service reads a relative name only when the check finds it inside.
    g_ioService = &files;
    bool readable = files.MayReadName(text.c_str());
    g_ioService = nullptr;
    if (readable && !text.empty() && !Separator(text[0]) && text.find("$(") == std::string::npos &&
        !IsNameInsideFolder(text.c_str()))
        std::abort();
    return 0;
}

} // namespace fuzz_file_names

ZP_FUZZ_TARGET(fuzz_file_names)
