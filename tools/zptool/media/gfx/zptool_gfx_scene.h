#pragma once
// Scene text in the tool: the geometry service and the scene over a running
// graphics service, a scene file read into them, the frame's geometry step,
// and the small number lists the scene commands take.

#include "geometry/zp_geometry.h"
#include "main/engine/zp_engine_start.h"
#include "zptool_engine.h"
#include "scene/zp_scene.h"

#include <cstdint>
#include <string>
#include <vector>

struct PngImage;

class ToolSceneWorld
{
public:
    // The geometry service (g_geometry) and the scene of an engine start of
    // their own; the scene is the process's (g_scene) where asked. The
    // geometry service finds the graphics service through g_graphics when
    // one runs.
    explicit ToolSceneWorld(ToolScene seen = ToolScene::Unseen);
    ~ToolSceneWorld();
    ToolSceneWorld(const ToolSceneWorld&) = delete;
    ToolSceneWorld& operator=(const ToolSceneWorld&) = delete;

    // Reads a scene text file under the scene's root; false with a message.
    bool Load(const std::string& path);
    // The main light's direction from now on (a light is made when the scene
    // has none).
    void SetLightDirection(const Vector3& direction);

private:
    EngineStart m_start;

public:
    ZP_GEOMETRY& geometry;
    ZP_SCENE& scene;
};

// The geometry service's main light points along direction from now on (a
// light "zptool light" is made when the service has none).
void SetToolLightDirection(ZP_GEOMETRY& geometry, const Vector3& direction);

// "a,b,c" (exactly count numbers) into out.
bool ToolParseFloats(const std::string& text, size_t count, std::vector<float>& out);

// "probe X Y 0xAARRGGBB" for each "X,Y" of the picture; false with a message
// for a probe outside it or not two integers.
bool PrintProbes(const std::vector<std::string>& probes, const PngImage& picture);
