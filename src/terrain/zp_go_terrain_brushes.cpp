// The tile terrain's three side lists and their files: terrain brushes
// (ground images bound to a terrain type), stamp brushes (decals) and cliff
// brushes (models of geometry tiles), and how brush images are read and
// scaled to the terrain's two texture sizes.
#include "terrain/zp_go_terrain.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "mesh/zp_rc_mesh.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum BrushSetToken : int32_t
{
    BRUSHSET_BRUSH = 50,
    BRUSHSET_TERRAIN_TYPE = 51,
};
enum StampSetToken : int32_t
{
    STAMPSET_STAMP = 50,
    STAMPSET_NAME = 51,
    STAMPSET_TIME_FADEIN = 52,
    STAMPSET_TIME_CONST = 53,
    STAMPSET_TIME_FADEOUT = 54,
    STAMPSET_RANDOM_FLIP = 55,
};
enum CliffSetToken : int32_t
{
    CLIFFSET_CLIFF = 50,
    CLIFFSET_TECH = 51,
    CLIFFSET_SOUND = 52,
};

// The editor panel's text controls that show the set file names.
constexpr int32_t kBrushSetControl = 2820;
constexpr int32_t kCliffSetControl = 2900;

bool SetEndToken(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA || token == BLOCK_OUT;
}

// The whole resource, NUL-terminated; false when it cannot be read.
bool ReadSetText(const char* file, std::vector<char>& text)
{
    if (!file || !file[0])
        return false;
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(file, bytes, reported) != ResourceReadResult::Ok)
        return false;
    text.assign(bytes.GetData(), bytes.GetData() + bytes.GetCount());
    text.push_back(0);
    return true;
}

void StartSetParser(ZP_PARSER& parser, const std::vector<char>& text, const char* file)
{
    parser.SetText(text.data(), int32_t(text.size() - 1), CString(file));
    parser.SetLineMode(true);
}

// The image service: the terrain's graphics service, else one kept for
// image work alone (tools and tests without a device).
ZP_GRAPHICS* ImageService(ZP_GRAPHICS* own)
{
    if (own)
        return own;
    if (g_graphics)
        return g_graphics;
    static std::unique_ptr<ZP_GRAPHICS> images = std::make_unique<ZP_GRAPHICS>();
    return images.get();
}

// Reads a TGA file into 0xAARRGGBB texels.
bool LoadImageTexels(ZP_GRAPHICS* service, const char* file, std::vector<uint32_t>& texels, uint32_t& w,
                     uint32_t& h, uint32_t& bpp)
{
    uint8_t* image = nullptr;
    int32_t iw = 0, ih = 0, ibpp = 0;
    if (!file || !file[0] || !ImageService(service)->LoadTgaFile(file, &image, &iw, &ih, &ibpp, false) || !image)
    {
        if (image)
            MemFree(image);
        return false;
    }
    texels.resize(size_t(iw) * size_t(ih));
    std::memcpy(texels.data(), image, texels.size() * 4);
    MemFree(image);
    w = uint32_t(iw);
    h = uint32_t(ih);
    bpp = uint32_t(ibpp);
    return true;
}

bool ResampleTexels(ZP_GRAPHICS* service, const std::vector<uint32_t>& source, uint32_t sw, uint32_t sh, uint32_t dw,
                    uint32_t dh, bool filter, std::vector<uint32_t>& out)
{
    if (dw == 0 || dh == 0 || source.size() != size_t(sw) * sh)
        return false;
    if (dw == sw && dh == sh)
    {
        out = source;
        return true;
    }
    uint8_t* resized = nullptr;
    if (!ImageService(service)->ResizeImage(&resized, int32_t(dw), int32_t(dh),
                                            reinterpret_cast<const uint8_t*>(source.data()), int32_t(sw),
                                            int32_t(sh), filter) ||
        !resized)
    {
        if (resized)
            MemFree(resized);
        return false;
    }
    out.resize(size_t(dw) * dh);
    std::memcpy(out.data(), resized, out.size() * 4);
    MemFree(resized);
    return true;
}

