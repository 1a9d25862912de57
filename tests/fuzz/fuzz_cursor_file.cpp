// Reads any bytes as a cursor file. A file that reads gives pictures of the
// size it says, hot spots inside them and steps that name real frames; each
// picture written back as a cursor reads again to the same pixels.
#include "fuzz_registry.h"
#include "platform/win32/win_cursor_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_cursor_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    CursorFile file;
    std::string error;
    if (!ParseCursorFile(data, size, file, error))
    {
        if (error.empty() || !file.frames.empty())
            std::abort();
        return 0;
    }
    if (file.frames.empty())
        std::abort();
    for (const CursorImage& image : file.frames)
    {
        if (image.width == 0 || image.height == 0 || image.width > CURSOR_MAX_SIDE ||
            image.height > CURSOR_MAX_SIDE || image.hotX >= image.width || image.hotY >= image.height ||
            image.pixels.size() != size_t(image.width) * image.height)
            std::abort();
        std::vector<uint8_t> cur = WriteCurFile(image);
        CursorFile again;
        if (!ParseCursorFile(cur.data(), cur.size(), again, error) || again.frames.size() != 1 ||
            again.frames[0].pixels != image.pixels || again.frames[0].hotX != image.hotX ||
            again.frames[0].hotY != image.hotY)
            std::abort();
    }
    for (const CursorStep& step : file.steps)
        if (step.frame >= file.frames.size() || step.jiffies == 0)
            std::abort();
    return 0;
}

} // namespace fuzz_cursor_file

ZP_FUZZ_TARGET(fuzz_cursor_file)
