// Reads the input as the lines of a scene file's globalsettings block, writes
// the record back as the block's text form and reads that again: the writer's
// text is whole and zero-terminated and holds the block's frame.

#include "fuzz_registry.h"
#include "kernel/zp_heap.h"
#include "scene/zp_lvio_grs.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "zp_igobject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_global_settings {

namespace {

std::string ReadAndWrite(const std::string& text)
{
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.scene"));
    GlobalSettingsBlock block;
    ParseGlobalSettings(parser, true, block);
    char* buffer = nullptr;
    uint32_t length = 0;
    SF_LVIO_GRS_Out(block.settings, buffer, length);
    if (!buffer || buffer[length] != 0 || std::strlen(buffer) > length)
        std::abort();
    std::string written(buffer, length);
    MemFree(buffer);
    if (written.rfind("globalsettings \n{\r\n", 0) != 0 || written.size() < 5 ||
        written.compare(written.size() - 5, 5, "}\r\n\r\n") != 0)
        std::abort();
    return written;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QuietLog quiet;
    std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('\0') != std::string::npos)
        input.resize(input.find('\0'));
    std::string written = ReadAndWrite(input);
    // The written block, read from after its opening brace, writes again.
    ReadAndWrite(written.substr(written.find('{') + 1));
    return 0;
}

} // namespace fuzz_global_settings

ZP_FUZZ_TARGET(fuzz_global_settings)
