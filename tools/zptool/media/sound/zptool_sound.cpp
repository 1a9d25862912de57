// zptool sound: wave files (write a tone, read the header, measure levels),
// the volume law, and a mix of the sound service on the loopback device.
#include "files/zp_io_service.h"
#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "main/engine/zp_engine_start.h"
#include "platform/dsound/dsound_control.h"
#include "script/zp_compiler.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"
#include "sound/zp_wave_file_reader.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_ambience.h"
#include "zptool_documents.h"
#include "zptool_engine.h"
#include "zptool_sound.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The whole text has to be one number: from_chars stops at the first character it cannot use, so
// "12x" fails on the end test. It also reads "inf" and "nan", which isfinite turns away. On
// failure out may already have changed: "12x" leaves 12 in it.
bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last && std::isfinite(out);
}

// A RIFF WAVE file: "fmt " of 16 bytes (18 with the extra size for float),
// then "data".
std::vector<unsigned char> WaveBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                     const std::vector<unsigned char>& data)
{
    // The header before the samples is 44 bytes for PCM (12 + 8 + 16 + 8) and 46 for other tags,
    // which carry the two-byte extra size.
    uint32_t fmtSize = tag == WAVE_FORMAT_PCM ? 16 : 18;
    std::vector<unsigned char> out(12 + 8 + fmtSize + 8 + data.size());
    unsigned char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts what follows its own field, so it is the file size less 8: 100 bytes of
    // PCM data make a file of 144 bytes and a stored size of 136.
    StoreU32LE(p + 4, uint32_t(out.size() - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    StoreU32LE(p + 16, fmtSize);
    // A block is one frame over all channels: 2 channels of 16 bits give 4 bytes, and at 44100
    // frames a second the byte rate is 176400.
    uint16_t block = uint16_t(channels * bits / 8);
    StoreU16LE(p + 20, tag);
    StoreU16LE(p + 22, channels);
    StoreU32LE(p + 24, rate);
    StoreU32LE(p + 28, rate * block);
    StoreU16LE(p + 32, block);
    StoreU16LE(p + 34, bits);
    if (fmtSize == 18)
        StoreU16LE(p + 36, 0);
    unsigned char* d = p + 20 + fmtSize;
    std::memcpy(d, "data", 4);
    StoreU32LE(d + 4, uint32_t(data.size()));
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!data.empty())
        std::memcpy(d + 8, data.data(), data.size());
    return out;
}

// Channel c of a tone sounds at freq x (1, 1.5): two channels make a fifth.
int RunTone(const ZpToolArgs& args)
{
    std::string out;
    double freq = 440, seconds = 1, amplitude = 0.5;
    int32_t rate = 44100, channels = 1;
    bool isFloat = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // This reference stays on the option's name while ++i moves on to the value, so the error
        // below names the option and not its value.
        const std::string& a = args[i];
        // An option without its value fails each test that needs more. It cannot pass as the
        // output name either, since that must not begin with "--", so it ends in the usage text.
        bool more = i + 1 < args.size();
        bool ok = true;
        if (a == "--float")
            isFloat = true;
        else if (a == "--freq" && more)
            ok = ParseDouble(args[++i], freq) && freq > 0 && freq < 100000;
        else if (a == "--seconds" && more)
            ok = ParseDouble(args[++i], seconds) && seconds >= 0 && seconds <= 600;
        else if (a == "--amplitude" && more)
            ok = ParseDouble(args[++i], amplitude) && amplitude >= 0 && amplitude <= 1;
        else if (a == "--rate" && more)
            ok = ToolParseInt(args[++i], 100, 200000, rate);
        else if (a == "--channels" && more)
            ok = ToolParseInt(args[++i], 1, 2, channels);
        else if (out.empty() && a.compare(0, 2, "--") != 0)
            out = a;
        else
            return ToolUsage("sound");
        if (!ok)
            return ToolFail("bad value for %s", a.c_str());
    }
    if (out.empty())
        return ToolUsage("sound");
    // Rounding keeps a length such as 0.1 seconds from losing a frame to floating-point error.
    // Zero seconds is allowed and gives a file with a header and no samples.
    auto frames = size_t(std::llround(seconds * double(rate)));
    uint16_t bits = isFloat ? 32 : 16;
    std::vector<unsigned char> data(frames * size_t(channels) * (bits / 8));
    unsigned char* p = data.data();
    for (size_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
        {
            double step = c == 0 ? 1.0 : 1.5;
            // The phase is worked out from the frame number each time, not added up, so rounding
            // errors do not build up over a long tone.
            double v = amplitude * std::sin(2 * kPi * freq * step * double(f) / double(rate));
            if (isFloat)
            {
                // The float's bits go through an integer so that they are stored low byte first
                // whatever the host's byte order.
                float value = float(v);
                uint32_t word;
                std::memcpy(&word, &value, 4);
                StoreU32LE(p, word);
                p += 4;
            }
            else
            {
                // The amplitude is at most 1, so the product stays within -32767..32767 and fits
                // an int16_t. A peak of 0.5 becomes 16384.
                auto value = int16_t(std::lround(v * 32767.0));
                StoreU16LE(p, uint16_t(value));
                p += 2;
            }
        }
    std::vector<unsigned char> bytes =
        WaveBytes(isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, uint16_t(channels), uint32_t(rate), bits, data);
    return ToolWriteFile(out, bytes) ? 0 : 1;
}

// A file given on the command line, read through the file service with its
// own folder as the program folder.
struct ToolFiles
{
    explicit ToolFiles(const std::string& path)
    {
        // The slash stays with the folder: "a/b.wav" splits into "a/" and "b.wav", and "/b.wav"
        // into "/" and "b.wav". The folder is therefore not empty in any case, which the look at
        // its first character below relies on.
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (folder[0] != '/')
        {
            char here[4096];
            // A relative folder is put after the working folder: "a/" under /home becomes
            // "/home/a/". If getcwd fails the path stays relative to ".".
            folder = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + folder;
        }
        ToolStartFiles(start, folder);
    }
    std::string name;
    EngineStart start{ToolOwnServices()};
};

// A log sink that drops its lines, so that only results and errors are printed by the commands
// that install it.
void Discard(const char*, size_t, void*) {}

int RunSoundInfo(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("sound");
    // The sink is set before the file service starts, which also keeps log lines from the start-up
    // out of the output.
    LogSetSink(&Discard, nullptr);
    // Declared before the reader so that it is destroyed after it: the reader works through the
    // services this object holds.
    ToolFiles files(args[1]);
    WaveFileReader reader;
    if (!reader.OpenWave(files.name.c_str()))
        return ToolFail("'%s' is not a wave file: %s", args[1].c_str(), reader.Reason());
    const WAVEFORMATEX& f = reader.Format();
    std::printf("format %u channels %u rate %u bits %u data %u\n", unsigned(f.wFormatTag), unsigned(f.nChannels),
                unsigned(f.nSamplesPerSec), unsigned(f.wBitsPerSample), unsigned(reader.ChunkSize()));
    return 0;
}

// Each argument is converted as it is read, so the lines before a bad one have already been
// printed when the command fails. RunVolume does the same for the opposite direction.
int RunAttenuation(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("sound");
    for (size_t i = 1; i < args.size(); ++i)
    {
        double v = 0;
        if (!ParseDouble(args[i], v))
            return ToolFail("'%s' is not a number", args[i].c_str());
        std::printf("%d\n", SoundVolumeToAttenuation(float(v)));
    }
    return 0;
}

int RunVolume(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("sound");
    for (size_t i = 1; i < args.size(); ++i)
    {
        int32_t a = 0;
        // The range is symmetric: it leaves out the lowest int32_t, which has no positive
        // counterpart.
        if (!ToolParseInt(args[i], -2147483647, 2147483647, a))
            return ToolFail("'%s' is not an integer", args[i].c_str());
        std::printf("%.5f\n", double(SoundAttenuationToVolume(a)));
    }
    return 0;
}

// One sample of a frame as a value in -1..1.
double SampleAt(const unsigned char* p, const WAVEFORMATEX& f)
{
    // The caller must have checked the format: whatever is neither float nor 8-bit is read as
    // 16-bit. Float samples are returned as stored, without clamping to the range.
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
    {
        uint32_t word = LoadU32LE(p);
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    // 8-bit wave samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
    // about 0.992.
    if (f.wBitsPerSample == 8)
        return (double(p[0]) - 128.0) / 128.0;
    return double(int16_t(LoadU16LE(p))) / 32768.0;
}

int RunStat(const ZpToolArgs& args)
{
    std::string path;
    // A to of -1 means up to the end of the file. It cannot be typed, since negative values are
    // refused below.
    double from = 0, to = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--from" && more)
        {
            if (!ParseDouble(args[++i], from) || from < 0)
                return ToolFail("bad value for --from");
        }
        else if (args[i] == "--to" && more)
        {
            if (!ParseDouble(args[++i], to) || to < 0)
                return ToolFail("bad value for --to");
        }
        else if (path.empty())
            path = args[i];
        else
            return ToolUsage("sound");
    }
    if (path.empty())
        return ToolUsage("sound");
    LogSetSink(&Discard, nullptr);
    ToolFiles files(path);
    WaveFileReader reader;
    if (!reader.OpenWave(files.name.c_str()))
        return ToolFail("'%s' is not a wave file: %s", path.c_str(), reader.Reason());
    const WAVEFORMATEX f = reader.Format();
    bool pcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
    bool flt = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32;
    // This test guards the arithmetic that follows: it makes nBlockAlign nonzero for the division
    // into frames, keeps every sample offset inside its frame, and leaves only the sample sizes
    // that SampleAt can decode.
    if ((!pcm && !flt) || f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0 ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
        return ToolFail("'%s': only 8 or 16-bit PCM and 32-bit float, mono or stereo", path.c_str());
    std::vector<unsigned char> data(reader.ChunkSize());
    uint32_t got = 0;
    // A short read counts as a failure, so levels are not measured over bytes that were not
    // filled. An empty data chunk skips the read and ends with zero levels.
    if (!data.empty() && (!reader.Read(uint32_t(data.size()), data.data(), &got) || got != data.size()))
        return ToolFail("'%s': cannot read the samples", path.c_str());
    size_t frames = data.size() / f.nBlockAlign;
    auto first = size_t(std::llround(from * f.nSamplesPerSec));
    size_t last = to < 0 ? frames : size_t(std::llround(to * f.nSamplesPerSec));
    // The end is clamped to the file first and the start to the end after it, so last - first
    // cannot wrap around. For a one-second file at 44100, --from 3 gives 44100 for both and an
    // empty stretch. A --to before --from also comes out empty.
    last = std::min(last, frames);
    first = std::min(first, last);
    double peak[2] = {0, 0}, sum[2] = {0, 0};
    size_t sample = f.wBitsPerSample / 8;
    for (size_t i = first; i < last; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // A mono file is counted in both columns, so the output has the same shape for one
            // channel and for two.
            int channel = f.nChannels == 2 ? c : 0;
            double v = SampleAt(data.data() + i * f.nBlockAlign + size_t(channel) * sample, f);
            peak[c] = std::max(peak[c], std::fabs(v));
            sum[c] += v * v;
        }
    size_t n = last - first;
    std::printf("channels %u rate %u frames %zu\n", unsigned(f.nChannels), unsigned(f.nSamplesPerSec), n);
    std::printf("peak %.4f %.4f\n", peak[0], peak[1]);
    // An empty stretch prints 0 instead of dividing by zero. A long sine of amplitude 0.5 comes
    // out near 0.5 / sqrt(2) = 0.3536.
    std::printf("rms %.4f %.4f\n", n ? std::sqrt(sum[0] / double(n)) : 0.0, n ? std::sqrt(sum[1] / double(n)) : 0.0);
    return 0;
}

// The mix.

uint32_t s_mixClock = 0;
// Milliseconds of mixed sound, moved on by RunMix after each step. The service takes its time from
// here, so a run does not depend on the speed of the machine.
uint32_t MixClock()
{
    return s_mixClock;
}

void PrintLogLine(const char* line, size_t length, void*)
{
    // Line ends are cut off because the printf below adds its own. The precision keeps it within
    // length, so the line needs no terminating zero.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    std::printf("%.*s\n", int(length), line);
}

// words holds the whole line, with the time in words[0] and the operation in words[1]. text keeps
// the line as written for the echo and for errors.
struct ScriptLine
{
    double time = 0;
    std::string text;
    std::vector<std::string> words;
};

// Lines keep the order of the file and are not sorted by time. RunMix takes them strictly in turn,
// so a line with an earlier time than the one before it waits for that one.
bool ReadScript(const std::string& path, std::vector<ScriptLine>& lines)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string text;
    int number = 0;
    while (std::getline(in, text))
    {
        // Blank and comment lines are counted too, so the number in an error matches the script.
        ++number;
        // Dropping the carriage return lets scripts with Windows line ends through, and makes a
        // line of spaces count as blank.
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.empty() || text[0] == '#')
            continue;
        ScriptLine line;
        line.text = text;
        std::istringstream words(text);
        std::string word;
        while (words >> word)
            line.words.push_back(word);
        // At least two words are required here because MixRun reads words[1] without a test of its
        // own.
        if (line.words.size() < 2 || !ParseDouble(line.words[0], line.time) || line.time < 0)
        {
            ToolFail("%s:%d: a line is TIME OP ARGS", path.c_str(), number);
            return false;
        }
        lines.push_back(line);
    }
    return true;
}

