// The gl back end tells why it refused a program through the platform notice
// sink, so a program with a log finds the compiler's words in run.log.

#include "d3d9_gl_fixture.h"

#include "kernel/zp_log.h"
#include "platform/win32/win_file.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace {

class GlNotices : public GlDeviceTest
{
};

} // namespace

TEST_F(GlNotices, ProgramThatDoesNotCompileIsToldInRunLog)
{
    TempDir dir;
    std::string log = dir.File("run.log");
    LogSetFile(log.c_str());
    std::vector<uint8_t> broken = PixelRecord("void main() { this is no GLSL }", false);
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(broken.data()), &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    LogSetFile(nullptr);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log.c_str(), text, 1u << 20));
    EXPECT_EQ(text.rfind("[WW] gl: pixel program refused: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
}

// A pixel program reading the vertex colour in another type than its vertex
// side writes it does not link, with a program's vertex side (v_color) and
// with the generated fixed-function one (v_COLOR0) alike: the linker's words
// reach run.log and the draw is refused.
TEST_F(GlNotices, ProgramsThatDoNotLinkAreToldInRunLog)
{
    const std::vector<uint8_t> orphan = PixelRecord(R"(
in vec2 v_color;
in vec2 v_COLOR0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = vec4(v_color, v_COLOR0); }
)",
                                                    false);
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(orphan.data()), &shader), D3D_OK);
    const std::vector<GlTestVertex> quad = GlKit::Quad(0, 0, 16, 16, 0xFF00FF00);
    for (bool generatedVertexSide : {false, true})
    {
        TempDir dir;
        std::string log = dir.File("run.log");
        LogSetFile(log.c_str());
        UseQuadPrograms(false);
        device->SetVertexShader(generatedVertexSide ? nullptr : vertexShader);
        device->SetPixelShader(shader);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(DrawVertices(quad), D3DERR_INVALIDCALL) << generatedVertexSide;
        device->EndScene();
        LogSetFile(nullptr);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(log.c_str(), text, 1u << 20));
        EXPECT_EQ(text.rfind("[WW] gl: vertex program ", 0), 0u) << text;
        EXPECT_NE(text.find(" do not link: "), std::string::npos) << text;
    }
    device->SetPixelShader(nullptr);
    shader->Release();
}
