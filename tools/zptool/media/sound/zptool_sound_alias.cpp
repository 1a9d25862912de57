// zptool sound ogginfo | alias | ambience: Ogg Vorbis files, alias files and
// ambience configurations read by the sound service's own code.
#include "zptool_sound.h"
#include "zptool_engine.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "base/crt_rand.h"
#include "sound/zp_sound_alias.h"
#include "sound/zp_sound_ambience.h"
#include "sound/zp_sound_ogg.h"
#include "sound/zp_sound_service.h"

#include <vorbis/vorbisfile.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Log sink that drops each line; QuietService installs it so that building the service prints
// nothing.
void DiscardSoundLog(const char*, size_t, void*) {}

// Log lines on stdout without their level prefix.
void PrintSoundLogLine(const char* line, size_t length, void*)
{
    // The line break is trimmed because the printf below adds its own; a line made only of breaks
    // prints as an empty line.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    // The prefix must be exactly five characters: a bracket, two characters, a bracket and a
    // blank. "[ab] text" prints as "text", while "[abc] text" stays whole because its fourth
    // character is not the closing bracket.
    if (length >= 5 && line[0] == '[' && line[3] == ']' && line[4] == ' ')
    {
        line += 5;
        length -= 5;
    }
    std::printf("%.*s\n", int(length), line);
}

// The file service over a program folder while it lives.
struct SoundProgramFiles
{
    // Turns a relative folder into an absolute one before starting the file service. Started in
    // /work, "snd/" becomes "/work/snd/" and an empty folder becomes "/work/."; if getcwd fails,
    // the path starts at "." instead.
    explicit SoundProgramFiles(const std::string& folder)
    {
        std::string real = folder;
        if (real.empty() || real[0] != '/')
        {
            char here[4096];
            real = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + (folder.empty() ? "." : folder);
        }
        ToolStartFiles(start, real);
    }
    // The member initializer runs before the constructor body, so start is already built when
    // ToolStartFiles receives it.
    EngineStart start{ToolOwnServices()};
};

// A file named on the command line: its folder becomes the program folder.
struct NamedFile
{
    // Splits at the last slash: "a/b.ogg" gives folder "a/" and name "b.ogg", and a bare "b.ogg"
    // gives folder ".". The slash stays with the folder so that "/b.ogg" yields "/" and not an
    // empty string.
    explicit NamedFile(const std::string& path)
        : name(path.rfind('/') == std::string::npos ? path : path.substr(path.rfind('/') + 1)),
          files(path.rfind('/') == std::string::npos ? std::string(".") : path.substr(0, path.rfind('/') + 1))
    {
    }
    std::string name;
    SoundProgramFiles files;
};

// Accepts the text only if the number uses all of it: "12x" fails because parsing stops at the x,
// and a value too large for long long fails through the error code. Negative numbers pass, so
// callers check the range themselves.
bool ParseCount(const std::string& text, long long& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, out);
    return !text.empty() && error == std::errc() && end == last;
}

// A service without a device and with an empty registry: the tool's own
// files are the only aliases.
std::unique_ptr<SoundService> QuietService()
{
    // The discarding sink is still installed on return; a caller that wants log lines has to set
    // another sink afterwards.
    LogSetSink(&DiscardSoundLog, nullptr);
    auto service = std::make_unique<SoundService>();
    service->ClearAliases();
    return service;
}

void PrintAlias(const SoundAlias& alias)
{
    std::printf("key %s file %s\n", alias.key.GetText(), alias.file.GetText());
    std::fputs(FormatAlias(alias).GetText(), stdout);
}

int AliasParse(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("sound");
    // Declared ahead of the service, so the service is destroyed first and the file service
    // outlives it.
    NamedFile file(args[2]);
    std::unique_ptr<SoundService> service = QuietService();
    // The printing sink covers just the parse, so messages about the file reach stdout and those
    // from building the service do not.
    LogSetSink(&PrintSoundLogLine, nullptr);
    service->ParseAliasFile(file.name.c_str(), nullptr);
    LogSetSink(nullptr, nullptr);
    for (const SoundAlias* alias : service->GetAliases())
        PrintAlias(*alias);
    return 0;
}

int AliasKeyOrPath(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("sound");
    std::unique_ptr<SoundService> service = QuietService();
    LogSetSink(nullptr, nullptr);
    // RunSoundAlias lets only "key" and "path" through, so anything but "key" means path here. The
    // returned text belongs to the caller and is released with free; a null result prints an empty
    // line.
    char* text = args[1] == "key" ? service->MakeAliasKey(args[2].c_str()) : service->AliasKeyToPath(args[2].c_str());
    std::printf("%s\n", text ? text : "");
    std::free(text);
    return 0;
}

