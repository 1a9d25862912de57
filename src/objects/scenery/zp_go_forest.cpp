#include "objects/scenery/zp_go_forest.h"

#include "script/zp_parser.h"

ZP_GO_REGISTER_CLASS(ZPForest, "ZPForest");

namespace {

constexpr int32_t kForestBaseParams = 128;

const char* const kForestScrollNames[4] = {
    "system\\tools\\scrollcommon.rs",
    "system\\tools\\scrollattr.rs",
    "system\\tools\\scrolllink.rs",
    "system\\tools\\ScrollForest.rs",
};

} // namespace

ZPForest::ZPForest(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPForest")
{
    uid.kind = FOREST_KIND;
    name = "";
    dwflags = 0;
}

const char* ZPForest::GetEditorScrollName(int32_t index)
{
    return index >= 0 && index < 4 ? kForestScrollNames[index] : nullptr;
}

void ZPForest::RegisterKeywords(ZP_PARSER& parser)
{
    static const GoKeyword kKeywords[] = {
        {57, "bonesuid", "BONESUID"}, {58, "coords", "COORDINATES"},   {56, "uid", "UID"},
        {60, "child", "CHILD"},       {55, "attr", "GOATTRIBUTE"},     {54, "dwflags", "DWORDFLAGS"},
        {52, "sector", "SECTOR"},     {53, "plvl", "PROCESS_LEVEL"},   {64, "boneslink", "BONESLINK"},
        {kForestBaseParams, "base_params", "BASE_PARAMS"},
    };
    for (const GoKeyword& keyword : kKeywords)
        parser.AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

bool ZPForest::ReadForestKey(ZPIGObject& /*object*/, int32_t token, ZP_PARSER& /*parser*/)
{
    // base_params is accepted and has no effect: its values are skipped as
    // the tokens of an unknown line.
    return token == kForestBaseParams;
}

bool ZPForest::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    dwflags &= ~GOFLAG_SELECTED;
    ReadBlock(newUid, parser, links, reader, false, &ZPForest::ReadForestKey);
    return true;
}

bool ZPForest::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "goclass \"ZPForest\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    ZPUID bones;
    if (GetBonesUid(bones))
        WriteLine(buffer, length, "\tbonesuid %d %d", int32_t(bones.serial), int32_t(bones.object));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    WriteLine(buffer, length, "\tplvl %d", int32_t(plvl));
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
