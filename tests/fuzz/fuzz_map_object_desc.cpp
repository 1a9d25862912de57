// Reads any input as the description of a map object of every registered
// kind: through the kind's own LoadDesc (a whole description text) and
// through the common token loop (a profile's inline text), and as a
// profile's inline text found by the profile name. Nothing crashes, and the
// object still writes its save block and reads it back unchanged.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_map_object_desc {

namespace {

// Writes the object's block, reads it into a fresh object of its kind and
// writes that again: both texts are the same.
void CheckSaveBlock(GMMRVActionClass& object, const std::string& description)
{
    std::string first = "{ ";
    object.WriteData(first, false, true);
    first += " }";
    std::unique_ptr<GMMRVActionClass> again(CreateActionClass(object.typeName.GetText()));
    if (!again)
        std::abort();
    again->hex = object.hex;
    // A town's block names the buildings of its description: the fresh
    // town is described alike.
    if (again->GetKind() == MRV_ACTION_KIND_TOWN)
        GMMRVActionClass::LoadDescText(*again, description.c_str(), "fuzz");
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(first.c_str(), -1);
    parser.SetLineMode(true);
    again->networkId = -1;
    again->SaveIn(parser);
    parser.SetText(nullptr, 0);
    std::string second = "{ ";
    again->WriteData(second, false, true);
    second += " }";
    if (first != second)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    gmMRVMapObjectDatabase profiles;
    core.mapObjectDatabase = &profiles;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));
    {
        // A profile whose inline text is the input.
        ZP_PARSER parser;
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        parser.SetText("id fuzzed\n", -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
        const_cast<MRVMAPOBJECTPROFILE*>(profiles.GetProfile(0))->action_class_desc = text.c_str();
    }
    for (ActionClassRegistrar* record = ActionClassRegistrar::First(); record; record = record->next)
    {
        std::unique_ptr<GMMRVActionClass> object(CreateActionClass(record->functions->typeName()));
        if (!object || object->GetKind() < MRV_ACTION_KIND_OBJECT || object->GetKind() > MRV_ACTION_KIND_QUEST)
            std::abort();
        object->hex = 5;
        GMMRVActionClass::LoadDescText(*object, text.c_str(), "fuzz");
        LoadMapObjectDesc(*object, "fuzzed");
        object->Init("fuzzed", Vector3());
        object->AddItems("potion", 2);
        object->GetRestoreTurnsLeft(nullptr);
        object->GetDescriptionText(nullptr);
        CheckSaveBlock(*object, text);
    }
    game.items.Clear();
    profiles.Clear();
    return 0;
}

} // namespace fuzz_map_object_desc

ZP_FUZZ_TARGET(fuzz_map_object_desc)