// Runs script lines against the service and remembers what the script's names stand for. An answer
// of "0" or "none" means that the operation did not succeed, and the mix goes on; an empty answer
// means that the line makes no sense, and RunMix stops. The service must outlive this object.
class MixRun
{
public:
    explicit MixRun(SoundService& service) : m_service(service) {}

    // The result text, or empty for a line that cannot run.
    std::string Run(const ScriptLine& line)
    {
        const std::vector<std::string>& w = line.words;
        const std::string& op = w[1];
        // n counts the words after the operation. Each test checks n before it touches w[2] and
        // beyond, and parses its numbers in the same condition, so a bad number makes the line one
        // that cannot run.
        size_t n = w.size() - 2;
        double a = 0, b = 0, c = 0;
        if (op == "create" && (n == 2 || (n == 3 && w[4] == "3d")))
        {
            ZPUID id = m_service.CreateSound(w[3].c_str(), n == 3);
            // The id is kept even when it is null. Find treats a null id like an unknown name, so
            // later lines for this sound answer "0".
            m_names[w[2]] = id;
            if (id.IsNull())
                return "none";
            char text[64];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", id.kind, id.object, id.serial, id.slot);
            return text;
        }
        if (op == "play" && (n == 1 || (n == 2 && w[3] == "loop")))
            return Flag(Find(w[2]) && Find(w[2])->Play(n == 2));
        if (op == "stop" && n == 1)
            return Each(w[2], [](SoundResource* s) { s->Stop(); });
        if (op == "release" && n == 1)
        {
            // Looked up before the release, since afterwards the id may no longer be valid and the
            // answer would be wrong.
            bool known = Find(w[2]) != nullptr;
            m_service.ReleaseSound(m_names[w[2]]);
            return Flag(known);
        }
        if (op == "volume" && n == 2 && ParseDouble(w[3], a))
            return Each(w[2], [&](SoundResource* s) { s->SetVolume(float(a)); });
        if (op == "fade" && n == 3 && ParseDouble(w[3], a) && ParseDouble(w[4], b))
            return Flag(Find(w[2]) && Find(w[2])->StartFade(a, b));
        if (op == "pos" && n == 4 && ParseDouble(w[3], a) && ParseDouble(w[4], b) && ParseDouble(w[5], c))
            return Each(w[2], [&](SoundResource* s) { s->SetPosition(float(a), float(b), float(c)); });
        // The number is cut to a whole one, so 1.9 selects mode 1.
        if (op == "mode" && n == 2 && ParseDouble(w[3], a))
            return Each(w[2], [&](SoundResource* s) { s->SetMode(int32_t(a)); });
        if (op == "playonce" && n == 2 && ParseDouble(w[3], a))
            return Flag(m_service.PlayOnce(w[2].c_str(), float(a)));
        if (op == "playfile" && n == 4 && ParseDouble(w[3], a) && ParseDouble(w[4], b) && ParseDouble(w[5], c))
        {
            // No result is looked at here or in the fades, pause, resume and enable below: "1"
            // only says that the call was made.
            m_service.PlayFile(w[2].c_str(), float(a), b != 0, c != 0);
            return "1";
        }
        // These operations name no sound, so their numbers start at w[2].
        if ((op == "fadeall" || op == "fademusic" || op == "fadeeffects") && n == 2 && ParseDouble(w[2], a) &&
            ParseDouble(w[3], b))
        {
            if (op == "fadeall")
                m_service.FadeAll(float(a), float(b));
            else if (op == "fademusic")
                m_service.FadeMusic(float(a), float(b));
            else
                m_service.FadeEffects(float(a), float(b));
            return "1";
        }
        if (op == "pause" && n == 0)
        {
            m_service.PauseAll();
            return "1";
        }
        if (op == "resume" && n == 0)
        {
            m_service.ResumeAll();
            return "1";
        }
        if (op == "enable" && n == 1 && (w[2] == "0" || w[2] == "1"))
        {
            m_service.SetEnabled(w[2] == "1");
            return "1";
        }
        return RunMore(w, n);
    }

