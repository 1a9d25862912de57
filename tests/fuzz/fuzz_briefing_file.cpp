// Reads the input as a briefing file's text through the briefing reader. A
// text always reads; read again it gives the same picture, speech and music
// (the last value of each keyword).
#include "fuzz_registry.h"
#include "game/screens/gmMRVProgressLoading.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_briefing_file {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameBriefing(const BriefingFile& a, const BriefingFile& b)
{
    return std::strcmp(a.backTexture.GetText(), b.backTexture.GetText()) == 0 &&
           std::strcmp(a.soundFile.GetText(), b.soundFile.GetText()) == 0 &&
           std::strcmp(a.musicFile.GetText(), b.musicFile.GetText()) == 0;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    BriefingFile first;
    Check(ReadBriefingFileText(size ? text : "", size, "fuzz.ini", first));
    BriefingFile second;
    Check(ReadBriefingFileText(size ? text : "", size, "fuzz.ini", second));
    Check(SameBriefing(first, second));
    return 0;
}

} // namespace fuzz_briefing_file

ZP_FUZZ_TARGET(fuzz_briefing_file)
