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
    // The loop adds 1 to 10, which gives 55. The variable total has no initialiser, so the sum
    // relies on script globals starting at zero, and it can still be read after main has returned.
    ASSERT_TRUE(kernel.RunScript(path.c_str()));
    ZP_SCRIPT_VALUE* total = GetGlobalVariable(&compiler.GetGlobals(), "total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetInt(), 55);
}

TEST_F(KernelTest, RunScriptReportsAMissingOrBrokenFile)
{
    TempDir dir;
    EXPECT_FALSE(kernel.RunScript(dir.File("missing.txt").c_str()));
    // The script assigns to a name that was not declared, so it fails with an error in the log,
    // unlike a path where no file exists.
    std::string broken = dir.Write("broken.txt", "void main() { undefinedName = 1; }\n");
    EXPECT_FALSE(kernel.RunScript(broken.c_str()));
    EXPECT_TRUE(log.Contains("SCRIPT ERROR"));
}

// The setting of the process, bound to the kernel's own variable; put back
// when the test ends.
class StepLimitSetting
{
public:
    // The pointer may be null, so the tests assert Value() before they use it.
    StepLimitSetting() : m_value(GetGlobalVariable(GetScriptGlobals(), "lScriptStepLimit"))
    {
        m_saved = m_value ? m_value->GetInt() : 0;
    }
    // This also runs when an ASSERT leaves the test early, so a small limit does not carry over
    // into later tests.
    ~StepLimitSetting()
    {
        if (m_value)
            m_value->SetInt(m_saved);
    }
    ZP_SCRIPT_VALUE* Value() const { return m_value; }

private:
    ZP_SCRIPT_VALUE* m_value;
    int32_t m_saved = 0;
};

const char* const kCountTo1000 = "int y;\nvoid main()\n{\n    while (y < 1000)\n        y++;\n}\n";

TEST_F(KernelTest, RunScriptStopsAnEndlessScriptAtTheStepLimitSetting)
{
    StepLimitSetting limit;
    ASSERT_NE(limit.Value(), nullptr);
    EXPECT_EQ(limit.Value()->GetInt(), 100000000);
    limit.Value()->SetInt(2000);
    TempDir dir;
    std::string endless = dir.Write("endless.txt", "int x;\nvoid main()\n{\n    while (1)\n        x++;\n}\n");
    EXPECT_FALSE(kernel.RunScript(endless.c_str()));
    EXPECT_TRUE(log.Contains("script stopped after 2000 commands in 'main'"));
}

TEST_F(KernelTest, RunScriptStopsALongScriptUnderASmallStepLimit)
{
    StepLimitSetting limit;
    ASSERT_NE(limit.Value(), nullptr);
    limit.Value()->SetInt(2000);
    TempDir dir;
    // The limit counts commands and not turns of the loop. A thousand turns already need more than
    // 2000 commands, so the script is stopped although it would end by itself.
    EXPECT_FALSE(kernel.RunScript(dir.Write("count.txt", kCountTo1000).c_str()));
    EXPECT_TRUE(log.Contains("script stopped after 2000 commands in 'main'"));
}

TEST_F(KernelTest, RunScriptWithAStepLimitOfZeroRunsToTheEnd)
{
    StepLimitSetting limit;
    ASSERT_NE(limit.Value(), nullptr);
    // Zero switches the limit off: the script stopped above at 2000 commands now reaches 1000.
    limit.Value()->SetInt(0);
    TempDir dir;
    EXPECT_TRUE(kernel.RunScript(dir.Write("count.txt", kCountTo1000).c_str()));
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "y")->GetInt(), 1000);
}
