// Reads the input as the help index ("System/Help.ini") through the help
// screen's reader. A text always reads; there are never more topics than
// closing braces, and a second reading gives the same topics.
#include "fuzz_registry.h"
#include "game/screens/gmMRVHelp.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_help_index {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<HelpEntry> first;
    ParseHelpIndexText(text.c_str(), int32_t(text.size()), "Help.ini", first);
    Check(first.size() <= size_t(std::count(text.begin(), text.end(), '}')));
    std::vector<HelpEntry> second;
    ParseHelpIndexText(text.c_str(), int32_t(text.size()), "Help.ini", second);
    Check(first.size() == second.size());
    for (size_t i = 0; i < first.size(); ++i)
        Check(first[i].file == second[i].file && first[i].name == second[i].name && first[i].desc == second[i].desc);
    return 0;
}

} // namespace fuzz_help_index

ZP_FUZZ_TARGET(fuzz_help_index)
