// Reads any input as the map objects' statements of a saved game
// ("action_class_data ..." with their blocks) over a world map holding three
// objects: nothing crashes, an object keeps no more items than its block
// names (and only known ones), and every object writes its statement again.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_action_class_data {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 8192)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    GMMRV_ARENA_SCENE& scene = core.worldScene;
    const char* const kinds[] = {"object", "shop", "resp"};
    for (int32_t i = 0; i < 3; ++i)
    {
        GMMRVActionClass* object = scene.CreateMapObject(kinds[i]);
        object->hex = i * 3;
        object->Init("fuzz", Vector3());
    }
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.sav"));
    parser.SetLineMode(true);
    size_t named = 0;
    for (char c : text)
        named += c == '"' || c == '\'';
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == MRVSAVE_ACTION_CLASS_DATA)
            ReadActionClassData(parser, scene);
    parser.SetText(nullptr, 0);
    std::string again;
    for (uint32_t i = 0; i < scene.MapObjects.GetCount(); ++i)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(scene.MapObjects[i]);
        if (!object || object->GetItemCount() > named)
            std::abort();
        // A shop keeps no more records than the names its block holds.
        if (const auto* shop = dynamic_cast<const MRVAC_SHOP*>(object); shop && shop->stock.GetCount() > named)
            std::abort();
        for (const CString& item : object->items)
            if (!item.EqualNoCase("potion"))
                std::abort();
        WriteActionClassData(again, *object, i, true);
    }
    scene.DeleteMapObjects();
    game.items.Clear();
    return 0;
}

} // namespace fuzz_action_class_data

ZP_FUZZ_TARGET(fuzz_action_class_data)