// Sets the text of one editor panel control.
void SetPanelText(int32_t panel, int32_t control, const char* text)
{
    if (!g_gui || panel < 0)
        return;
    const int32_t child = g_gui->FindChildByIdByIndex(panel, control);
    if (child >= 0)
        g_gui->SetTextByIndex(child, text);
}

bool WriteSetFile(const char* filePath, const std::string& text)
{
    if (!filePath || !filePath[0])
        return false;
    // The file is written under a temporary name and renamed over the old
    // one: a failed write leaves the old file whole.
    return ReplaceFileContents(ResolvePath(filePath).c_str(), text);
}

} // namespace

// ---------------------------------------------------------------------------
// Cliff brush records

CliffBrush::CliffBrush()
{
    for (auto& code : stubs)
        for (int32_t& side : code)
            side = -1;
}

std::unique_ptr<CliffBrush> CliffBrush::Create()
{
    auto brush = std::make_unique<CliffBrush>();
    brush->SetTechnique("modelalphatest");
    brush->flags = 4100;
    return brush;
}

void CliffBrush::SetModel(const char* file)
{
    modelFile = file ? file : "";
    modelLoaded = false;
}

bool CliffBrush::SetModel(bool load, const char* file)
{
    modelFile = file ? file : "";
    ZP_GEOMETRY* service = g_geometry;
    if (service && modelHandle[0] >= 0)
        service->ReleaseMesh(modelHandle[0]);
    modelHandle[0] = modelHandle[1] = -1;
    modelLoaded = load;
    if (!load || !service)
        return true;
    const int32_t id = service->LoadMesh(modelFile.GetText());
    if (id < 0)
        return true;
    modelHandle[0] = id;
    modelHandle[1] = 0;
    if (flags & kCliffWaving)
    {
        height = 2.0f;
        for (int32_t p = 0; p < service->GetMeshPartCount(id); ++p)
        {
            const int32_t ref[2] = {id, p};
            if (ZPMeshResource* part = service->GetMeshResource(ref))
                part->SetVertexAlphaByHeight(0.0f, height);
        }
    }
    return true;
}

void CliffBrush::SetTechnique(const char* techName)
{
    if (!techName)
        return;
    // The name without its folder and extension.
    std::string text = techName;
    const size_t slash = text.find_last_of("\\/");
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text = text.substr(0, dot);
    techniqueName = text.c_str();
    technique = g_graphics ? g_graphics->FindTechnique(techniqueName.GetText()) : -1;
}

void CliffBrush::Release()
{
    ZP_GEOMETRY* service = g_geometry;
    if (service && modelHandle[0] >= 0)
        service->ReleaseMesh(modelHandle[0]);
    modelHandle[0] = modelHandle[1] = -1;
    modelLoaded = false;
    for (std::vector<CliffPiece>* list : {&pieces, &stubPieces})
    {
        for (const CliffPiece& piece : *list)
            if (service && piece.id >= 0)
                service->ReleaseMesh(piece.id);
        list->clear();
    }
}

int32_t CliffBrush::GetModelPartCount() const
{
    return g_geometry && modelHandle[0] >= 0 ? g_geometry->GetMeshPartCount(modelHandle[0]) : 0;
}

// ---------------------------------------------------------------------------
// Terrain brushes

const char* ZPTerrain::GetTerrainBrushName(int32_t index)
{
    if (index < 0 || size_t(index) >= terrainBrushes.size())
        return nullptr;
    return terrainBrushes[size_t(index)]->fileName.GetText();
}

bool ZPTerrain::AddTerrainBrush(const char* imageFile, bool loadNow)
{
    auto brush = std::make_unique<TerrainBrush>();
    brush->fileName = imageFile ? imageFile : "";
    if (loadNow && !LoadBrushImage(*brush))
        return false;
    terrainBrushes.push_back(std::move(brush));
    return true;
}

