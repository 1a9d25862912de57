// The crash report, each case in a child process that really faults: the
// report file, its contents, the exit code, and what is passed on.

#include "kernel/zp_heap.h"
#include "platform/crash/crash_report.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro, while Clang answers through __has_feature. That test is nested because a
// compiler without __has_feature could not parse the call in the same condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The restore hook takes no arguments, so the path reaches it through this pointer. It is set in
// the child just before the fault and must outlive it.
const char* s_hookMarker = nullptr;

// Runs while the crash is being handled, so it keeps to open, write and close, which POSIX allows
// in a signal handler, and allocates nothing.
void WriteMarker()
{
    int fd = open(s_hookMarker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        (void)!write(fd, "restored", 8);
        close(fd);
    }
}

// Called inside the children only, so the test process keeps its own signal handlers. The three
// texts are expected at the end of the report in the order given here.
void Prepare(const std::string& folder)
{
    InstallCrashHandlers();
    SetCrashOutOfMemoryQuery(&HeapOutOfMemory);
    SetHeapFatalHandler(&CrashReportFatal);
    CrashReportSetFolder(folder.c_str(), "Game version: 1.07\r\n", "Build: MorvainOreth 1\r\n",
                         "Start time : 03-02-2012 14:05:00\r\n");
}

// Without the attribute the undefined behaviour sanitizer could report the null write before the
// real fault happens. The volatile pointer keeps the compiler from seeing the null, and the
// volatile target keeps it from dropping the store.
__attribute__((no_sanitize("undefined"))) void NullWrite()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((no_sanitize("undefined"))) int DivideByZero(int divisor)
{
    // Both operands are volatile so that the division is really executed and traps, instead of
    // being folded away.
    volatile int dividend = 7;
    volatile int by = divisor;
    return dividend / by;
}

struct FaultCase
{
    const char* name;
    void (*fault)();
    const char* expected; // after the opening parenthesis of the signal line
};

// The children are forked ("fast" death tests), so they share the fixture's
// folder with the parent that reads their reports.
class CrashReportTest : public ::testing::Test
{
protected:
    TempDir dir;
};

TEST_F(CrashReportTest, FaultsWriteTheReportAndEndWithMinusOne)
{
    // A real null write carries code 1 and the address. A signal sent with kill carries code 0 and
    // names its sender instead. The raised SIGFPE has no arithmetic code, so unlike a real
    // division by zero it is reported.
    const FaultCase cases[] = {
        {"null write", &NullWrite, "SIGSEGV), code 1, address 0x0"},
        {"kill -SEGV", [] { kill(getpid(), SIGSEGV); }, "SIGSEGV), code 0, sent by process "},
        {"abort", [] { std::abort(); }, "SIGABRT)"},
        {"bus error", [] { raise(SIGBUS); }, "SIGBUS)"},
        {"sent SIGFPE", [] { raise(SIGFPE); }, "SIGFPE)"},
    };
    for (const FaultCase& c : cases)
    {
        // The cases share one folder, so a marker left by the case before would pass for this one.
        // The old report needs no such removal, because Prepare in the next child moves it to
        // another name.
        std::string marker = dir.File("gamma.txt");
        unlink(marker.c_str());
        // The statement runs in the forked child, so its handlers and statics do not reach the
        // parent. The exit code -1 arrives as its low eight bits, 255, and the text is matched
        // against the child's stderr.
        EXPECT_EXIT(
            {
                Prepare(dir.Path());
                s_hookMarker = marker.c_str();
                SetCrashRestoreHook(&WriteMarker);
                c.fault();
            },
            ::testing::ExitedWithCode(255), "MorvainOreth.dmp, run.log и DxDiag.txt")
            << c.name;
        std::string report = ReadWholeFile(dir.File("MorvainOreth.dmp"));
        EXPECT_EQ(report.rfind("Morvain Oreth crash report\r\n", 0), 0u) << c.name << report;
        EXPECT_NE(report.find(std::string("(") + c.expected), std::string::npos) << c.name;
        EXPECT_NE(report.find("Out of memory: no"), std::string::npos) << c.name;
        EXPECT_NE(report.find("Backtrace:\r\n"), std::string::npos) << c.name;
        EXPECT_NE(report.find("Registers:\r\n"), std::string::npos) << c.name;
        const std::string texts =
            "Game version: 1.07\r\nBuild: MorvainOreth 1\r\nStart time : 03-02-2012 14:05:00\r\n";
        ASSERT_GE(report.size(), texts.size()) << c.name;
        EXPECT_EQ(report.substr(report.size() - texts.size()), texts) << c.name;
        EXPECT_EQ(ReadWholeFile(marker), "restored") << c.name;
        EXPECT_NE(ReadWholeFile(dir.File("DxDiag.txt")).find("/proc/meminfo"), std::string::npos) << c.name;
    }
}

