#pragma once
// Helpers of the sound tests: wave files built byte by byte, and a fixture
// with a kernel, a file service over a temporary program folder, the
// recording DirectSound back end with its call record, and a clock the test
// moves itself.

#include "files/zp_io_service.h"
#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/dsound/dsound_control.h"
#include "script/zp_compiler.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sound_test {

// How a test wave is laid out.
struct WaveSpec
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t frames = 441;
    // "fmt " chunk size: 16, 18, or odd (one extra byte after the 16).
    uint32_t fmtSize = 16;
    // Whether an odd-sized chunk is followed by a pad byte.
    bool pad = false;
    // Added to the RIFF size field.
    int32_t riffSizeError = 0;
    // Added to the data size field (the bytes stay as they are).
    int32_t dataSizeError = 0;
    // An extra odd-sized chunk before "fmt ".
    bool oddListChunk = false;
    // Value of every sample.
    int16_t sample = 1000;
};

inline void Put32(std::string& out, uint32_t v)
{
    unsigned char b[4];
    StoreU32LE(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

inline void Put16(std::string& out, uint16_t v)
{
    unsigned char b[2];
    StoreU16LE(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}

inline std::string WaveFile(const WaveSpec& spec)
{
    std::string body = "WAVE";
    if (spec.oddListChunk)
    {
        body += "LIST";
        Put32(body, 3);
        body += "abc";
        if (spec.pad)
            body += '\0';
    }
    body += "fmt ";
    Put32(body, spec.fmtSize);
    uint16_t block = uint16_t(spec.channels * spec.bits / 8);
    Put16(body, spec.tag);
    Put16(body, spec.channels);
    Put32(body, spec.rate);
    Put32(body, spec.rate * block);
    Put16(body, block);
    Put16(body, spec.bits);
    for (uint32_t i = 16; i < spec.fmtSize; ++i)
        body += '\0';
    if ((spec.fmtSize & 1) && spec.pad)
        body += '\0';
    body += "data";
    uint32_t dataSize = spec.frames * block;
    Put32(body, uint32_t(int64_t(dataSize) + spec.dataSizeError));
    for (uint32_t i = 0; i < spec.frames * spec.channels; ++i)
    {
        if (spec.bits == 8)
            body += char(0x80 + spec.sample / 256);
        else if (spec.bits == 32)
        {
            float v = spec.sample / 32768.0f;
            uint32_t word;
            std::memcpy(&word, &v, 4);
            Put32(body, word);
        }
        else
            Put16(body, uint16_t(spec.sample));
    }
    std::string file = "RIFF";
    Put32(file, uint32_t(int64_t(body.size()) + spec.riffSizeError));
    return file + body;
}

// A sample file of the source tree (data/ or tests/data/), read whole.
inline std::string SampleFile(const std::string& relative)
{
    return ReadWholeFile(SourceDir() + "/" + relative);
}

// The sound code's generator answers these values in order while it lives
// (0 once they are used up).
class ScriptedRandom
{
public:
    explicit ScriptedRandom(std::initializer_list<int> values)
    {
        Values().assign(values.begin(), values.end());
        SetSoundRandom(&Next);
    }
    ~ScriptedRandom()
    {
        SetSoundRandom(nullptr);
        Values().clear();
    }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;
    void Push(int value) { Values().push_back(value); }
    size_t Left() const { return Values().size(); }

private:
    static std::deque<int>& Values()
    {
        static std::deque<int> s_values;
        return s_values;
    }
    static int Next()
    {
        if (Values().empty())
            return 0;
        int value = Values().front();
        Values().pop_front();
        return value;
    }
};

// A text returned by the service that the caller frees.
inline std::string TakeText(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// The clock the service reads.
inline uint32_t& ClockValue()
{
    static uint32_t s_now = 1000;
    return s_now;
}
inline uint32_t TestClock()
{
    return ClockValue();
}

inline DsOptions RecordingOptions()
{
    DsOptions options;
    options.backend = DsBackendKind::Recording;
    options.steppedClock = true;
    options.recordCalls = true;
    return options;
}

class SoundFixture : public ::testing::Test
{
protected:
    SoundFixture()
    {
        ClockValue() = 1000;
        SetSoundClock(&TestClock);
        files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
    }
    ~SoundFixture() override
    {
        service.reset();
        useFiles.reset();
        files.reset();
        SetSoundClock(nullptr);
    }

    // Settings the service reads, as a settings file.
    void Settings(const std::string& text)
    {
        std::string path = dir.Write("settings.ini", text);
        ASSERT_TRUE(compiler.LoadVariables(path.c_str(), 0));
    }
    // A wave file in the program folder; returns its engine name.
    std::string Wave(const std::string& name, const WaveSpec& spec = WaveSpec())
    {
        dir.Write(name, WaveFile(spec));
        return name;
    }
    SoundService& Start(const DsOptions& dsOptions = RecordingOptions())
    {
        DsScopedOptions scoped(dsOptions);
        service = std::make_unique<SoundService>();
        initResult = service->Init();
        return *service;
    }
    IDirectSound8* Device() { return service->GetDevice(); }
    std::vector<std::string> Calls() { return DsTakeCalls(Device()); }
    size_t CountCalls(const std::string& head)
    {
        size_t n = 0;
        for (const std::string& call : Calls())
            n += call.compare(0, head.size(), head) == 0 ? 1 : 0;
        return n;
    }
    void Advance(uint32_t ms)
    {
        ClockValue() += ms;
        DsStep(Device(), ms);
    }
    SoundResource* Object(const ZPUID& id)
    {
        return kernel.IsObjectValid(id) ? static_cast<SoundResource*>(id.GetObject()) : nullptr;
    }

    TempDir dir;
    LogCapture log;
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    std::unique_ptr<SoundService> service;
    bool initResult = false;
};

} // namespace sound_test
