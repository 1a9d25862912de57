// zptool tokens / preprocess: what the tokenizer makes of a text file.

#include "zptool.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Token texts may hold any byte: control bytes, bytes above 0x7E and the
// backslash are escaped so that every token stays on one line.
std::string Escape(const char* text, uint32_t length)
{
    std::string out;
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        // The byte is made unsigned because a plain char may be negative: 0xE9 would then pass as
        // below 0x20 and print as FFFFFFE9.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c)
        {
        // Doubling the backslash keeps the output unambiguous: a real tab shows as \t, a backslash
        // followed by the letter t as \\t.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c > 0x7E)
            {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
            else
                out += char(c);
        }
    }
    return out;
}

// The words of a comma-separated list, for the ids 50, 51, ...
std::vector<std::string> SplitWords(const std::string& list)
{
    std::vector<std::string> words;
    size_t start = 0;
    // For "if,then" the comma at 2 gives "if" and a start of 3; no further comma gives "then" and
    // a start of 8, past the size of 7, which ends the loop. Empty words are dropped, so "a,,b"
    // gives two words with the ids 50 and 51.
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            words.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return words;
}

int RunTokens(const ZpToolArgs& args)
{
    bool all = false;
    std::string keywords;
    const char* file = nullptr;
    // Counting starts at 0, unlike in the pack commands, because this group's one verb has an
    // empty name and no verb word precedes the options.
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--all")
            all = true;
        else if (args[i] == "--keywords" && i + 1 < args.size())
            keywords = args[++i];
        else if (!file && args[i][0] != '-')
            file = args[i].c_str();
        else
            return ToolUsage("tokens");
    }
    if (!file)
        return ToolUsage("tokens");

    // Log lines go to stderr so that stdout carries nothing but tokens.
    LogSetSink(LogSinkStderr, nullptr);
    // The parser keeps pointers to the words: they live as long as it does.
    std::vector<std::string> words = SplitWords(keywords);
    ZP_PARSER parser(true);
    for (size_t i = 0; i < words.size(); ++i)
        parser.AddKeyword(FIRST_FORMAT_KEYWORD + int32_t(i), words[i].c_str(), words[i].c_str());
    char* text = nullptr;
    if (!parser.LoadFile(file, &text, true))
        return ToolFail("cannot load '%s'", file);
    parser.SetLineMode(true);
    for (;;)
    {
        int32_t id;
        if (all)
        {
            // Comments and line feeds shown, lines counted as line mode does.
            parser.SetLineMode(false);
            // Line mode is off for this one call only, so that comments and line feeds come back
            // as tokens. The counting that goes with them is done by hand after the print.
            id = parser.GetToken();
            parser.SetLineMode(true);
        }
        else
            id = parser.GetToken();
        std::string shown = Escape(parser.GetTokenText(), parser.GetTokenLength());
        std::printf("%d\t%s\t%d\n", id, shown.c_str(), parser.GetLineNumber());
        if (all && id == LINEFEED)
            parser.SetLineNumber(parser.GetLineNumber() + 1);
        else if (all && id == COMMENT)
            parser.SetLineNumber(parser.GetLineNumber() + parser.GetLineCount());
        // The test stands after the print, so the end token is part of the output as its last
        // line.
        if (id == TOKEN_END)
            break;
    }
    // The text came from LoadFile and is released here, after the last token has been read and
    // printed.
    MemFree(text);
    // A full disk may show only when the buffer is flushed, so the flush decides the exit code.
    return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

int RunPreprocess(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("preprocess");
    LogSetSink(LogSinkStderr, nullptr);
    ZP_PARSER parser(true);
    char* text = nullptr;
    if (!parser.LoadFile(args[0].c_str(), &text, true))
        return ToolFail("cannot load '%s'", args[0].c_str());
    // Raw data blocks may hold NUL bytes: the length is the parser's.
    size_t length = size_t(parser.GetTextEnd() - parser.GetTextStart());
    // The flush is tried only after a complete write, and the result is kept so that the text is
    // released on both outcomes.
    bool ok = std::fwrite(text, 1, length, stdout) == length && std::fflush(stdout) == 0;
    MemFree(text);
    return ok ? 0 : ToolFail("cannot write the output");
}
} // namespace

namespace {
const ZpToolVerb kTokensVerbs[] = {
    {"", "[--all] [--keywords W,...] FILE", "the tokens of a file after the preprocessor, one a line", RunTokens,
     "each line: id TAB text TAB line number, as a reader in line mode gets them\n"
     "--all: comments and line feeds too\n"
     "--keywords W,...: the format's words get the ids 50, 51, ..."},
};
const ZpToolVerb kPreprocessVerbs[] = {
    {"", "FILE", "a file as the preprocessor hands it to the tokenizer", RunPreprocess},
};
} // namespace

ZPTOOL_GROUP("tokens", "the tokenizer", kTokensVerbs, nullptr);
ZPTOOL_GROUP("preprocess", "the preprocessor", kPreprocessVerbs, nullptr);
