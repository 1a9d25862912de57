// The registration with benchmark-automation hosts that "-install" writes.

#include "kernel/zp_registry_values.h"
#include "main/zp_automation_install.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(AutomationRegistration, ASecondInstallFromTheSameFolderWritesNothing)
{
    TempDir dir;
    std::string file = dir.File("OpenAutomate.txt");
    ASSERT_TRUE(RegisterOpenAutomateIn(file.c_str(), "/opt/game/", "/opt/game/MorvainOreth"));
    ZP_REGISTRY_VALUES key(file.c_str());
    char text[64];
    ASSERT_TRUE(key.ReadString("REGION", text, sizeof text));
    EXPECT_STREQ(text, "en_US");
    ASSERT_TRUE(key.ReadString("INSTALL_DATETIME", text, sizeof text));
    // The time differs from run to run, so only the length of the text is checked.
    EXPECT_EQ(std::string(text).size(), 19u);

    // The planted marker shows whether the next call writes: it survives only if the entry is left
    // alone. The folder is then given in capitals, so a difference in case alone still counts as
    // the same installation.
    ASSERT_TRUE(key.WriteString("ENTRY_EXE", "marker"));
    EXPECT_TRUE(RegisterOpenAutomateIn(file.c_str(), "/OPT/GAME/", "/opt/game/MorvainOreth"));
    ASSERT_TRUE(key.ReadString("ENTRY_EXE", text, sizeof text));
    EXPECT_STREQ(text, "marker");

    // A different folder makes the registration write again, which replaces the marker with the
    // new program path.
    EXPECT_TRUE(RegisterOpenAutomateIn(file.c_str(), "/srv/other/", "/srv/other/MorvainOreth"));
    ASSERT_TRUE(key.ReadString("ENTRY_EXE", text, sizeof text));
    EXPECT_STREQ(text, "/srv/other/MorvainOreth");
}

} // namespace
