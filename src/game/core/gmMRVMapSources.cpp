// The map catalogue's sources in the game.

#include "game/core/gmMRVMapSources.h"

#include "files/zp_modifications.h"
#include "graphics/zp_global_settings.h"
#include "kernel/zp_globals.h"
#include "net/zp_net_lobby.h"
#include "scene/zp_scene.h"

bool ReadMapSceneAttributes(const std::string& path, std::vector<std::pair<std::string, std::string>>& attributes)
{
    attributes.clear();
    GLOBALSETTINGS header;
    bool read = false;
    if (g_scene)
        read = g_scene->ReadSceneText(path.c_str(), header);
    else
    {
        ZP_SCENE reader;
        read = reader.ReadSceneText(path.c_str(), header);
    }
    if (!read)
        return false;
    for (int32_t i = 0; i < header.attributes.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = header.attributes.GetAt(i))
            attributes.emplace_back(item->name.GetText(), item->text.GetText());
    return true;
}

std::vector<std::string> ListMapScenes(const char* folder)
{
    CDynamicArray<CString> found;
    GetModifications().FindFiles(folder, "scene", found, false);
    std::vector<std::string> out;
    for (const CString& name : found)
        out.emplace_back(name.GetText());
    return out;
}

bool ComputeMapFileDigests(const std::string& path, ModDigests& digests)
{
    ZP_MODIFICATIONS& manager = GetModifications();
    ModFileAccess* access = manager.GetFileAccess();
    if (!access)
        return false;
    return ComputeFileHashes(*access, path.c_str(), digests);
}

void InstallMapCatalogueSources()
{
    MapCatalogue::SetSources(&ReadMapSceneAttributes, &ListMapScenes);
    MapCatalogue::SetDigester(&ComputeMapFileDigests);
}
