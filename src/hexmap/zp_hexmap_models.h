#pragma once
// The models of placed objects as the map's marker source: a type whose model
// for the cell's paint set is a scene file gets a scene group "HO:<cell>" with
// that file loaded into it, placed at the cell centre and turned by the
// object angle; the objects below a "hexinfo" object of the group are its
// markers, their attributes "pass", "moorage" and "keep_land_nodes" the
// marker's. Mesh models give no markers yet.

#include "hexmap/zp_go_hexmap.h"

class HexSceneMarkers : public HexMarkerSource
{
public:
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override;
    void ReleaseModel(ZPHexmap& map, uint32_t cell) override;
};

// True when the model name is a scene file (extension "scene").
bool IsSceneModel(const char* modelName);
