#include "objects/effects/zp_go_lighting.h"

#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

ZP_GO_REGISTER_CLASS(ZPGoLighting, "ZPGoLighting");

namespace {

enum : int32_t
{
    kKeyLightingResponse = 196,
    kKeyLightingLifetime = 197,
};

const char* const kLightingFragments[] = {"fsh_line2_transform_standart", "fsh_line2_uv_yx",
                                          "fsh_line2_color_lighting", "fsh_line2_final", nullptr};
const char* const kLightingDistortFragments[] = {"fsh_line2_transform_standart", "fsh_line2_uv_yx",
                                                 "fsh_line2_color_lighting", "fsh_line2_final_dist", nullptr};

} // namespace

ZPGoLighting::ZPGoLighting(ZP_GEOMETRY* owner) : ZPGoLine2(owner)
{
    uid.kind = LIGHTING_OBJECT_KIND;
    ZPGoLighting::CreateShaders();
}

void ZPGoLighting::CreateShaders()
{
    LinkShaders(kLightingFragments, kLightingDistortFragments);
}

const char* ZPGoLighting::GetEditorScrollName(int32_t index)
{
    return index == 8 ? "system\\tools\\scrolllighting.rs" : ZPGoLine2::GetEditorScrollName(index);
}

void ZPGoLighting::Render()
{
    if (g_graphics)
    {
        const int32_t id = FindStandardShaderConstant("vAnim");
        if (id >= 0)
            g_graphics->SetShaderConstant(id, ZPShaderValue::Vector(lightingResponse, lightingLifetime, 0.0f, 1.0f));
    }
    ZPGoLine2::Render();
}

GoFieldTable ZPGoLighting::Fields()
{
    using L = ZPGoLighting;
    // The lines past the spell line's own; the scene's keyword table holds
    // the two words.
    static const GoField rows[] = {
        GoMemberField<&L::lightingResponse>(kKeyLightingResponse, "lightingresp").Unregistered(),
        GoMemberField<&L::lightingLifetime>(kKeyLightingLifetime, "lightinglifetime").Unregistered(),
        GoSharedAttributes(),
        GoSharedBonesLink(),
    };
    return rows;
}

bool ZPGoLighting::ReadLightingKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser) ||
           static_cast<ZPGoLighting&>(object).ReadKeyword(token, parser);
}

bool ZPGoLighting::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                  ZPSceneReader* reader)
{
    if (!LoadBlock(newUid, parser, links, reader, "zp_go_lighting", &ZPGoLighting::ReadLightingKey))
        return false;
    Rebuild(true);
    return true;
}

bool ZPGoLighting::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & (1u << 22))
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoLighting\"", buffer, length);
    WriteBody(buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
