/*
 * Loads and saves a forest as a scene block of shared object lines. One field table, Fields(),
 * drives keyword registration, reading and writing, so a row changed there affects all three.
 * ReadFromScript passes ReadForestKey to ReadBlock, and that callback looks each token up in the
 * table.
 */
#include "objects/scenery/zp_go_forest.h"

#include "geometry/zp_go_fields.h"
#include "script/zp_parser.h"

ZP_GO_REGISTER_CLASS(ZPForest, "ZPForest");

namespace {

constexpr int32_t kForestBaseParams = 128;

const char* const kForestPages[1] = {"system\\tools\\ScrollForest.rs"};

} // namespace

ZPForest::ZPForest(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPForest")
{
    // The kind in the uid marks the object as a forest; FOREST_KIND is defined in the header.
    uid.kind = FOREST_KIND;
    name = "";
    dwflags = 0;
}

const char* ZPForest::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kForestPages);
}

GoFieldTable ZPForest::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedBonesUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl().When(nullptr), // written even when -1
        GoSharedAttributes(),
        GoSharedBonesLink(),
        // base_params is accepted and has no effect: its values are skipped
        // as the tokens of an unknown line.
        GoCustomField(kForestBaseParams, "base_params", nullptr, [](ZPIGObject&, ZP_PARSER&) { return true; }),
    };
    return rows;
}

void ZPForest::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

bool ZPForest::ReadForestKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPForest::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    // Clears the selection bit before the block is read, so an earlier selection does not carry
    // over.
    dwflags &= ~GOFLAG_SELECTED;
    ReadBlock(newUid, parser, links, reader, false, &ZPForest::ReadForestKey);
    return true;
}

bool ZPForest::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Returns true with the buffer untouched: skipping an unsaved object counts as success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "goclass \"ZPForest\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