    // After a step: emitters that started a sound say so.
    void Report(double now)
    {
        for (auto& [name, emitter] : m_emitters)
        {
            double next = emitter.sound->GetNextPlayTime();
            // A changed next play time is the sign that the emitter has played. The last value
            // seen is kept so that each change is printed once.
            if (next != emitter.lastNext)
            {
                std::printf("%.2f emitter %s plays, next at %.3f\n", now, name.c_str(), next);
                emitter.lastNext = next;
            }
        }
    }

    // The ambience groups at the end of the mix.
    void PrintAmbience()
    {
        for (auto& [name, id] : m_ambience)
        {
            AmbientSoundConfig* config = m_service.FindAmbience(id);
            // An ambience that was not created, or is gone by now, has no config and prints
            // nothing.
            if (!config)
                continue;
            for (const AmbientSoundGroup* group : config->groups)
                std::printf("ambience %s %s current %.6f target %.6f\n", name.c_str(), group->name.GetText(),
                            double(group->current), double(group->target));
        }
    }

private:
    static std::string Flag(bool value) { return value ? "1" : "0"; }

    struct Emitter
    {
        AliasSound* sound = nullptr;
        double lastNext = 0;
    };

    AliasSound* FindEmitter(const std::string& name)
    {
        auto it = m_emitters.find(name);
        return it == m_emitters.end() ? nullptr : it->second.sound;
    }