bool ZPTerrain::LoadBrushImage(TerrainBrush& brush)
{
    const uint32_t loW = hilowParams[0], loH = hilowParams[1], hiW = hilowParams[2], hiH = hilowParams[3];
    if (brush.loaded && brush.hiPixels.size() == size_t(hiW) * hiH && brush.loPixels.size() == size_t(loW) * loH)
        return true;
    brush.loaded = false;
    if (brush.loadFailed)
        return false;
    brush.loadFailed = true;
    // A cell must cover at least two texels at both sizes (the blend steps
    // between its corners) and at most one paint row.
    if (loW / kTerrainPatchCells < 2 || hiW / kTerrainPatchCells < 2 || loH / kTerrainPatchCells < 2 ||
        hiH / kTerrainPatchCells < 2 || hiW / kTerrainPatchCells > 256 || loW / kTerrainPatchCells > 256)
    {
        LogError("terrain brush %s: texture sizes %ux%u and %ux%u give cells of fewer than 2 texels",
                 brush.fileName.GetText(), loW, loH, hiW, hiH);
        return false;
    }
    std::vector<uint32_t> image;
    uint32_t w = 0, h = 0, bpp = 0;
    if (!LoadImageTexels(graphics, brush.fileName.GetText(), image, w, h, bpp))
        return false;
    // The box filter averages whole blocks: an image smaller than the
    // detail size has no block to average and is refused.
    if (w < hiW || h < hiH)
    {
        LogError("terrain brush %s: image %ux%u is smaller than the detail size %ux%u", brush.fileName.GetText(), w,
                 h, hiW, hiH);
        return false;
    }
    std::vector<uint32_t> hi, lo;
    if (!ResampleTexels(graphics, image, w, h, hiW, hiH, true, hi) ||
        !ResampleTexels(graphics, hi, hiW, hiH, loW, loH, true, lo))
    {
        brush.hiPixels.clear();
        brush.loPixels.clear();
        return false;
    }
    brush.hiPixels.swap(hi);
    brush.loPixels.swap(lo);
    brush.hiWidth = hiW;
    brush.hiHeight = hiH;
    brush.bitsPerPixel = bpp;
    brush.loaded = true;
    brush.loadFailed = false;
    return true;
}

bool ZPTerrain::LoadTerrainBrushSet(const char* fileName)
{
    std::vector<char> text;
    if (!ReadSetText(fileName, text))
        return false;
    ZP_PARSER parser(false);
    parser.AddKeyword(BRUSHSET_BRUSH, "brush", "BRUSH");
    parser.AddKeyword(BRUSHSET_TERRAIN_TYPE, "ttype", "TERRAIN_TYPE");
    StartSetParser(parser, text, fileName);
    TerrainBrush* current = nullptr;
    for (int32_t token = parser.GetToken(); !SetEndToken(token); token = parser.GetToken())
    {
        if (token == BRUSHSET_BRUSH)
        {
            parser.GetToken();
            if (AddTerrainBrush(parser.GetTokenText(), false))
                current = terrainBrushes.back().get();
        }
        else if (token == BRUSHSET_TERRAIN_TYPE)
        {
            parser.GetToken();
            if (current)
                current->terrainType = parser.GetTokenText();
        }
    }
    brushSetName = fileName;
    SetPanelText(editorPanel, kBrushSetControl, fileName);
    return true;
}

bool ZPTerrain::SaveTerrainBrushSet(const char* filePath)
{
    // The header, then each brush in the reader's own format, so that the
    // file loads back into the same list.
    std::string text = "// ZP TERRAIN BRUSH SET\r\n";
    for (const auto& brush : terrainBrushes)
    {
        text += "brush \"" + std::string(brush->fileName.GetText()) + "\";";
        if (brush->terrainType.GetText()[0])
            text += " ttype \"" + std::string(brush->terrainType.GetText()) + "\";";
        text += "\r\n";
    }
    if (!WriteSetFile(filePath, text))
        return false;
    brushSetName = filePath;
    SetPanelText(editorPanel, kBrushSetControl, filePath);
    return true;
}

// ---------------------------------------------------------------------------
// Stamp brushes

