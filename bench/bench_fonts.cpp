// Fonts on the null device: a 200-character text box drawn from the text
// cache and laid out afresh, and 500 new TrueType glyphs drawn into an atlas.

#include "files/zp_io_service.h"
#include "bench_null_textures.h"
#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

void DropLine(const char*, size_t, void*) {}

// Sprite batches kept in memory, textures from a manager on the null device.
class MemoryFontDevice : public FontDevice
{
public:
    explicit MemoryFontDevice(ZP_TEXTURE_MANAGER* manager) : m_manager(manager) {}
    int32_t NewBatch() override
    {
        m_batches.emplace_back();
        return int32_t(m_batches.size() - 1);
    }
    void ReleaseBatch(int32_t) override {}
    void ClearBatch(int32_t batch) override
    {
        if (batch >= 0)
            m_batches[size_t(batch)].clear();
    }
    void AddSprite(int32_t batch, const float rect[4], uint32_t, const float*) override
    {
        m_batches[size_t(batch)].push_back(rect[0] + rect[2]);
    }
    void DrawBatch(int32_t batch, void*, bool) override { benchmark::DoNotOptimize(m_batches[size_t(batch)].data()); }
    bool HasDevice() override { return true; }
    void SetTexture(GENERAL_TEXTURE*) override {}
    int32_t BeginTechnique(const char*, int32_t id) override { return id; }
    void EndTechnique(const char*, int32_t) override {}
    GENERAL_TEXTURE* CreateAtlas(uint32_t width, uint32_t height) override
    {
        return m_manager->CreateTexture(5, width, height, 1, false, false, false, false);
    }
    GENERAL_TEXTURE* LoadTexture(const char*) override
    {
        return m_manager->CreateTexture(5, 256, 256, 1, false, false, false, false);
    }
    void ReleaseTexture(GENERAL_TEXTURE* texture) override { texture->Release(); }
    bool IsTextureValid(GENERAL_TEXTURE*) override { return true; }

private:
    ZP_TEXTURE_MANAGER* m_manager;
    std::vector<std::vector<float>> m_batches;
};

// The sample program's fonts over the null device; no log lines.
struct FontBench
{
    FontBench()
    {
        LogSetSink(DropLine, nullptr);
        fonts = std::make_unique<MemoryFontDevice>(manager);
        useFonts = std::make_unique<ScopedFontDevice>(fonts.get());
    }
    ~FontBench()
    {
        font.reset();
        useFonts.reset();
        textures.manager.reset();
        LogSetSink(nullptr, nullptr);
    }
    bool Open(const char* name)
    {
        font = std::make_unique<ZP_FONTX>("bench", name, false);
        return font->GetImpl() && font->GetImpl()->PrepareTexture();
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_IO_SERVICE files{ZP_SOURCE_DIR "/data"};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    NullTextureDevice textures;
    ZP_TEXTURE_MANAGER* manager = textures.manager.get();
    IDirect3DDevice9* device = textures.device;
    std::unique_ptr<MemoryFontDevice> fonts;
    std::unique_ptr<ScopedFontDevice> useFonts;
    std::unique_ptr<ZP_FONTX> font;
};

std::string Text200()
{
    std::string text;
    while (text.size() < 200)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text.substr(0, 200);
}

void DrawTextBox200(benchmark::State& state)
{
    FontBench bench;
    if (!bench.Open("Resources\\Fonts\\DejaVuSans_18.tga"))
    {
        state.SkipWithError("no font");
        return;
    }
    bool cached = state.range(0) != 0;
    bench.font->SetCacheEnabled(cached);
    std::string text = Text200();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.font->DrawTextBox(10, 10, text.c_str(), 300, 0, 0, 0xFFFFFFFF, true, true,
                                                         nullptr));
    state.SetItemsProcessed(state.iterations() * 200);
    state.SetLabel(cached ? "cached" : "uncached");
}
BENCHMARK(DrawTextBox200)->Arg(1)->Arg(0);

void TrueTypeGlyphs500(benchmark::State& state)
{
    FontBench bench;
    bool utf8 = g_fontUtf8Texts;
    g_fontUtf8Texts = true;
    if (!bench.Open("Resources\\Fonts\\DejaVuSans_24.fd"))
    {
        g_fontUtf8Texts = utf8;
        state.SkipWithError("no font");
        return;
    }
    // 500 code points from U+00C0 on, as UTF-8 codes.
    std::vector<uint32_t> codes;
    for (uint32_t point = 0xC0; codes.size() < 500; ++point)
        codes.push_back(0x80C0u | ((point >> 6) & 0x1F) | ((point & 0x3F) << 8));
    FONT_IMPL* impl = bench.font->GetImpl();
    int32_t rect[4];
    for (auto _ : state)
    {
        state.PauseTiming();
        impl->ReleaseTexture();
        impl->PrepareTexture();
        state.ResumeTiming();
        for (uint32_t code : codes)
            impl->GetGlyphRect(code, rect);
        benchmark::DoNotOptimize(rect[2]);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    g_fontUtf8Texts = utf8;
}
BENCHMARK(TrueTypeGlyphs500)->Unit(benchmark::kMillisecond);

} // namespace
