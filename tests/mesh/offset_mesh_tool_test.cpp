// The offset mesh from mesh files built by zptool: a record that says it is
// no offset mesh stays a compiled mesh.
#include "mesh_part_test_support.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <string>

using namespace mesh_test;

namespace {

// Builds its mesh files with zptool, so it runs where the tool is built.
class OffsetMeshTool : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(OffsetMeshTool, ARecordSayingNotOffsetMeshStaysACompiledMesh)
{
    auto mesh = [](const char* extra) {
        return std::string("mesh\nrecord 0 vertices 3 triangles 1 words 0 0 pivot 0 0 0 second 0 0 0 max 1 0 1 "
                           "min 0 0 0 radius 1.5 word 0 attributes ") +
               (extra ? "2" : "1") + "\nattr \"name\" \"m\"\n" + (extra ? extra : "") +
               "v 0 0 0 0 0 1 0 ffffffff 0 0\nv 0 1 0 0 0 1 0 ffffffff 1 0\nv 0 0 0 1 0 1 0 ffffffff 0 1\ntri 0 2 1\n";
    };
    TempDir dir;
    {
        std::ofstream listing(dir.File("two.g.txt"), std::ios::binary);
        listing << "chunk 1\nmeshes 2\n" << mesh(nullptr) << mesh("attr \"not_offset_mesh\" \"1\"\n");
    }
    const ToolResult built =
        RunZptool("mesh", "build " + ShellQuote(dir.File("two.g")) + " " + ShellQuote(dir.File("two.g.txt")));
    ASSERT_EQ(built.code, 0) << built.err;
    const std::string bytes = ReadWholeFile(dir.File("two.g"));
    MeshEntry entry;
    ASSERT_TRUE(ReadMeshFile(entry, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), "two.g",
                             false, true));
    ASSERT_EQ(entry.parts.size(), 2u);
    EXPECT_EQ(entry.parts[0]->GetKind(), 2);
    EXPECT_EQ(entry.parts[1]->GetKind(), 1);
}

} // namespace
