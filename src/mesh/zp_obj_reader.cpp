// The Wavefront OBJ reader: one compiled mesh per "g" group, built from
// positions, texture coordinates, normals and triangle or quad faces.
#include "zp_mesh_manager.h"

#include "kernel/zp_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

struct Line
{
    std::vector<std::string> words;
};

// The words of one line, a "#" and what follows it dropped.
std::vector<std::string> SplitLine(const char* begin, const char* end)
{
    std::vector<std::string> words;
    const char* p = begin;
    while (p < end)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        if (p >= end || *p == '#')
            break;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#')
            ++p;
        words.emplace_back(start, p);
    }
    return words;
}

// strtof stops at the first character it can't use, so requiring it to reach the end of the word
// rejects "1.5x", and requiring it to move at all rejects an empty word.
bool ParseFloat(const std::string& word, float& out)
{
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// A missing number is accepted as 0, which lets "p//n" leave out its texture coordinate. OBJ
// indices start at 1, so 0 is free to mean "none": ReadObjFile subtracts 1, the value wraps to
// 0xFFFFFFFF, and MeshCollector::At answers with the zero vector.
bool ParseIndex(const std::string& text, uint32_t& out)
{
    if (text.empty())
    {
        out = 0;
        return true;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || end == text.c_str())
        return false;
    // Negative (relative) indices fall outside the arrays.
    out = value < 0 ? 0xFFFFFFFFu : uint32_t(value);
    return true;
}

// "p/t/n" or "p//n": both slashes are required.
bool ParseCorner(const std::string& word, uint32_t corner[3])
{
    // "3//7" gives 3, 0, 7, while "3" and "3/2" fail for want of the second slash and "/2/7" for
    // want of a position.
    const size_t first = word.find('/');
    const size_t second = first == std::string::npos ? std::string::npos : word.find('/', first + 1);
    if (second == std::string::npos || first == 0)
        return false;
    return ParseIndex(word.substr(0, first), corner[0]) &&
           ParseIndex(word.substr(first + 1, second - first - 1), corner[1]) &&
           ParseIndex(word.substr(second + 1), corner[2]);
}

} // namespace

// The text is read in one pass into the file-wide lists and the groups' faces, then every corner
// is expanded and each group compiled. The new parts wait in a local list, so entry.parts is
// replaced only when all groups have compiled.
bool ReadObjFile(MeshEntry& entry, const uint8_t* data, uint32_t size, const char* fileName)
{
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!dot || strcasecmp(dot + 1, "obj") != 0 || !data)
        return false;
    // OBJ indices count through the whole file, not from the start of a group, so all groups share
    // this one pool of vectors.
    MeshCollector all;
    all.Init("tmp_collector", 512, 256);
    std::vector<std::unique_ptr<MeshCollector>> groups;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    while (text < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        if (!lineEnd)
            lineEnd = end;
        const std::vector<std::string> words = SplitLine(text, lineEnd);
        text = lineEnd + 1;
        if (words.empty())
            continue;
        const std::string& key = words[0];
        if (key == "g")
        {
            groups.push_back(std::make_unique<MeshCollector>());
            if (words.size() > 1)
                groups.back()->Init(words[1].c_str(), 512, 256);
        }
        else if (key == "v" || key == "vn")
        {
            Vector3 v;
            if (words.size() < 4 || !ParseFloat(words[1], v.x) || !ParseFloat(words[2], v.y) ||
                !ParseFloat(words[3], v.z))
                return false;
            (key == "v" ? all.positions : all.normals).push_back(v);
        }
        else if (key == "vt")
        {
            float u = 0.0f, v = 0.0f;
            if (words.size() < 3 || !ParseFloat(words[1], u) || !ParseFloat(words[2], v))
                return false;
            // V is flipped, as OBJ counts it from the bottom of the image and Direct3D from the
            // top: 0.25 becomes 0.75.
            all.AddUv(Vector3(u, 1.0f - v, 0.0f));
        }
        else if (key == "f")
        {
            if (groups.empty() || words.size() < 4)
                return false;
            MeshFace face;
            for (int c = 0; c < 3; ++c)
                if (!ParseCorner(words[size_t(c) + 1], face.corner[c]))
                    return false;
            groups.back()->AddFace(face);
            uint32_t fourth[3];
            // A quad a b c d becomes the triangles a b c and c d a, which keep the same winding. A
            // fourth word that is no corner is passed over, and so are a fifth and later ones.
            if (words.size() > 4 && ParseCorner(words[4], fourth))
            {
                MeshFace second;
                std::memcpy(second.corner[0], face.corner[2], sizeof fourth);
                std::memcpy(second.corner[1], fourth, sizeof fourth);
                std::memcpy(second.corner[2], face.corner[0], sizeof fourth);
                groups.back()->AddFace(second);
            }
        }
        // "s", "o" and every other word: ignored.
    }
    // Every corner becomes a vertex of its own group.
    for (auto& group : groups)
    {
        // Expanding gives three parallel lists with one index for each corner, which
        // CreateFromObject relies on when it reads corner[0] alone. Two faces give the vertices 0
        // to 5; nothing is shared between faces.
        uint32_t vertex = 0;
        for (MeshFace& face : group->faces)
            for (auto& corner : face.corner)
            {
                group->AddPosition(MeshCollector::At(all.positions, corner[0] - 1));
                group->AddUv(MeshCollector::At(all.uvs, corner[1] - 1));
                group->AddNormal(MeshCollector::At(all.normals, corner[2] - 1));
                corner[0] = corner[1] = corner[2] = vertex++;
            }
    }
    std::vector<std::unique_ptr<ZPMeshResource>> parts;
    for (auto& group : groups)
    {
        auto mesh = std::make_unique<RcMesh>();
        mesh->name = group->name;
        if (!mesh->CreateFromObject(*group))
        {
            LogError("file format error: %s", fileName);
            return false;
        }
        mesh->name = group->name;
        entry.radius = std::max(entry.radius, mesh->record.Radius());
        parts.push_back(std::move(mesh));
    }
    entry.parts = std::move(parts);
    return true;
}
