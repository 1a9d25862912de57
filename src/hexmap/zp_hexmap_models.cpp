#include "hexmap/zp_hexmap_models.h"

#include "Headers/zp_igobject.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

void CollectBelow(ZPIGObject* object, int depth, CDynamicArray<HexMarker>& out)
{
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
    {
        ZPIGObject* child = ZPIGObject::FromUid(object->children[i]);
        if (!child)
            continue;
        if (strcasecmp(object->name.GetText(), "hexinfo") == 0)
        {
            HexMarker& m = out.AddNew();
            m.position = child->worldMatrix.GetRow(3);
            if (child->attributes.Find("moorage") >= 0)
                m.attributes |= HEX_MARKER_MOORAGE;
            if (child->attributes.Find("pass") >= 0)
                m.attributes |= HEX_MARKER_PASS;
            if (child->attributes.Find("keep_land_nodes") >= 0)
                m.attributes |= HEX_MARKER_KEEP_LAND_NODES;
        }
        CollectBelow(child, depth + 1, out);
    }
}

} // namespace

bool IsSceneModel(const char* modelName)
{
    if (!modelName)
        return false;
    const char* dot = std::strrchr(modelName, '.');
    return dot && strcasecmp(dot + 1, "scene") == 0;
}

void HexSceneMarkers::CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out)
{
    if (!map.IsInside(cell) || !g_scene)
        return;
    ZPHexCell& c = map.cells[cell];
    const ZPHexObjectType& type = map.config.objectTypes[uint32_t(c.objectType)];
    const CString& model = type.models[uint32_t(c.paintSet) % HEX_PAINT_SET_COUNT];
    if (!IsSceneModel(model.GetText()))
        return;
    ZPIGObject* group = ZPIGObject::FromUid(c.modelObject);
    if (!group || c.modelPaintSet != c.paintSet || std::strcmp(c.modelName.GetText(), model.GetText()) != 0)
    {
        ReleaseModel(map, cell);
        char name[32];
        std::snprintf(name, sizeof(name), "HO:%u", cell);
        ZPUID id;
        if (!g_scene->CreateObject("ZPGroup", id, name))
            return;
        if (!g_scene->LoadIntoGroup(model.GetText(), id, true))
        {
            g_scene->DeleteObject(id);
            return;
        }
        c.modelObject = id;
        c.modelPaintSet = c.paintSet;
        c.modelName = model;
        group = ZPIGObject::FromUid(id);
        if (!group)
            return;
    }
    group->SetPosition(Vector3(c.center[0], c.center[1], c.center[2]));
    group->SetRotation(Vector3(0.0f, float(c.objectAngle) * (3.14159265f / 3.0f), 0.0f));
    CollectBelow(group, 0, out);
}

void HexSceneMarkers::ReleaseModel(ZPHexmap& map, uint32_t cell)
{
    if (!map.IsInside(cell))
        return;
    ZPHexCell& c = map.cells[cell];
    if (g_scene && ZPIGObject::FromUid(c.modelObject))
        g_scene->DeleteObject(c.modelObject);
    c.modelObject = ZPUID();
    c.modelPaintSet = -1;
    c.modelName = CString();
}
