// Loads the input as a text file through the preprocessor and reads it as a
// format reader would; converts the tokens to a binary stream and reads that
// back; reads the raw input as a binary stream.
// "main.txt" is the whole input; see fuzz_input_files.h.

#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "kernel/zp_heap.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_parser {

namespace {
void AddFormatKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(50, "object", "OBJECT");
    parser.AddKeyword(51, "size", "SIZE");
    parser.AddKeyword(52, "$name", "NAME");
}

// Reads like a format reader: values after keywords, blocks skipped, steps back.
void ReadAsFormat(ZP_PARSER& parser)
{
    for (int i = 0; i < 100000; ++i)
    {
        int32_t id = parser.GetToken();
        if (id == TOKEN_END)
            return;
        const char* start = nullptr;
        const char* end = nullptr;
        switch (id)
        {
        case 50:
            if (parser.SkipBlock(start, end) && (start > end || end > parser.GetTextEnd()))
                std::abort();
            break;
        case 51:
            parser.GetInt();
            parser.GetFloat();
            break;
        case 52:
            parser.GetString();
            break;
        case COMMA:
            parser.UngetToken();
            parser.UngetToken();
            parser.GetToken();
            parser.GetToken();
            break;
        default:
            parser.ErrorUnrecognizedToken();
            break;
        }
    }
}
} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.txt", data, size);

    ZP_PARSER parser(true);
    AddFormatKeywords(parser);
    char* text = nullptr;
    if (parser.LoadFile("main.txt", &text, true))
    {
        uint32_t length = uint32_t(parser.GetTextEnd() - parser.GetTextStart());
        parser.SetLineMode(true);
        ReadAsFormat(parser);

        // The writer's stream must read back to its own end mark.
        parser.SetLineMode(false);
        parser.SetText(text, int32_t(length), "main.txt");
        BinaryTokenWriter writer;
        ConvertTokensToBinary(parser, writer);
        std::vector<char> stream(writer.GetData(), writer.GetData() + writer.GetSize());
        ZP_PARSER binary(false);
        binary.SetBinaryMode(true);
        binary.SetText(stream.data(), int32_t(stream.size()));
        while (binary.GetToken() != TOKEN_END)
            ;
        if (binary.GetPosition() != stream.data() + stream.size() - 4)
            std::abort();
        MemFree(text);
    }
    else if (text)
        std::abort();

    // The raw input as a stream, in a block of exactly its size.
    std::vector<char> raw(data, data + size);
    raw.push_back(0);
    ZP_PARSER binary(false);
    AddFormatKeywords(binary);
    binary.SetBinaryMode(true);
    binary.SetText(raw.data(), int32_t(size));
    ReadAsFormat(binary);
    return 0;
}

} // namespace fuzz_parser

ZP_FUZZ_TARGET(fuzz_parser)
