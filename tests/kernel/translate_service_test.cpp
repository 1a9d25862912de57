/*
 * Checks TRANSLATE as a kernel service: asking the kernel for it by class name creates it, and it
 * loads its texts from the folder and language held in two script globals. The fixture registers
 * those globals first, because the service reads them when it is created.
 */
#include "cpu_test_support.h"
#include "kernel/zp_translate.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class TranslateServiceTest : public kernel_test::KernelTest
{
protected:
    void SetUp() override
    {
        textsFolder = CString(dir.Path().c_str());
        language = CString("English");
        // The globals refer to the fixture's own strings by address, so these members must stay
        // alive while the script side can read them.
        RegisterGlobalVariable(&compiler.GetGlobals(), "Texts", GLOBAL_CODE_STRING_REF, &textsFolder, 1, 0, 0);
        RegisterGlobalVariable(&compiler.GetGlobals(), "sLanguage", GLOBAL_CODE_STRING_REF, &language, 1, 0, 0);
    }

    TempDir dir;
    CString textsFolder;
    CString language;
};

} // namespace

TEST_F(TranslateServiceTest, CreatedByClassNameItLoadsTheLanguageSettingFromTexts)
{
    dir.Write("menu.txt", "str_start \"Start\"\n");
    ASSERT_EQ(g_translate, nullptr);
    auto* texts = static_cast<TRANSLATE*>(kernel.GetService("TRANSLATE"));
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(g_translate, texts);
    EXPECT_STREQ(texts->GetKind(), "service");
    EXPECT_EQ(texts->GetFlags(), 1u);
    EXPECT_STREQ(texts->GetLanguage(), "English");
    EXPECT_STREQ(TranslateText("STR_START", nullptr), "Start");
    // Asking again gives the same service.
    EXPECT_EQ(kernel.GetService("TRANSLATE"), texts);

    // Shutdown ends the service, so texts must not be used after this. TranslateText then falls
    // back to returning the id.
    kernel.Shutdown();
    EXPECT_EQ(g_translate, nullptr);
    EXPECT_STREQ(TranslateText("str_start", nullptr), "str_start");
}

TEST_F(TranslateServiceTest, FrameStepsLeaveTheServiceAlone)
{
    dir.Write("menu.txt", "str_start \"Start\"\n");
    auto* texts = static_cast<TRANSLATE*>(kernel.GetService("TRANSLATE"));
    ASSERT_NE(texts, nullptr);
    for (int i = 0; i < 3; ++i)
        kernel.Process();
    // Running frames must neither replace the service nor empty its table.
    EXPECT_EQ(g_translate, texts);
    EXPECT_STREQ(texts->GetText("str_start", nullptr), "Start");
}