    // Aliases, ambience, layers, emitters and the music mode.
    std::string RunMore(const std::vector<std::string>& w, size_t n)
    {
        const std::string& op = w[1];
        double a = 0, b = 0, c = 0;
        if (op == "alias" && n == 2 && ParseDouble(w[3], a))
            return Flag(m_service.PlayAlias(w[2].c_str(), float(a), true));
        if (op == "aliasfile" && n == 2 && ParseDouble(w[3], a))
            return Flag(m_service.PlayAliasFromFile(w[2].c_str(), float(a), true));
        if (op == "ambience" && n == 2)
        {
            // The id is stored whatever it is; whether the ambience exists is told by looking it
            // up again.
            ZPUID id = m_service.CreateAmbience(w[3].c_str());
            m_ambience[w[2]] = id;
            return Flag(m_service.FindAmbience(id) != nullptr);
        }
        if (op == "weights" && (n == 1 || n == 2))
        {
            std::vector<AmbienceWeight> weights;
            // The name is tested with count first, so the lookup by [] below does not add an
            // entry. With no weights on the line an empty text goes to the parser. An unknown name
            // or a text it refuses answers "0" and does not stop the mix.
            if (!m_ambience.count(w[2]) || !ParseAmbienceWeights(n == 2 ? w[3] : std::string(), weights))
                return "0";
            m_service.SetAmbienceWeights(m_ambience[w[2]], weights.data(), int32_t(weights.size()));
            return "1";
        }
        // The layer number comes before the word that says what to do, as in "layer 0 coeff 0.5".
        // An unknown word, a play value other than 0 or 1, or a bad coefficient falls out to the
        // empty answer and ends the mix.
        if (op == "layer" && n == 3 && ParseDouble(w[2], a))
        {
            auto layer = int32_t(a);
            // A sound name that was not created yields a null id here, which is passed on as it
            // is.
            if (w[3] == "sound")
                return Flag(m_service.SetAmbientLayerSound(layer, m_names[w[4]]));
            if (w[3] == "play" && (w[4] == "0" || w[4] == "1"))
                return Flag(m_service.SetAmbientLayerPlaying(layer, w[4] == "1"));
            if (w[3] == "coeff" && ParseDouble(w[4], b))
                return Flag(m_service.SetAmbientLayerCoeff(layer, float(b)));
            return "";
        }
        if (op == "emitter" && n == 1)
        {
            AliasSound* sound = m_service.CreateAliasSound();
            // The next play time at creation is the starting point for Report, so a new emitter is
            // not announced before that time changes.
            m_emitters[w[2]] = Emitter{sound, sound ? sound->GetNextPlayTime() : 0};
            return Flag(sound != nullptr);
        }
        // Looked up once for the emitter operations below. The test on n keeps w[2] from being
        // read on a line without arguments.
        AliasSound* emitter = n >= 1 ? FindEmitter(w[2]) : nullptr;
        if (op == "emitter-add" && n == 3 && ParseDouble(w[4], a))
        {
            if (!emitter)
                return "0";
            // The weight is cut to a whole number, 2.7 to 2, and set before Load is called.
            emitter->nextWeight = int32_t(a);
            return Flag(emitter->Load(w[3].c_str()));
        }
        if (op == "emitter-repeat" && n == 3 && ParseDouble(w[3], a) && ParseDouble(w[4], b))
        {
            if (!emitter)
                return "0";
            emitter->repeat = true;
            emitter->minimumPause = float(a);
            emitter->maximumPause = float(b);
            return "1";
        }
        if (op == "emitter-pos" && n == 4 && ParseDouble(w[3], a) && ParseDouble(w[4], b) && ParseDouble(w[5], c))
        {
            if (!emitter)
                return "0";
            emitter->SetPosition(float(a), float(b), float(c));
            return "1";
        }
        if (op == "emitter-play" && n == 1)
            return Flag(emitter && emitter->Play(false));
        if (op == "musicmode" && n == 1 && (w[2] == "0" || w[2] == "1"))
        {
            m_service.SetMusicDecodeMode(w[2] == "1");
            return "1";
        }
        // Reached by unknown operations and by known ones with the wrong arguments; RunMix reports
        // the line and fails.
        return "";
    }

