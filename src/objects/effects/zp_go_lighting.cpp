#include "objects/effects/zp_go_lighting.h"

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

bool ZPGoLighting::ReadLightingKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGoLighting&>(object);
    switch (token)
    {
    case kKeyLightingResponse: self.lightingResponse = parser.GetFloat(); return true;
    case kKeyLightingLifetime: self.lightingLifetime = parser.GetFloat(); return true;
    default: return self.ReadKeyword(token, parser);
    }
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
    WriteLine(buffer, length, "\tgoclass \"ZPGoLighting\" \"%s\" \n{", name.GetText());
    WriteBody(buffer, length);
    WriteLine(buffer, length, "\tlightingresp %f", double(lightingResponse));
    WriteLine(buffer, length, "\tlightinglifetime %f", double(lightingLifetime));
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