TEST_F(CrashReportTest, IntegerDivisionByZeroIsPassedOn)
{
    // The child is expected to die of the signal itself, so the core limit of 0 keeps it from
    // leaving a core file. The exit is reached only if the division does not trap, and then the
    // test fails.
    EXPECT_EXIT(
        {
            Prepare(dir.Path());
            rlimit noCore{};
            setrlimit(RLIMIT_CORE, &noCore);
            std::exit(DivideByZero(0));
        },
        ::testing::KilledBySignal(SIGFPE), "");
    EXPECT_EQ(access(dir.File("MorvainOreth.dmp").c_str(), F_OK), -1);
}

TEST(CrashFilter, ArithmeticCodesArePassedOn)
{
    struct Case
    {
        int signal;
        int code;
        bool reported;
    };
    // The signal has to be looked at along with the code: on Linux FPE_INTDIV, SEGV_MAPERR and
    // BUS_ADRALN are all 1, yet only the first is passed on.
    const Case cases[] = {
        {SIGFPE, FPE_INTDIV, false}, {SIGFPE, FPE_INTOVF, false}, {SIGFPE, FPE_FLTDIV, false},
        {SIGFPE, FPE_FLTOVF, false}, {SIGFPE, FPE_FLTUND, false}, {SIGFPE, FPE_FLTRES, true},
        {SIGFPE, FPE_FLTINV, true},  {SIGFPE, SI_USER, true},     {SIGSEGV, SEGV_MAPERR, true},
        {SIGBUS, BUS_ADRALN, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashIsReported(c.signal, c.code), c.reported) << c.signal << " " << c.code;
}

TEST_F(CrashReportTest, ANewStartKeepsTheLastReportUnderAnotherName)
{
    // A kept report is already there, so the move has to replace it: one older report survives,
    // not a series.
    dir.Write("MorvainOreth.dmp", "last crash");
    dir.Write("DxDiag.txt", "last machine");
    dir.Write("MorvainOreth.previous.dmp", "older crash");
    CrashReportSetFolder(dir.Path().c_str(), "v", "b", "s");
    EXPECT_EQ(access(dir.File("MorvainOreth.dmp").c_str(), F_OK), -1);
    EXPECT_EQ(ReadWholeFile(dir.File("MorvainOreth.previous.dmp")), "last crash");
    EXPECT_EQ(ReadWholeFile(dir.File("DxDiag.previous.txt")), "last machine");
    EXPECT_EQ(std::string(CrashReportPath()), dir.File("MorvainOreth.dmp"));

    // A start without an old report leaves the kept one alone.
    CrashReportSetFolder(dir.Path().c_str(), "v", "b", "s");
    EXPECT_EQ(ReadWholeFile(dir.File("MorvainOreth.previous.dmp")), "last crash");
}

TEST_F(CrashReportTest, RefusedMemoryEndsThroughTheReportWithTheMemoryMessage)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
    // The limit of 512 MiB is set in the child only. The loop asks for 64 times 256 MiB, and as
    // the process itself takes some address space, the second block can no longer fit. If no
    // request were refused, the child would run out of the statement and the test would fail.
    EXPECT_EXIT(
        {
            Prepare(dir.Path());
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 512u << 20;
            setrlimit(RLIMIT_AS, &limit);
            for (int i = 0; i < 64; ++i)
                MemAlloc(256u << 20);
        },
        ::testing::ExitedWithCode(255), "Out of memory\nTry decrease texture quality");
    std::string report = ReadWholeFile(dir.File("MorvainOreth.dmp"));
    EXPECT_NE(report.find("Out of memory: yes"), std::string::npos) << report;
    EXPECT_NE(report.find("Start time : 03-02-2012"), std::string::npos);
}

} // namespace