    SoundResource* Find(const std::string& name)
    {
        auto it = m_names.find(name);
        // The kernel is asked whether the object still exists, because the stored id can outlast
        // the sound. The cast below is right only because this map holds nothing but ids from
        // CreateSound and null ids.
        if (it == m_names.end() || it->second.IsNull() || !g_kernel->IsObjectValid(it->second))
            return nullptr;
        return static_cast<SoundResource*>(it->second.GetObject());
    }

    // "1" means that the sound was found and the step was called on it; the step itself returns
    // nothing.
    template <class Step>
    std::string Each(const std::string& name, Step step)
    {
        SoundResource* sound = Find(name);
        if (!sound)
            return "0";
        step(sound);
        return "1";
    }

    SoundService& m_service;
    // Sounds, ambiences and emitters have separate maps, so one name can stand for one of each
    // without a clash.
    std::map<std::string, ZPUID> m_names;
    std::map<std::string, ZPUID> m_ambience;
    std::map<std::string, Emitter> m_emitters;
};

int RunMix(const ZpToolArgs& args)
{
    std::string out, program, settings, script;
    // Stays -1 when --seconds is not given, which the test after the loop refuses; typed values
    // cannot be negative.
    double seconds = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--seconds" && more)
        {
            if (!ParseDouble(args[++i], seconds) || seconds < 0 || seconds > 3600)
                return ToolFail("bad value for --seconds");
        }
        else if (args[i] == "--program" && more)
            program = args[++i];
        else if (args[i] == "--settings" && more)
            settings = args[++i];
        else if (out.empty())
            out = args[i];
        else if (script.empty())
            script = args[i];
        else
            return ToolUsage("sound");
    }
    if (out.empty() || script.empty() || seconds < 0)
        return ToolUsage("sound");
    char here[4096];
    if (!getcwd(here, sizeof here))
        return ToolFail("cannot tell the working folder");
    // The paths are fixed to the starting folder now because chdir to the program folder comes
    // before they are used. An empty path stays empty, so the later test for given settings still
    // works. The script needs no such care, as it is read before the chdir.
    auto absolute = [&](const std::string& p) { return p.empty() || p[0] == '/' ? p : std::string(here) + "/" + p; };
    out = absolute(out);
    settings = absolute(settings);
    std::vector<ScriptLine> lines;
    if (!ReadScript(script, lines))
        return 1;
    if (!program.empty() && chdir(program.c_str()) != 0)
        return ToolFail("cannot enter the program folder '%s'", program.c_str());

    // The kernel makes its user folder and logs there: a private one for the
    // run keeps the player's folder untouched.
    ToolPrivateDocuments documents;
    if (!documents.Enter("sound"))
        return ToolFail("cannot make a temporary folder");
    DsOptions options;
    options.backend = DsBackendKind::Loopback;
    options.steppedClock = true;
    // Declared outside the engine's block so that the options stay in force until the engine and
    // its sound device are gone.
    DsScopedOptions useOptions(options);
    // Reset before the clock is installed, so the service sees the mix begin at 0.
    s_mixClock = 0;
    SetSoundClock(&MixClock);
    std::vector<int16_t> mix;
    int result = 0;
    {
        // The kernel over a settings store of its own, which reads the given
        // settings file in place of the program folder's, and the file
        // service over the folder.
        ZP_COMPILER compiler;
        // Declared after the compiler and so destroyed before it: the engine's options hold a
        // pointer to the compiler.
        EngineStart engine;
        engine.Options().settings = &compiler;
        char folder[4096];
        engine.Options().programFolder = getcwd(folder, sizeof folder) ? folder : ".";
        engine.Start(EngineStage::Kernel);
        ZP_CPU& kernel = *engine.Kernel();
        // One service update per 20 ms frame: the frame's time step is that.
        kernel.fixedStepEnabled = true;
        // The same 20 ms appear as 50 steps a second, as 0.02 in now, in DsStep and in the clock's
        // advance. They have to be changed together, or script times, service time and sound drift
        // apart.
        kernel.fixedStep = 0.02f;
        // The tool prints the log; it writes no run.log.
        LogSetFile(nullptr);
        // Set before the settings are loaded and the files stage starts, so that their log lines
        // are printed as well.
        LogSetSink(&PrintLogLine, nullptr);
        if (!settings.empty() && !compiler.LoadVariables(settings.c_str(), 0))
            result = ToolFail("cannot load the settings '%s'", settings.c_str());
        engine.Start(EngineStage::Files);
        auto* service = result ? nullptr : static_cast<SoundService*>(kernel.GetService("SoundService"));
        if (!result && (!service || !service->GetDevice()))
            result = ToolFail("no sound service on the loopback device");
        if (service && !result)
        {
            // This block ends before the kernel shuts down, so the global and the run's names and
            // pointers are not used past the service's life.
            ScopedGlobal<SoundService> useService(g_soundService, service);
            MixRun run(*service);
            // 1.5 seconds make 75 steps. The last step begins 20 ms before the end, so in a mix of
            // 1 second it is at 0.98, and a script line at time 1 does not run.
            auto steps = size_t(std::llround(seconds * 50));
            size_t next = 0;
            for (size_t step = 0; step < steps && !result; ++step)
            {
                double now = double(step) * 0.02;
                // The small allowance keeps a line from slipping a whole step when the product
                // falls just below the written time. A time between steps runs at the next one:
                // 0.05 runs at 0.06.
                while (next < lines.size() && lines[next].time <= now + 1e-9)
                {
                    std::string answer = run.Run(lines[next]);
                    if (answer.empty())
                    {
                        result = ToolFail("cannot run '%s'", lines[next].text.c_str());
                        // Leaves only the inner loop: the current step is still processed and
                        // rendered, and then the outer loop ends on result.
                        break;
                    }
                    std::printf("%s -> %s\n", lines[next].text.c_str(), answer.c_str());
                    ++next;
                }
                // The order within a step matters: script lines first, so that this update sees
                // them, then the report, then the rendering of 20 ms. The clock moves last, so
                // everything in a step reads the same time.
                service->Process(4);
                run.Report(now);
                DsStep(service->GetDevice(), 20, &mix);
                s_mixClock += 20;
            }
            run.PrintAmbience();
        }
        // Has to come before Shutdown to have an effect on it. The log sink is removed only
        // afterwards, so lines logged while shutting down are still printed.
        kernel.SkipUserSettingsSave();
        kernel.Shutdown();
        LogSetSink(nullptr, nullptr);
    }
    // Removed only after the engine's block has ended, so the service keeps the stepped clock
    // through its shutdown.
    SetSoundClock(nullptr);
    if (here[0] && chdir(here) != 0)
        return ToolFail("cannot return to '%s'", here);
    // A failed run writes no wave file. This test waits until the working folder has been
    // restored.
    if (result)
        return result;
    std::vector<unsigned char> data(mix.size() * 2);
    for (size_t i = 0; i < mix.size(); ++i)
        StoreU16LE(data.data() + 2 * i, uint16_t(mix[i]));
    // The header's two channels at 44100 must agree with what DsStep put into mix, since nothing
    // is converted here; one step of 20 ms is 882 frames at that rate.
    return ToolWriteFile(out, WaveBytes(WAVE_FORMAT_PCM, 2, 44100, 16, data)) ? 0 : 1;
}

} // namespace

