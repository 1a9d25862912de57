// Random streams, text templates and localised texts on the command line.

#include "zptool.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_log.h"
#include "kernel/zp_random.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// Decimal, or hexadecimal after "0x".
bool ParseU32(const std::string& text, uint32_t& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        first += 2;
        base = 16;
    }
    auto [end, error] = std::from_chars(first, last, out, base);
    return error == std::errc() && end == last && first != last;
}

// An optional sign and decimal digits that fit an int32.
bool ParseWholeNumber(const std::string& text, int32_t& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
    {
        ++first;
        if (first == last || *first < '0' || *first > '9')
            return false;
    }
    auto [end, error] = std::from_chars(first, last, out, 10);
    return error == std::errc() && end == last;
}

void PrintState(const RANDOM& stream)
{
    RANDOM_STATE state;
    stream.GetState(state);
    std::printf("%s\n", RANDOM::StateToText(state).GetText());
}

int RandomCommand(const ZpToolArgs& args)
{
    bool haveSeed = false;
    bool haveCount = false;
    uint32_t seed = 0;
    uint32_t count = 0;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i + 1 == args.size())
            return ToolUsage("random");
        if (args[i] == "--sync" && !haveSeed)
        {
            if (!ParseU32(args[++i], seed))
                return ToolFail("bad seed '%s'", args[i].c_str());
            haveSeed = true;
        }
        else if (args[i] == "--next" && !haveCount)
        {
            if (!ParseU32(args[++i], count))
                return ToolFail("bad count '%s'", args[i].c_str());
            haveCount = true;
        }
        else
            return ToolUsage("random");
    }
    if (!haveSeed || !haveCount)
        return ToolUsage("random");
    RANDOM stream("zptool");
    stream.Sync(seed);
    PrintState(stream);
    for (uint32_t i = 0; i < count; ++i)
        std::printf("%u\n", stream.Next());
    PrintState(stream);
    return 0;
}

int TextCommand(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("text");
    TEXT_PARAMS params;
    for (size_t i = 1; i < args.size(); ++i)
    {
        size_t equals = args[i].find('=');
        if (equals == std::string::npos || equals == 0)
            return ToolFail("parameter '%s' is not NAME=VALUE", args[i].c_str());
        std::string name = args[i].substr(0, equals);
        std::string value = args[i].substr(equals + 1);
        int32_t number = 0;
        if (ParseWholeNumber(value, number))
            params.AddInt(name.c_str(), number);
        else
            params.AddString(name.c_str(), CString(value.c_str()));
    }
    CString out;
    ExpandTextTemplate(out, CString(args[0].c_str()), &params);
    std::printf("%s\n", out.GetText());
    return 0;
}

// The variables a tool run knows: just the common text folder.
ZP_COMPILER* s_textsCompiler = nullptr;

void ExpandWithToolVariables(CString& out, const char* name)
{
    ExpandVariablesIn(*s_textsCompiler, out, name);
}

int TranslateCommand(const ZpToolArgs& args)
{
    std::string textsFolder;
    std::string language;
    bool haveTexts = false;
    bool haveLanguage = false;
    size_t i = 0;
    for (; i < args.size(); ++i)
    {
        if ((args[i] == "--texts" || args[i] == "--lang") && i + 1 == args.size())
            return ToolUsage("translate");
        if (args[i] == "--texts" && !haveTexts)
        {
            textsFolder = args[++i];
            haveTexts = true;
        }
        else if (args[i] == "--lang" && !haveLanguage)
        {
            language = args[++i];
            haveLanguage = true;
        }
        else if (args[i].rfind("--", 0) == 0)
            return ToolUsage("translate");
        else
            break;
    }
    if (!haveTexts || !haveLanguage || i == args.size())
        return ToolUsage("translate");

    LogSetSink(LogSinkStderr, nullptr);
    ZP_COMPILER compiler;
    CString texts(textsFolder.c_str());
    RegisterGlobalVariable(&compiler.GetGlobals(), "Texts", GLOBAL_CODE_STRING_REF, &texts, 1, 0, 0);
    s_textsCompiler = &compiler;
    SetTranslateNameExpander(ExpandWithToolVariables);

    int result = 0;
    {
        TRANSLATE translate;
        translate.SetLanguage(language.c_str());
        if (translate.GetTextCount() == 0)
            result = ToolFail("no texts for '%s' under '%s' or 'Language\\%s'", language.c_str(), textsFolder.c_str(),
                              language.c_str());
        else
            for (; i < args.size(); ++i)
                std::printf("%s\n", translate.GetText(args[i].c_str(), nullptr));
    }
    SetTranslateNameExpander(nullptr);
    s_textsCompiler = nullptr;
    LogSetSink(nullptr, nullptr);
    return result;
}

} // namespace

namespace {
const ZpToolVerb kRandomVerbs[] = {
    {"", "--sync SEED --next N", "the next N numbers of a random stream synchronised to SEED", RandomCommand},
};
const ZpToolVerb kTextVerbs[] = {
    {"", "TEMPLATE [NAME=VALUE]...", "a text template filled with its parameters", TextCommand,
     "whole numbers are integer parameters"},
};
const ZpToolVerb kTranslateVerbs[] = {
    {"", "--texts DIR --lang LANGUAGE ID...", "the texts of the ids in a language", TranslateCommand},
};
} // namespace

ZPTOOL_GROUP("random", "the kernel's random stream", kRandomVerbs, nullptr);
ZPTOOL_GROUP("text", "the kernel's text templates", kTextVerbs, nullptr);
ZPTOOL_GROUP("translate", "the kernel's translated texts", kTranslateVerbs, nullptr);
