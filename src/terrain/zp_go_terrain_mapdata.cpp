// The tile terrain's per-cell and per-group data, the grid built from the
// "mapdata" entry of its scene block and written back to it, and the walls
// along the outer border.
#include "terrain/zp_go_terrain.h"

#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>

namespace {

void ResetGroupRecords(std::vector<uint8_t>& records, size_t groups)
{
    records.assign(groups * kGroupRecordBytes, 0);
    for (size_t g = 0; g < groups; ++g)
    {
        records[g * kGroupRecordBytes + 0] = 255;
        records[g * kGroupRecordBytes + 4] = 255;
    }
}

void ResetCellRecords(std::vector<uint8_t>& records, size_t cells)
{
    records.assign(cells * kCellRecordBytes, 0);
    for (size_t c = 0; c < cells; ++c)
        records[c * kCellRecordBytes + 3] = 255;
}

// The "@ " header of a binary run followed by its bytes.
bool AppendRun(ZPIGObject& object, const void* bytes, uint32_t count, char*& buffer, uint32_t& length)
{
    uint8_t head[6] = {0x40, 0x20, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    if (!object.WriteData(head, buffer, length, 6))
        return false;
    return count == 0 || object.WriteData(bytes, buffer, length, count);
}

// One binary run of the map data: the next token must be one, of 0 bytes or
// of `expected`. A run whose count the text does not hold is refused too.
enum class RunRead
{
    Taken,
    Empty,
    Absent,
    Refused,
};

RunRead ReadRun(ZP_PARSER& parser, size_t expected, const uint8_t*& bytes, uint32_t& count)
{
    if (parser.GetToken() != RAWDATA)
        return RunRead::Absent;
    bytes = reinterpret_cast<const uint8_t*>(parser.GetTokenText());
    count = parser.GetTokenLength();
    if (count == 0)
        return RunRead::Empty;
    return count == expected ? RunRead::Taken : RunRead::Refused;
}

} // namespace

void ZPTerrain::AllocCellData()
{
    cellMap.clear();
    const size_t cells = size_t(width) * height;
    ResetCellRecords(cellRecords, cells);
    if (groupSize)
        ResetGroupRecords(groupRecords, GroupCount());
    nodeMarks.assign(size_t(width + 1) * (height + 1), 0);
}

bool ZPTerrain::WriteMapData(char*& buffer, uint32_t& length)
{
    const size_t cells = size_t(width) * height, nodes = size_t(width + 1) * (height + 1);
    if (cellRecords.size() != cells * kCellRecordBytes)
        return false;
    std::vector<uint8_t> marks = nodeMarks;
    marks.resize(nodes, 0);
    std::vector<uint8_t> groups = groupRecords;
    groups.resize(size_t(GroupCount()) * kGroupRecordBytes, 0);
    std::vector<uint8_t> heights(nodes * 4, 0);
    for (size_t n = 0; n < nodes && n < nodeHeights.size(); ++n)
    {
        uint32_t bits;
        std::memcpy(&bits, &nodeHeights[n], 4);
        for (int b = 0; b < 4; ++b)
            heights[n * 4 + size_t(b)] = uint8_t(bits >> (8 * b));
    }
    return AppendRun(*this, cellRecords.data(), uint32_t(cellRecords.size()), buffer, length) &&
           AppendRun(*this, marks.data(), uint32_t(marks.size()), buffer, length) &&
           AppendRun(*this, groups.data(), uint32_t(groups.size()), buffer, length) &&
           AppendRun(*this, heights.data(), uint32_t(heights.size()), buffer, length) &&
           WriteData(";", buffer, length, 1);
}

bool ZPTerrain::CreateGrid(ZP_PARSER* parser, float size, uint32_t w, uint32_t h)
{
    width = w;
    height = h;
    cellSize = size;
    BuildZones();
    if (cellSize * float(width) != 0.0f)
    {
        uvScaleX = 1.0f / (cellSize * float(width));
        uvScaleZ = height ? 1.0f / (cellSize * float(height)) : 1.0f;
        uvOffsetX = uvOffsetZ = 0.5f;
    }
    BuildGrid(0.0f);
    AllocNodeHeights();
    AllocNodeBytes();
    BuildZoneWireBuffers();
    ComputeNormals();
    // The per-cell data follow the new size (no cell is blocked, no diagonal
    // flipped); the map data below fills what it carries.
    const size_t cells = size_t(width) * height, nodes = size_t(width + 1) * (height + 1);
    cellMap.assign(cells * kCellMapBytes, 0);
    ResetCellRecords(cellRecords, cells);
    ResetGroupRecords(groupRecords, GroupCount());
    nodeMarks.assign(nodes, 0);
    if (!parser)
        return false;

    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    RunRead read = ReadRun(*parser, cells * kCellRecordBytes, bytes, count);
    if (read == RunRead::Absent || read == RunRead::Refused)
    {
        LogError("Terrain map data: the cell records are not %u bytes", uint32_t(cells * kCellRecordBytes));
        if (read == RunRead::Absent)
            parser->UngetToken();
        return false;
    }
    if (read == RunRead::Taken)
    {
        std::memcpy(cellRecords.data(), bytes, count);
        read = ReadRun(*parser, nodes, bytes, count);
        if (read == RunRead::Absent || read == RunRead::Refused)
        {
            LogError("Terrain map data: the node marks are not %u bytes", uint32_t(nodes));
            if (read == RunRead::Absent)
                parser->UngetToken();
            return false;
        }
        if (read == RunRead::Taken)
            std::memcpy(nodeMarks.data(), bytes, count);
        const size_t groupBytes =
            groupSize ? size_t(width / groupSize) * (height / groupSize) * kGroupRecordBytes : 0;
        read = ReadRun(*parser, groupBytes, bytes, count);
        if (read == RunRead::Absent || read == RunRead::Refused || groupBytes > groupRecords.size())
        {
            LogError("Terrain map data: the group records are not %u bytes", uint32_t(groupBytes));
            if (read == RunRead::Absent)
                parser->UngetToken();
            return false;
        }
        if (read == RunRead::Taken)
            std::memcpy(groupRecords.data(), bytes, count);
    }
    read = ReadRun(*parser, nodes * 4, bytes, count);
    if (read == RunRead::Refused)
    {
        LogError("Terrain map data: the node heights are not %u bytes", uint32_t(nodes * 4));
        return false;
    }
    if (read == RunRead::Absent)
        parser->UngetToken();
    else if (read == RunRead::Taken)
        for (size_t n = 0; n < nodes; ++n)
            nodeHeights[n] = [&] {
                float v;
                const uint32_t bits = uint32_t(bytes[n * 4]) | uint32_t(bytes[n * 4 + 1]) << 8 |
                                      uint32_t(bytes[n * 4 + 2]) << 16 | uint32_t(bytes[n * 4 + 3]) << 24;
                std::memcpy(&v, &bits, 4);
                return v;
            }();
    ApplyNodeHeights();
    RefreshTerrain();

    read = ReadRun(*parser, nodes, bytes, count);
    if (read == RunRead::Absent)
        parser->UngetToken();
    else if (read == RunRead::Refused)
    {
        LogError("Terrain map data: the node bytes are not %u bytes", uint32_t(nodes));
        return false;
    }
    else if (read == RunRead::Taken)
        std::memcpy(nodeBytes.data(), bytes, count);
    ResizePatchFlags();
    return true;
}

bool ZPTerrain::IsEdgeCellOpen(int32_t cell, float* raise)
{
    const size_t cells = size_t(width) * height;
    if (cellRecords.size() != cells * kCellRecordBytes || cell < 0 || size_t(cell) >= cells)
        return false;
    if (raise)
    {
        *raise = 0.0f;
        const uint32_t x = uint32_t(cell) % width, z = uint32_t(cell) / width;
        if (patchCellsX && patchCellsZ)
        {
            const size_t p = x / patchCellsX + size_t(z / patchCellsZ) * patchesX;
            const size_t e = x % patchCellsX + size_t(z % patchCellsZ) * patchCellsX;
            if (p < patches.size() && e < patches[p]->cellRaise.size())
                *raise = patches[p]->cellRaise[e];
        }
    }
    const uint8_t* record = &cellRecords[size_t(cell) * kCellRecordBytes];
    if (record[3] == 255)
        return true;
    if (record[3] >= cliffBrushes.size() || !cliffBrushes[record[3]])
        return false;
    const uint32_t flags = cliffBrushes[record[3]]->flags;
    return record[4] == 0 ? (flags & 1) != 0 : (flags & 2) != 0;
}

void ZPTerrain::BuildWalls()
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (nodePositions.size() != nodes || cellRecords.size() != size_t(width) * height * kCellRecordBytes)
        return;
    wallVertices.clear();
    wallIndices.clear();
    wallVertexCount = wallTriangleCount = 0;
    if (width == 0 || height == 0)
        return;