namespace {
// Each row ties a subcommand to its function, which finds its own arguments from args[1] on. The
// argument text is only shown to the user and not used for parsing, so a new option has to be
// added both here and in the function.
const ZpToolVerb kSoundVerbs[] = {
    {"tone", "OUT.wav [--freq F] [--seconds S] [--rate R] [--channels C] [--amplitude A] [--float]",
     "a wave file of a sine tone", RunTone},
    {"info", "FILE", "a wave file's format and length", RunSoundInfo},
    {"attenuation", "V...", "the volume law: attenuation of each volume", RunAttenuation},
    {"volume", "A...", "the volume law: volume of each attenuation", RunVolume},
    {"mix", "OUT.wav --seconds S [--program DIR] [--settings FILE] SCRIPT",
     "the sound service run on OpenAL's loopback device from a timed script, its mix written", RunMix,
     "the script's timed lines play sounds and aliases, ambience, layers and emitters and switch the\n"
     "music decode mode"},
    {"stat", "FILE.wav [--from S] [--to S]", "the levels of a stretch of a wave file", RunStat},
    {"ogginfo", "FILE", "an Ogg Vorbis file's format and length", RunSoundOggInfo},
    {"alias", "parse FILE | key PATH | path KEY | choose FILE NAME --draws N --seed S",
     "alias files and keys: parsed, a key of a path, a path of a key, the draws of an alias", RunSoundAlias},
    {"ambience", "FILE [--program DIR] --weights I:W,...", "the group targets that weights give", RunSoundAmbience},
};
} // namespace

ZPTOOL_GROUP("sound", "wave and Ogg files, the volume law, aliases and the sound service's mix", kSoundVerbs, nullptr);
