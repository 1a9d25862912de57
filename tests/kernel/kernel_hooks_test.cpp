// The kernel's hook record: a test swaps it for a scope, the kernel's modules
// serve the scope through it, and the record before comes back after.

#include "kernel/zp_hooks.h"
#include "kernel/zp_kernel_hooks.h"
#include "kernel/zp_translate.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lister is installed as a plain function pointer and has no object to record into, so the
// folders it was asked for are kept here.
std::vector<std::string> g_asked;

// Reports a file that is not on disk and returns success. The test looks only at g_asked, not at
// what the load returns.
bool RecordingLister(const char* folder, CDynamicArray<CString>& files)
{
    g_asked.push_back(folder);
    files.Add(CString("recorded.txt"));
    return true;
}

void NoFatal(bool)
{
}

} // namespace

TEST(KernelHooks, ASwappedRecordServesItsScopeAndTheOneBeforeComesBack)
{
    LogCapture quiet;
    TempDir dir;
    // The folder exists but holds no text file, so the disk lister makes LoadFolder() fail. That
    // tells it apart from the recording lister at the end.
    dir.Write("texts/readme.doc", "x");
    std::string folder = dir.File("texts/");
    g_asked.clear();
    // A copy, so it still holds the old pointers while the swapped record is in force. The swapped
    // record starts from it and changes two fields only.
    const KernelHooks before = GetKernelHooks();
    {
        KernelHooks hooks = before;
        hooks.textFiles = &RecordingLister;
        hooks.heapFatal = &NoFatal;
        ScopedHooks<KernelHooks> useHooks(GetKernelHooks, SetKernelHooks, hooks);
        EXPECT_EQ(GetKernelHooks().textFiles, &RecordingLister);
        EXPECT_EQ(GetKernelHooks().heapFatal, &NoFatal);
        TRANSLATE texts;
        texts.LoadFolder(folder.c_str());
        ASSERT_EQ(g_asked.size(), 1u) << "the record's lister lists the folder";
    }
    EXPECT_EQ(GetKernelHooks().textFiles, before.textFiles);
    EXPECT_EQ(GetKernelHooks().heapFatal, before.heapFatal);
    EXPECT_EQ(GetKernelHooks().input, before.input);
    EXPECT_EQ(GetKernelHooks().viewer, before.viewer);
    TRANSLATE texts;
    EXPECT_FALSE(texts.LoadFolder(folder.c_str())) << "the disk lister is back: the folder holds no text file";
    EXPECT_EQ(g_asked.size(), 1u) << "the swapped lister is no longer asked";
}
