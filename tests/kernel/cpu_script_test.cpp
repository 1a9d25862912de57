// The kernel runs script files through its compiler.
#include "cpu_test_support.h"
#include "support/temp_dir.h"

#include "script/zp_global_variables.h"
#include "script/zp_values.h"

using kernel_test::KernelTest;

TEST_F(KernelTest, RunScriptRunsMainAndItsGlobalsStay)
{
    TempDir dir;
    std::string path = dir.Write("calc.txt", "int total;\nvoid main()\n{\n    int i;\n    i = 1;\n    while (i <= 10)\n    {\n        total = total + i;\n        i = i + 1;\n    }\n}\n");
    ASSERT_TRUE(kernel.RunScript(path.c_str()));
    ZP_SCRIPT_VALUE* total = GetGlobalVariable(&compiler.GetGlobals(), "total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetInt(), 55);
}

TEST_F(KernelTest, RunScriptReportsAMissingOrBrokenFile)
{
    TempDir dir;
    EXPECT_FALSE(kernel.RunScript(dir.File("missing.txt").c_str()));
    std::string broken = dir.Write("broken.txt", "void main() { undefinedName = 1; }\n");
    EXPECT_FALSE(kernel.RunScript(broken.c_str()));
    EXPECT_TRUE(log.Contains("SCRIPT ERROR"));
}