int AliasChoose(const ZpToolArgs& args)
{
    std::vector<std::string> plain;
    // -1 marks an option that was not given. Valid values start at 0, so the check after the loop
    // can demand both options.
    long long draws = -1, seed = -1;
    for (size_t i = 2; i < args.size(); ++i)
    {
        // An option in last place has no value and is collected as a plain word instead.
        bool more = i + 1 < args.size();
        if (args[i] == "--draws" && more)
        {
            if (!ParseCount(args[++i], draws) || draws < 0 || draws > 100000000)
                return ToolFail("bad value for --draws");
        }
        else if (args[i] == "--seed" && more)
        {
            // The upper limit is the largest 32-bit value, because the seed is narrowed to
            // uint32_t below.
            if (!ParseCount(args[++i], seed) || seed < 0 || seed > 0xFFFFFFFFLL)
                return ToolFail("bad value for --seed");
        }
        else
            plain.push_back(args[i]);
    }
    if (plain.size() != 2 || draws < 0 || seed < 0)
        return ToolUsage("sound");
    NamedFile file(plain[0]);
    std::unique_ptr<SoundService> service = QuietService();
    service->ParseAliasFile(file.name.c_str(), nullptr);
    LogSetSink(nullptr, nullptr);
    SoundAlias* alias = service->FindAliasByName(plain[1].c_str());
    if (!alias)
        return ToolFail("no alias '%s' in '%s'", plain[1].c_str(), plain[0].c_str());
    std::vector<long long> counts(alias->entries.size(), 0);
    long long none = 0;
    SetSoundRandom(nullptr);
    // Seeded once, ahead of the loop; seeding at each draw would restart the sequence every time.
    crt_srand(uint32_t(seed));
    for (long long i = 0; i < draws; ++i)
    {
        SoundAliasEntry* entry = service->ChooseAliasEntry(alias);
        // Finds the position of the drawn entry by pointer. If it is not in the list, at ends
        // equal to the size and the draw counts as none.
        size_t at = 0;
        while (at < alias->entries.size() && alias->entries[at] != entry)
            ++at;
        if (at < counts.size())
            ++counts[at];
        else
            ++none;
    }
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf("%s %lld\n", alias->entries[i]->file.GetText(), counts[i]);
    if (none)
        std::printf("(none) %lld\n", none);
    return 0;
}

} // namespace

// "0:1,3:0.5" gives the pairs (0, 1) and (3, 0.5), and an empty text gives an empty list and true.
// On false, out still holds the pairs read before the bad one.
bool ParseAmbienceWeights(const std::string& text, std::vector<AmbienceWeight>& out)
{
    out.clear();
    if (text.empty())
        return true;
    size_t at = 0;
    // The comparison includes the end so that a trailing comma is refused: for "0:1," at becomes
    // 4, equal to the size, and the empty pair found there has no colon.
    while (at <= text.size())
    {
        size_t comma = text.find(',', at);
        std::string pair = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t colon = pair.find(':');
        if (colon == std::string::npos)
            return false;
        AmbienceWeight weight;
        const char* first = pair.data();
        // The number must end exactly at the colon, which refuses both "1x:2" and ":2".
        auto [end, error] = std::from_chars(first, first + colon, weight.group);
        if (error != std::errc() || end != first + colon)
            return false;
        char* stop = nullptr;
        std::string value = pair.substr(colon + 1);
        weight.weight = std::strtof(value.c_str(), &stop);
        // The empty test is needed because strtof on an empty text stops at its terminator, just
        // as after a good number. The finite test refuses "nan" and "inf", which strtof accepts.
        if (value.empty() || *stop || !std::isfinite(weight.weight))
            return false;
        out.push_back(weight);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

int RunSoundOggInfo(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("sound");
    NamedFile file(args[1]);
    LogSetSink(&PrintSoundLogLine, nullptr);
    OggVorbis_File decoder;
    int32_t channels = 0, rate = 0;
    bool opened = OggOpen(file.name.c_str(), decoder, channels, rate);
    LogSetSink(nullptr, nullptr);
    if (!opened)
        return 1;
    uint64_t bytes = 0;
    std::vector<char> block(4096);
    int bitstream = 0;
    // Decodes to little-endian signed 16-bit samples, so one second of stereo at 44100 Hz counts
    // 44100 * 2 * 2 = 176400 bytes. Zero at the end and a negative error code both stop the loop.
    for (long got; (got = ov_read(&decoder, block.data(), int(block.size()), 0, 2, 1, &bitstream)) > 0;)
        bytes += uint64_t(got);
    ov_clear(&decoder);
    std::printf("channels %d rate %d pcm-bytes %llu\n", channels, rate, static_cast<unsigned long long>(bytes));
    return 0;
}

int RunSoundAlias(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("sound");
    if (args[1] == "parse")
        return AliasParse(args);
    if (args[1] == "key" || args[1] == "path")
        return AliasKeyOrPath(args);
    if (args[1] == "choose")
        return AliasChoose(args);
    return ToolUsage("sound");
}

int RunSoundAmbience(const ZpToolArgs& args)
{
    std::string path, program, weightsText;
    // A flag of its own, because an empty --weights value is a valid empty list and the text alone
    // cannot tell it from a missing option.
    bool haveWeights = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--program" && more)
            program = args[++i];
        else if (args[i] == "--weights" && more)
        {
            weightsText = args[++i];
            haveWeights = true;
        }
        else if (path.empty())
            path = args[i];
        else
            return ToolUsage("sound");
    }
    if (path.empty() || !haveWeights)
        return ToolUsage("sound");
    std::vector<AmbienceWeight> weights;
    if (!ParseAmbienceWeights(weightsText, weights))
        return ToolFail("bad value for --weights: I:W,...");
    // Both holders live at function scope so that whichever one is filled keeps the file service
    // running through the read. Without --program the file's own folder serves and only its last
    // part is the name; with it, the path is passed on unchanged.
    std::unique_ptr<NamedFile> named;
    std::unique_ptr<SoundProgramFiles> files;
    std::string name = path;
    if (program.empty())
    {
        named = std::make_unique<NamedFile>(path);
        name = named->name;
    }
    else
        files = std::make_unique<SoundProgramFiles>(program);
    std::unique_ptr<SoundService> service = QuietService();
    LogSetSink(&PrintSoundLogLine, nullptr);
    AmbientSoundConfig config;
    bool read = ReadAmbientSoundConfig(*service, config, name.c_str());
    LogSetSink(nullptr, nullptr);
    if (!read)
        return 1;
    // Has to run before the loop, which prints the target of each group.
    ComputeAmbienceTargets(config, weights.data(), int32_t(weights.size()));
    for (const AmbientSoundGroup* group : config.groups)
        std::printf("%s %.6f\n", group->name.GetText(), double(group->target));
    return 0;
}