TerrainBrush* ZPTerrain::LoadStampBrush(const char* imageFile)
{
    const uint32_t hiW = hilowParams[2], hiH = hilowParams[3];
    if (hiW == 0 || hiH == 0)
        return nullptr;
    auto brush = std::make_unique<TerrainBrush>();
    std::vector<uint32_t> image;
    uint32_t w = 0, h = 0, bpp = 0;
    if (!LoadImageTexels(graphics, imageFile, image, w, h, bpp))
        return nullptr;
    brush->fileName = imageFile;
    const float scale = float(hiW) * (1.0f / 1024.0f);
    if (scale != 1.0f)
    {
        const uint32_t sw = uint32_t(float(w) * scale), sh = uint32_t(float(h) * scale);
        std::vector<uint32_t> scaled;
        if (!ResampleTexels(graphics, image, w, h, sw, sh, false, scaled))
            return nullptr;
        image.swap(scaled);
        w = sw;
        h = sh;
    }
    const uint32_t lw = uint32_t(uint64_t(hilowParams[0]) * w / hiW);
    const uint32_t lh = uint32_t(uint64_t(hilowParams[1]) * h / hiH);
    std::vector<uint32_t> lo;
    if (!ResampleTexels(graphics, image, w, h, lw, lh, false, lo))
        return nullptr;
    brush->hiPixels.swap(image);
    brush->hiWidth = w;
    brush->hiHeight = h;
    brush->bitsPerPixel = bpp;
    brush->loPixels.swap(lo);
    brush->loaded = true;
    stampBrushes.push_back(std::move(brush));
    return stampBrushes.back().get();
}

void ZPTerrain::ClearStampBrushes()
{
    stampBrushes.clear();
}

bool ZPTerrain::LoadStampBrushSet(const char* fileName)
{
    std::vector<char> text;
    if (!ReadSetText(fileName, text))
        return false;
    ZP_PARSER parser(false);
    parser.AddKeyword(STAMPSET_STAMP, "stamp", "STAMP");
    parser.AddKeyword(STAMPSET_NAME, "name", "STAMP_NAME");
    parser.AddKeyword(STAMPSET_TIME_FADEIN, "time_fadein", "STAMP_TIME_FADEIN");
    parser.AddKeyword(STAMPSET_TIME_CONST, "time_const", "STAMP_TIME_CONST");
    parser.AddKeyword(STAMPSET_TIME_FADEOUT, "time_fadeout", "STAMP_TIME_FADEOUT");
    parser.AddKeyword(STAMPSET_RANDOM_FLIP, "random_flip", "STAMP_RANDOM_FLIP");
    StartSetParser(parser, text, fileName);
    ClearStampBrushes();
    TerrainBrush* current = nullptr;
    for (int32_t token = parser.GetToken(); !SetEndToken(token); token = parser.GetToken())
    {
        switch (token)
        {
        case STAMPSET_STAMP:
            parser.GetToken();
            current = LoadStampBrush(parser.GetTokenText());
            if (!current)
                LogError("can't load stamp brush: %s", parser.GetTokenText());
            break;
        case STAMPSET_NAME:
            parser.GetToken();
            if (current)
                current->name = parser.GetTokenText();
            break;
        case STAMPSET_TIME_FADEIN:
        case STAMPSET_TIME_CONST:
        case STAMPSET_TIME_FADEOUT:
        {
            const float value = parser.GetFloat();
            if (current)
                (token == STAMPSET_TIME_FADEIN ? current->timeFadeIn
                                               : token == STAMPSET_TIME_CONST ? current->timeConst
                                                                              : current->timeFadeOut) = value;
            break;
        }
        case STAMPSET_RANDOM_FLIP:
            if (current)
                current->randomFlip = true;
            break;
        default: break;
        }
    }
    stampSetName = fileName;
    return true;
}

int32_t ZPTerrain::FindStampBrush(const char* brushName)
{
    const bool none = !brushName || !brushName[0];
    for (size_t i = 0; i < stampBrushes.size(); ++i)
    {
        const char* own = stampBrushes[i]->name.GetText();
        if (none ? !own[0] : strcasecmp(own, brushName) == 0)
            return int32_t(i);
    }
    return -1;
}

const char* ZPTerrain::GetStampBrushName(int32_t index)
{
    if (index < 0 || size_t(index) >= stampBrushes.size())
        return nullptr;
    return stampBrushes[size_t(index)]->name.GetText();
}

bool ZPTerrain::SetCurrentStampBrush(int32_t index)
{
    if (index < 0 || size_t(index) >= stampBrushes.size())
        return false;
    currentStampBrush = index;
    return true;
}

