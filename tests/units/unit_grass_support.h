#pragma once
// A hex map for unit tests whose every cell grows one kind of grass, with
// the nodes of all its cells made, so that pushes, trails and wakes of
// walking and fighting units can be read back from the blades.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"
#include "hexmap/zp_hexmap_grass.h"
#include "hexmap/zp_hexmap_wake.h"

#include <cstdlib>
#include <string>

struct GrassMeadow
{
    ZPHexmap map;

    GrassMeadow(uint32_t width, uint32_t height, float size, int32_t grassSet = 0)
    {
        std::srand(5);
        const std::string text = "hexgrass \"meadow\"\n{\n\tpaintset neutral\n\t{\n\t\ttexture \"grass.t\"\n"
                                 "\t\tsize 0.3, 0.5\n\t\tdiv 2, 2\n\t\tdensity 60\n\t\tsprite 0, 0 1 1.0, 1.0\n\t}\n}\n";
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.hexSize = size;
        map.SetSize(width, height);
        for (ZPHexCell& c : map.cells)
        {
            c.grassSet = grassSet;
            c.paintSet = 0;
        }
        map.grass->SetGrassSets(&map.config.grassSets);
        map.grass->SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
        for (uint32_t cell = 0; cell < map.cells.GetCount(); ++cell)
            Node(cell);
    }
    GrassCellNode* Node(uint32_t cell)
    {
        const int32_t slot = map.grass->FindSlot(cell);
        return slot < 0 ? nullptr : map.grass->GetOrCreateNode(uint32_t(slot));
    }
    // Runs the grass clock on by dt and the node steps of every cell, so
    // that trail impulses that are due reach their blades.
    void Step(float dt)
    {
        map.grass->NewFrame(dt);
        for (uint32_t cell = 0; cell < map.cells.GetCount(); ++cell)
            if (GrassCellNode* node = Node(cell))
                map.grass->StepNode(*node);
    }
    // Calls f(blade) for every blade of the map.
    template <class F>
    void ForEachBlade(F&& f)
    {
        for (uint32_t cell = 0; cell < map.cells.GetCount(); ++cell)
            if (GrassCellNode* node = Node(cell))
                for (const GrassBlade& b : node->blades)
                    f(b);
    }
};
