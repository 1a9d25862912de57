// Materials on the null device: a texture-set request among 1,000 cached
// sets, and mesh parts per second through the tdif, fragment and
// blockshader materials and a model shader.

#include "bench_graphics_service.h"

#include "kit/quad_mesh_part.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_graphics.h"
#include "shaders/zp_shader_materials.h"
#include "shaders/zp_xshader_manager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sample textures, as raw names under the program folder.
std::vector<std::string> SampleTextures()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const fs::path root = ZP_SOURCE_DIR "/data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".t")
        {
            // Names are kept relative to the data root. The loop after this turns forward slashes
            // into backslashes, so a file found as props/box.t is stored as props\box.t; where the
            // platform already yields backslashes the loop changes nothing.
            std::string name = fs::relative(entry.path(), root).string();
            for (char& c : name)
                c = c == '/' ? '\\' : c;
            names.push_back(name);
        }
    return names;
}

void TextureSetGetAmong1000(benchmark::State& state)
{
    // The lists, the filled cache and the request to be timed are all prepared inside the callback
    // but ahead of the timed loop, so building them does not count towards the result.
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        ShaderMaterials* materials = GetShaderMaterials(graphics);
        const std::vector<std::string> textures = SampleTextures();
        // The minimum of 40 names matters to the pairing below: 40 names give 40 * 39 = 1,560
        // different ordered pairs, enough for 1,000 lists. The count is taken before any modulo,
        // so an empty folder cannot lead to a division by zero.
        if (!materials || textures.size() < 40)
        {
            state.SkipWithError("no texture-set cache or too few sample textures");
            return;
        }
        // 1,000 distinct lists of two and three names.
        std::vector<std::vector<CString>> lists;
        const size_t n = textures.size();
        for (size_t i = 0; lists.size() < 1000; ++i)
        {
            // The second name sits i / n + 1 places after the first, wrapping round. With n = 40,
            // i = 0 pairs names 0 and 1, while i = 40 pairs names 0 and 2, so the step grows by
            // one after each full round and no pair repeats or joins a name to itself in the first
            // n * (n - 1) lists.
            std::vector<CString> list = {textures[i % n].c_str(), textures[(i / n + i + 1) % n].c_str()};
            if (i >= n * (n - 1))
                list.push_back(textures[(i * 7) % n].c_str());
            lists.push_back(list);
        }
        // Requests each list once before timing, so the loop below asks for a set that has been
        // requested before rather than measuring its creation.
        for (std::vector<CString>& list : lists)
            materials->textureSets.Get(list.data(), int32_t(list.size()), true);
        // The last made set: every cached set is compared before it.
        std::vector<CString> last = lists.back();
        for (auto _ : state)
        {
            ZPTextureSet* set = materials->textureSets.Get(last.data(), int32_t(last.size()), true);
            // Each timed Get is matched by one Release, so references do not pile up as the
            // iteration count grows. After this the pointer is used just as a value to keep the
            // call from being optimised away; the set itself is not read.
            set->Release();
            benchmark::DoNotOptimize(set);
        }
        // Reports how many sets the cache holds at the end, so a reader can check the size that
        // the timing belongs to.
        state.counters["sets"] = double(materials->textureSets.GetCount());
    });
}
BENCHMARK(TextureSetGetAmong1000);

// Parts drawn by the named material; the xshader attribute is the
// blockshader's graph.
void MaterialParts(benchmark::State& state, const char* material)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        // The classes must be registered before the lookup by name on the next line can find them.
        graphics.RegisterXShaderClasses();
        // The cast is unchecked, so the names captured below must belong to classes derived from
        // ZPXShaderClass. A failed lookup stays null through the cast and is caught by the test
        // that follows.
        auto* drawn = static_cast<ZPXShaderClass*>(graphics.FindMaterialClass(material));
        if (!drawn || !graphics.GetDevice())
        {
            state.SkipWithError("no such material");
            return;
        }
        // The part and the record are made once and reused, which leaves Render as the whole of
        // the timed body.
        QuadMeshPart part(graphics.GetDevice(), true);
        GeometryNodeRecord record;
        record.fragment = 0;
        record.attributes.SetString("xshader", "test");
        for (auto _ : state)
            drawn->Render(&part, &record);
        // One iteration draws one part, so the reported rate is parts per second.
        state.SetItemsProcessed(int64_t(state.iterations()));
    });
}
BENCHMARK_CAPTURE(MaterialParts, tdif, "xshader_tdif");
BENCHMARK_CAPTURE(MaterialParts, fragment, "xshader_fragment");
BENCHMARK_CAPTURE(MaterialParts, blockshader, "xshader_blockshader");

// Parts drawn through a graph that names the model shader
// ModelShader_dif_light: Begin, the draw, End.
void ModelShaderParts(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
        // Without a manager the id keeps its default value, and the shader resolved from it
        // decides whether the run goes on.
        ZPUID id = manager ? manager->LoadXShader("system\\xshader\\model_dif_light.xshader", nullptr) : ZPUID();
        const ZPXShader* shader = ResolveXShader(id);
        // A graph that loads but names no model shader is rejected too, since timing it would
        // measure a different path.
        if (!shader || !shader->ModelShader)
        {
            state.SkipWithError("the model-shader graph did not load");
            return;
        }
        QuadMeshPart part(graphics.GetDevice(), true);
        GeometryNodeRecord record;
        ZPXShaderParams params;
        params.Lp = 1;
        IDirect3DDevice9* device = graphics.GetDevice();
        for (auto _ : state)
        {
            // Begin and End enclose the draw and take the same id. The declaration, stream and
            // indices are set again in each iteration, so their cost is part of the figure.
            manager->Begin(id, params, &record);
            uint32_t count = 0;
            device->SetVertexDeclaration(part.declaration);
            device->SetStreamSource(0, part.GetVertexBuffer(count), 0, 36);
            device->SetIndices(part.GetIndexBuffer(count));
            // The quad is drawn as 4 vertices and 2 triangles given as constants; the count filled
            // by the buffer getters is not used here. The vertex stride set above is 36 bytes.
            graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            manager->End(id);
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
        // Gives back the graph taken by LoadXShader once the loop has finished with the id.
        manager->ReleaseXShader(id);
    });
}
BENCHMARK(ModelShaderParts);

} // namespace