    struct Side
    {
        Vector3 normal;
        float v[3];
        bool reversed;
    };
    const Side sides[4] = {
        {Vector3(0, 0, -1), {0.0f, 0.175f, 0.25f}, false},
        {Vector3(0, 0, 1), {0.25f, 0.425f, 0.5f}, true},
        {Vector3(-1, 0, 0), {0.5f, 0.675f, 0.75f}, true},
        {Vector3(1, 0, 0), {0.75f, 0.925f, 1.0f}, false},
    };
    // Each side: its cells with the nodes A and B of their border edge.
    struct Edge
    {
        uint32_t cell, a, b;
    };
    std::vector<Edge> edges[4];
    for (uint32_t i = 0; i < width; ++i)
    {
        edges[0].push_back({i, NodeIndex(i, 0), NodeIndex(i + 1, 0)});
        edges[1].push_back({i + (height - 1) * width, NodeIndex(i, height), NodeIndex(i + 1, height)});
    }
    for (uint32_t j = 0; j < height; ++j)
    {
        edges[2].push_back({j * width, NodeIndex(0, j), NodeIndex(0, j + 1)});
        edges[3].push_back({j * width + width - 1, NodeIndex(width, j), NodeIndex(width, j + 1)});
    }
    const float du = 2.0f / float(width);
    float u = 0.0f;
    for (int s = 0; s < 4; ++s)
        for (const Edge& e : edges[s])
        {
            float raise = 0.0f;
            if (!IsEdgeCellOpen(int32_t(e.cell), &raise))
                continue;
            const Vector3 a = nodePositions[e.a], b = nodePositions[e.b];
            const Side& side = sides[s];
            const float ys[6] = {a.y + raise, -20.0f, -30.0f, -30.0f, -20.0f, b.y + raise};
            const float vs[6] = {side.v[0], side.v[1], side.v[2], side.v[2], side.v[1], side.v[0]};
            const uint32_t first = uint32_t(wallVertices.size());
            for (int k = 0; k < 6; ++k)
            {
                TerrainVertex vertex;
                const Vector3& p = k < 3 ? a : b;
                vertex.position = Vector3(p.x, ys[k], p.z);
                vertex.normal = side.normal;
                vertex.colour = 0;
                vertex.u = k < 3 ? u : u + du;
                vertex.v = vs[k];
                wallVertices.push_back(vertex);
            }
            u += du;
            const uint32_t q = first;
            const uint32_t forward[12] = {q, q + 5, q + 1, q + 1, q + 5, q + 4, q + 1, q + 4, q + 2, q + 2, q + 4, q + 3};
            const uint32_t backward[12] = {q, q + 1, q + 5, q + 1, q + 4, q + 5, q + 1, q + 2, q + 4, q + 2, q + 3, q + 4};
            const uint32_t* order = side.reversed ? backward : forward;
            wallIndices.insert(wallIndices.end(), order, order + 12);
        }
    wallVertexCount = uint32_t(wallVertices.size());
    wallTriangleCount = uint32_t(wallIndices.size() / 3);
}
