// Scene text in the tool: the geometry service and the scene over the
// graphics service, scene files, the light and picture probes.
#include "zptool_gfx_scene.h"

#include "zptool.h"

#include "kernel/zp_log.h"
#include "kit/png_image.h"

#include <cstdio>
#include <sstream>

// Members are initialised in the order the class declares them, so m_start must stay declared
// ahead of the two references, which are both obtained from it.
ToolSceneWorld::ToolSceneWorld(ToolScene seen)
    : m_start(ToolOwnServices(seen)), geometry(ToolStartGeometry(m_start)), scene(ToolStartScene(m_start))
{
}

ToolSceneWorld::~ToolSceneWorld() = default;

bool ToolSceneWorld::Load(const std::string& path)
{
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return false;
    // The parser gets text closed by a zero byte, but the length passed leaves that byte out.
    data.push_back(0);
    if (!scene.ParseSceneBuffer(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1), path.c_str()))
    {
        ToolFail("%s: no scene block could be read", path.c_str());
        return false;
    }
    return true;
}

void ToolSceneWorld::SetLightDirection(const Vector3& direction)
{
    SetToolLightDirection(geometry, direction);
}

void SetToolLightDirection(ZP_GEOMETRY& geometry, const Vector3& direction)
{
    ZPLight* light = geometry.GetMainLight();
    if (!light)
    {
        ZPUID id;
        if (!geometry.CreateObject("ZPLight", id, "zptool light"))
            return;
        // Asked for again rather than taken from CreateObject, which hands back only an id here;
        // if there is still no main light, the direction is dropped without a message.
        light = geometry.GetMainLight();
        if (!light)
            return;
    }
    light->SetDirectionOverride(direction);
}

// "1,2,3" with count 3 gives three floats. A piece that is no number stops the reading and leaves
// the earlier ones in out, so out counts only when the result is true.
bool ToolParseFloats(const std::string& text, size_t count, std::vector<float>& out)
{
    out.clear();
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ','))
    {
        float value = 0.0f;
        if (!ToolParseFloat(piece, value))
            return false;
        out.push_back(value);
    }
    return out.size() == count;
}

bool PrintProbes(const std::vector<std::string>& probes, const PngImage& picture)
{
    // Probes are printed as they are checked, so those ahead of a bad one are already on stdout
    // when it fails.
    for (const std::string& probe : probes)
    {
        int32_t x = 0, y = 0;
        if (!ToolParsePair(probe, ",", 0, 65535, x, y) || uint32_t(x) >= picture.width ||
            uint32_t(y) >= picture.height)
        {
            ToolFail("probe '%s' is not a point of the %u x %u picture", probe.c_str(), picture.width,
                     picture.height);
            return false;
        }
        std::printf("probe %d %d 0x%08X\n", x, y, PngPixel(picture, uint32_t(x), uint32_t(y)));
    }
    return true;
}
