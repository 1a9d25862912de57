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