// ---------------------------------------------------------------------------
// Cliff brushes

CliffBrush* ZPTerrain::AddCliffBrush(const char* brushName)
{
    auto brush = CliffBrush::Create();
    brush->name = brushName ? brushName : "Noname";
    cliffBrushes.push_back(std::move(brush));
    return cliffBrushes.back().get();
}

void ZPTerrain::ClearCliffBrushes()
{
    for (auto& brush : cliffBrushes)
        ReleaseCliffBrush(*brush);
    cliffBrushes.clear();
}

void ZPTerrain::RemoveCliffBrush(int32_t index)
{
    if (index < 0 || size_t(index) >= cliffBrushes.size())
        return;
    ReleaseCliffBrush(*cliffBrushes[size_t(index)]);
    cliffBrushes.erase(cliffBrushes.begin() + index);
}

const char* ZPTerrain::GetCliffBrushName(int32_t index)
{
    if (index < 0 || size_t(index) >= cliffBrushes.size())
        return nullptr;
    return cliffBrushes[size_t(index)]->name.GetText();
}

const char* ZPTerrain::GetCliffBrushLabel(int32_t index)
{
    if (index < 0 || size_t(index) >= cliffBrushes.size())
        return nullptr;
    const char* label = cliffBrushes[size_t(index)]->label.GetText();
    return label[0] ? label : nullptr;
}

bool ZPTerrain::LoadCliffBrushSet(const char* fileName)
{
    std::vector<char> text;
    if (!ReadSetText(fileName, text))
        return false;
    ZP_PARSER parser(false);
    parser.AddKeyword(CLIFFSET_CLIFF, "cliff", "CLIFF");
    parser.AddKeyword(CLIFFSET_TECH, "cliff_tech", "CLIFF_TECH");
    parser.AddKeyword(CLIFFSET_SOUND, "cliff_sound", "CLIFF_SOUND");
    StartSetParser(parser, text, fileName);
    ClearCliffBrushes();
    CliffBrush* current = nullptr;
    for (int32_t token = parser.GetToken(); !SetEndToken(token); token = parser.GetToken())
    {
        if (token == CLIFFSET_CLIFF)
        {
            parser.GetToken();
            current = AddCliffBrush(parser.GetTokenText());
            if (!current)
                return false;
            parser.GetToken();
            current->flags = uint32_t(parser.GetInt());
            parser.GetToken();
            parser.GetToken();
            current->SetModel(parser.GetTokenText());
            parser.GetToken();
            parser.GetToken();
            current->auxFile = parser.GetTokenText();
            parser.GetToken();
            current->height = parser.GetFloat();
        }
        else if (token == CLIFFSET_TECH)
        {
            parser.GetToken();
            if (current)
                current->SetTechnique(parser.GetTokenText());
        }
        else if (token == CLIFFSET_SOUND)
        {
            parser.GetToken();
            if (current)
                current->soundName = parser.GetTokenText();
        }
    }
    cliffSetName = fileName;
    SetPanelText(editorPanel, kCliffSetControl, fileName);
    RebuildAllPatches();
    PaintAllPatches();
    ResetDetailSlots();
    RebuildAllCliffs();
    return true;
}

bool ZPTerrain::SaveCliffBrushSet(const char* filePath)
{
    std::string text = "// ZP TERRAIN CLIFF BRUSH SET\r\n";
    for (const auto& brush : cliffBrushes)
    {
        char line[4096];
        std::snprintf(line, sizeof line, "cliff \"%s\",%d,\"%s\",\"%s\",%f; cliff_tech %s;", brush->name.GetText(),
                      int32_t(brush->flags), brush->modelFile.GetText(), brush->auxFile.GetText(),
                      double(brush->height), brush->techniqueName.GetText());
        text += line;
        if (brush->soundName.GetText()[0])
        {
            std::snprintf(line, sizeof line, " cliff_sound \"%s\";", brush->soundName.GetText());
            text += line;
        }
        text += "\r\n";
    }
    if (!WriteSetFile(filePath, text))
        return false;
    cliffSetName = filePath;
    SetPanelText(editorPanel, kCliffSetControl, filePath);
    return true;
}
