/*
 * Renders the models of one file, with a mesh effect description and optional vertex frames, into
 * a PNG picture and prints the draw counts. Input is checked and read before a graphics session
 * opens; the bytes are then parsed, turned into meshes through a ModelLibrary and drawn once with
 * a camera fitted to their bounds. The order matters: paths must be resolved before the session
 * changes folder, and the back buffer is read only after the second Process call. A failure to
 * make some meshes does not stop the drawing, but it suppresses the picture and becomes the exit
 * code.
 */
#include "zptool_gfx_model.h"

#include "zptool.h"
#include "mesh/zptool_mesh_load.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"
#include "mesh/zp_xmesh_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Closes the session in its destructor, so the early returns in RunGfxModelShot need no cleanup of
// their own.
class ModelShotSession : public ToolEngine
{
public:
    ModelShotSession() : ToolEngine("gfx") {}
    ~ModelShotSession() override { Close(); }
};

// Reads the optional file of an option into bytes; false after a message.
bool ReadOptionFile(const std::string* path, std::vector<unsigned char>& out)
{
    // An option that was not given counts as success and leaves the bytes empty.
    return !path || ToolReadFile(*path, out);
}

} // namespace

int RunGfxModelShot(const GfxOptions& options)
{
    const std::string* descPath = options.Get("--desc");
    const std::string* framesPath = options.Get("--vframes");
    const std::string* pairText = options.Get("--frame-pair");
    const std::string* weightText = options.Get("--weight");
    const std::string* sizeText = options.Get("--size");
    const std::string* out = options.Get("--out");
    int32_t width = 640, height = 480, frameA = 0, frameB = 1;
    float weight = 0.0f;
    // The weight tests are written as negated comparisons so that NaN, which fails every
    // comparison, is refused too. A frame pair or a weight makes sense only with a frame file,
    // hence the last condition.
    if (options.words.size() != 1 || !descPath || !out ||
        !options.NamedOnly({"--desc", "--vframes", "--frame-pair", "--weight", "--size", "--out"}) ||
        (sizeText && !ToolParsePair(*sizeText, "xX", 1, 4096, width, height)) ||
        (pairText && !ToolParsePair(*pairText, ",", 0, 1 << 20, frameA, frameB)) ||
        (weightText && (!ToolParseFloat(*weightText, weight) || !(weight >= 0.0f) || !(weight <= 1.0f))) ||
        ((pairText || weightText) && !framesPath))
        return ToolUsage("gfx");
    // The files are read before the session moves to the program folder.
    std::vector<unsigned char> modelBytes, descText, frameBytes;
    if (!ToolReadFile(options.words[0], modelBytes) || !ToolReadFile(*descPath, descText) ||
        !ReadOptionFile(framesPath, frameBytes))
        return 1;
    // Made absolute now, because a relative path would be resolved against the program folder once
    // the session has moved there.
    const std::string outPath = ToolAbsolutePath(*out);
    ModelShotSession session;
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService(options.backend))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    int result = 0;
    {
        // The parsed files, the description and the library live in this block and are destroyed
        // before the session closes, on the early returns as well.
        ModelFile file;
        VertexFrameFile frames;
        auto description = std::make_unique<MeshEffectDescription>();
        std::string error;
        if (!ReadModelFileData(file, modelBytes.data(), modelBytes.size(), &error))
            return ToolFail("file format error: %s (%s)", options.words[0].c_str(), error.c_str());
        if (framesPath && !ReadVertexFrameData(frames, frameBytes.data(), frameBytes.size(), &error))
            return ToolFail("file format error: %s (%s)", framesPath->c_str(), error.c_str());
        // The text gets a closing zero, and the length passed below leaves it out. An empty file
        // thus gives a valid pointer with length 0.
        descText.push_back(0);
        description->fileName = descPath->c_str();
        ApplyMeshEffectText(*description, reinterpret_cast<const char*>(descText.data()),
                            int32_t(descText.size() - 1));
        ModelLibrary library;
        std::vector<ZPUID> meshes;
        // The box starts inside out, so the first model replaces both corners.
        Vector3 minimum(1e30f, 1e30f, 1e30f), maximum(-1e30f, -1e30f, -1e30f);
        for (const auto& group : file.groups)
            for (const auto& model : group->owned)
            {
                // A model without meshes sets the result but does not end the loop; its bounds
                // still widen the box.
                if (!library.MakeModelMeshes(model->id.uid, description->id.uid, meshes))
                    result = ToolFail("no model meshes for \"%s\"", model->name.GetText());
                minimum = Vector3(std::min(minimum.x, model->minimum.x), std::min(minimum.y, model->minimum.y),
                                  std::min(minimum.z, model->minimum.z));
                maximum = Vector3(std::max(maximum.x, model->maximum.x), std::max(maximum.y, model->maximum.y),
                                  std::max(maximum.z, model->maximum.z));
            }
        // With nothing to draw the box could still be inside out, so it collapses to the origin.
        if (meshes.empty())
            minimum = maximum = Vector3();
        for (const ZPUID& mesh : meshes)
            if (framesPath)
            {
                // A mesh that does not take the frames is left as it is and still drawn later.
                if (!library.AttachVertexFrames(mesh, 0, frames.id.uid))
                    continue;
                library.SetModelMeshFrames(mesh, 0, uint32_t(frameA), uint32_t(frameB), weight);
                library.UpdateMorphFrames(mesh);
            }
        const Vector3 centre = (minimum + maximum) * 0.5f;
        const Vector3 half = (maximum - minimum) * 0.5f;
        // Half the box diagonal: a 2 by 2 by 2 box gives about 1.73, which puts the camera about
        // 3.81 from the centre. The floor of 0.01 keeps the eye apart from its target when the box
        // is a single point.
        const float radius = std::max(std::sqrt(Vec3Dot(half, half)), 0.01f);
        graphics.SetCameraLookAt(centre + Vec3Normalized(Vector3(0.5f, 0.6f, -1.6f)) * (2.2f * radius), centre,
                                 Vector3(0.0f, 1.0f, 0.0f));
        graphics.Process(1);
        uint32_t triangles = 0, draws = 0;
        // This first reading is discarded; the one after the draw loop is printed.
        GetModelMeshDrawCounts(triangles, draws, true);
        const Matrix4 world;
        for (const ZPUID& mesh : meshes)
        {
            // The binding adds its step to the shared phase: set it so that
            // the effect blends the frame pair by the weight asked for.
            SetAnimationPhase(weight - 0.005f);
            library.RenderModelMesh(mesh, world, nullptr);
        }
        GetModelMeshDrawCounts(triangles, draws, true);
        graphics.Process(2);
        ToolEngine::PrintLines();
        std::printf("meshes %zu passes %u triangles %u\n", meshes.size(), draws, triangles);
        if (result == 0)
        {
            PngImage picture;
            if (!ReadBackBuffer(graphics.GetDevice(), picture))
                result = ToolFail("cannot read the back buffer");
            else if (!WriteToolPng(outPath, picture))
                result = 1;
        }
    }
    return result;
}
