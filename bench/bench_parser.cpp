// Tokenizing a generated 10 MB keyword-and-brace text, the same tokens as a
// binary stream, and the preprocessor over it; the tokenizer and the
// preprocessor over a 10 MB settings file as the settings loader reads it
// (bench/compare.sh sets them beside `wc -w` on the same file).

#include "kernel/zp_heap.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_compiler.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {
// Measures the parser on text of about 10 MB, held in memory so that no disk access is timed.
// Scene and settings texts are generated once and shared; the tokenizing benchmarks hand them to
// SetText and pull tokens until TOKEN_END, while the preprocessing ones go through LoadFile, which
// gets its bytes from a resource reader installed for the scope. Keywords are registered before
// each loop, so only the parsing is timed. Rates are given in bytes of the input that the parser
// was fed.
const char* const kWords[] = {"object", "size", "position", "child", "flag", "true", "name"};

void AddWords(ZP_PARSER& parser)
{
    // The bound has to match the length of kWords. Codes follow the position in that table, from
    // 50 for object to 56 for name, so reordering the words changes their codes.
    for (int i = 0; i < 7; ++i)
        parser.AddKeyword(50 + i, kWords[i], kWords[i]);
}

const std::string& SceneText()
{
    static const std::string text = []
    {
        std::string s;
        s.reserve(10u << 20);
        char block[512];
        for (unsigned i = 0; s.size() < (10u << 20); ++i)
        {
            // For i = 100 this gives size 3 9, position 100.0 -2.5 0x64, so integers, decimals,
            // negative and hexadecimal numbers, both kinds of quotes and a comment all occur.
            int n = std::snprintf(block, sizeof block,
                                  "object \"unit_%u\" {\r\n"
                                  "    size %u %u;\r\n"
                                  "    position %u.%u -%u.5 0x%X;\r\n"
                                  "    // placed by the editor, pass %u\r\n"
                                  "    child { flag true; name 'leaf'; }\r\n"
                                  "}\r\n",
                                  i, i % 97, i % 13, i % 1000, i % 10, i % 7, i, i);
            // snprintf returns the full length even when it had to cut the text, so block must
            // stay larger than the longest group or append would read past its end.
            s.append(block, size_t(n));
        }
        return s;
    }();
    return text;
}

// The file named by ZPBENCH_SETTINGS_FILE, else the text compare.sh
// generates: 10 MB of settings lines with CR LF, one comment per group.
const std::string& SettingsText()
{
    static const std::string text = []
    {
        // The file is read once, as raw bytes. Its size may be anything, so the 10MB in the
        // benchmark names holds only for the generated text.
        if (const char* path = std::getenv("ZPBENCH_SETTINGS_FILE"))
        {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::string s;
        // The loop stops after the group that passes 10 MiB, and the extra 512 bytes hold that
        // last group without the string being moved to a larger buffer.
        s.reserve((10u << 20) + 512);
        char block[512];
        for (unsigned i = 0; s.size() < (10u << 20); ++i)
        {
            // For i = 1234 the group holds gValue1234 = 234, fValue1234 = 34.001234, the string
            // "text 1234" and nValue1234 = -70. The fraction is padded to six digits.
            int n = std::snprintf(block, sizeof block,
                                  "// group %u\r\n"
                                  "int gValue%u = %u;\r\n"
                                  "float fValue%u = %u.%06u;\r\n"
                                  "string sValue%u = \"text %u\";\r\n"
                                  "int nValue%u = -%u;\r\n",
                                  i, i, i % 1000, i, i % 100, i % 1000000, i, i, i, i % 97);
            s.append(block, size_t(n));
        }
        return s;
    }();
    return text;
}

void TokenizeText(benchmark::State& state)
{
    const std::string& text = SceneText();
    ZP_PARSER parser(true);
    AddWords(parser);
    parser.SetLineMode(true);
    for (auto _ : state)
    {
        // Setting the text again puts the parser back at the start; without it, the second round
        // would begin at the end of the text. The same parser and keywords serve all rounds.
        parser.SetText(text.c_str(), int32_t(text.size()), "bench.scene");
        int32_t tokens = 0;
        while (parser.GetToken() != TOKEN_END)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(TokenizeText)->Name("Parser/Tokenize10MB")->Unit(benchmark::kMillisecond);

// The scene text is turned into binary tokens once, outside the loop, so only reading the stream
// is timed. The rate is based on the size of the stream and not of the text, so compare times
// rather than rates with Tokenize10MB.
void ReadBinaryStream(benchmark::State& state)
{
    ZP_PARSER text(true);
    AddWords(text);
    text.SetText(SceneText().c_str(), -1);
    BinaryTokenWriter writer;
    ConvertTokensToBinary(text, writer);
    // The length is passed explicitly because a binary stream may contain zero bytes, at which a
    // plain C string would end.
    std::string stream(reinterpret_cast<const char*>(writer.GetData()), writer.GetSize());

    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetLineMode(true);
    for (auto _ : state)
    {
        parser.SetText(stream.data(), int32_t(stream.size()));
        int32_t tokens = 0;
        while (parser.GetToken() != TOKEN_END)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(ReadBinaryStream)->Name("Parser/ReadBinaryStream")->Unit(benchmark::kMillisecond);

// Answers every resource name with the same text and reports that name back. It keeps a reference
// only, so the text must outlive the reader; the benchmarks here pass strings with static
// lifetime.
class TextReader : public IResourceReader
{
public:
    explicit TextReader(const std::string& text) : m_text(text) {}
    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        // The whole text is copied on each call, so every timed LoadFile includes a copy of about
        // 10 MB.
        bytes.SetSize(uint32_t(m_text.size()));
        std::memcpy(bytes.GetData(), m_text.data(), m_text.size());
        reportedName = name;
        return ResourceReadResult::Ok;
    }

private:
    const std::string& m_text;
};

// As the settings loader reads a loaded file: the compiler's keywords, line mode.
void TokenizeSettings(benchmark::State& state)
{
    const std::string& text = SettingsText();
    ZP_PARSER parser(true);
    // The same tokenizing loop as TokenizeText, but with the compiler's keyword set in place of
    // the seven scene words.
    ZP_COMPILER::RegisterLanguageKeywords(parser);
    parser.SetLineMode(true);
    for (auto _ : state)
    {
        parser.SetText(text.c_str(), int32_t(text.size()), "settings.ini");
        int32_t tokens = 0;
        while (parser.GetToken() != TOKEN_END)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(TokenizeSettings)->Name("Parser/TokenizeSettings10MB")->Unit(benchmark::kMillisecond);

void PreprocessText(benchmark::State& state)
{
    // Static because the reader refers to it, and so that the 10 MB are put together only once.
    // The added line gives the preprocessor one macro to work with.
    static const std::string text = "#define LEAF 'leaf'\r\n" + SceneText();
    TextReader reader(text);
    ScopedResourceReader scope(&reader);
    ZP_PARSER parser(true);
    AddWords(parser);
    for (auto _ : state)
    {
        char* out = nullptr;
        if (!parser.LoadFile("bench.scene", &out, false))
            state.SkipWithError("load failed");
        // LoadFile hands its result over through out, and the caller releases it. Doing so in
        // every round keeps memory from growing by a whole text each time, and puts the release
        // inside the timing.
        MemFree(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(PreprocessText)->Name("Parser/Preprocess10MB")->Unit(benchmark::kMillisecond);
// LoadFile of a settings text: reading it, the include and macro search and
// the preprocessed text the loader then tokenizes.
void LoadSettingsText(benchmark::State& state, const std::string& text)
{
    // Declared before the scope that installs it, so the reader is destroyed only after that scope
    // has ended.
    TextReader reader(text);
    ScopedResourceReader scope(&reader);
    ZP_PARSER parser(true);
    ZP_COMPILER::RegisterLanguageKeywords(parser);
    for (auto _ : state)
    {
        char* out = nullptr;
        if (!parser.LoadFile("settings.ini", &out, false))
            state.SkipWithError("load failed");
        MemFree(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PreprocessSettings(benchmark::State& state)
{
    LoadSettingsText(state, SettingsText());
}
BENCHMARK(PreprocessSettings)->Name("Parser/PreprocessSettings10MB")->Unit(benchmark::kMillisecond);

// The same with a macro defined, so that every word is looked up.
void PreprocessSettingsWithMacro(benchmark::State& state)
{
    // A separate copy with the define in front, so the shared settings text stays free of macros
    // for the other benchmarks.
    static const std::string text = "#define TEXT \"macro\"\r\n" + SettingsText();
    LoadSettingsText(state, text);
}
BENCHMARK(PreprocessSettingsWithMacro)->Name("Parser/PreprocessSettings10MB/macro")->Unit(benchmark::kMillisecond);
} // namespace
