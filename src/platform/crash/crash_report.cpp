/*
 * Turns fatal signals and refused memory requests into a text report on disk, a message on stderr
 * and exit code 255. Installation and the folder setter fill one static record with ready-made
 * paths and texts; the signal handler later reads that record and writes with plain system calls.
 * The handler and the direct fatal call share one re-entry flag and one final routine, which
 * writes the report, runs the restore hook and then describes the machine. Installation keeps a
 * folder that was already set, so either may come first.
 */
#include "platform/crash/crash_report.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr const char* kCaption = "Критическая ошибка";
constexpr const char* kSupportAddress = "support@tarnwell.example";
constexpr const char* kOutOfMemoryMessage =
    "Не хватает памяти\nПопробуйте понизить качество текстур\nOut of memory\nTry decrease texture quality\n";

// SignalName spells out the same set, and the record's previous array has one slot per entry,
// matched by index.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGSYS};
constexpr size_t kTextSize = 512;

// Everything the handler reads is made beforehand: it may not allocate.
struct CrashRecord
{
    char folder[PATH_MAX] = {};
    char dumpPath[PATH_MAX] = {};
    char dxdiagPath[PATH_MAX] = {};
    // Holds the version, build and start-time texts in that order once the folder is set; until
    // then the first slot has the compile time.
    char texts[3][kTextSize] = {};
    char message[PATH_MAX + 512] = {};
    bool installed = false;
    struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] = {};
};

CrashRecord s_record;
// This type can be read and written in a handler without being torn; 1 means a report is under
// way.
volatile sig_atomic_t s_inHandler = 0;
CrashRestoreHook volatile s_restoreHook = nullptr;
CrashOutOfMemoryQuery volatile s_outOfMemoryQuery = nullptr;

bool OutOfMemory()
{
    // Read once, so the null test and the call use the same pointer even if the setter runs in
    // between.
    CrashOutOfMemoryQuery query = s_outOfMemoryQuery;
    return query && query();
}
// A separate 64 KiB stack for the handler, because after a stack overflow the ordinary one has no
// room left.
alignas(16) char s_altStack[1 << 16];

void CopyText(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

void SetPaths(const char* folder)
{
    CopyText(s_record.folder, sizeof s_record.folder, folder);
    std::snprintf(s_record.dumpPath, sizeof s_record.dumpPath, "%s/%s", folder, CRASH_DUMP_NAME);
    std::snprintf(s_record.dxdiagPath, sizeof s_record.dxdiagPath, "%s/%s", folder, CRASH_DXDIAG_NAME);
    std::snprintf(s_record.message, sizeof s_record.message,
                  "Cообщите об ошибке разработчикам по адресу: %s\nК сообщению обязательно приложите файлы\n"
                  "MorvainOreth.dmp, run.log и DxDiag.txt находящиеся в папке\n'%s'\n",
                  kSupportAddress, folder);
}

std::string ProgramFolder()
{
    std::string path = GetProgramPath();
    // "/opt/game/run" gives "/opt/game", "/run" gives "/" and a bare "run" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    path.resize(slash);
    return path;
}

void KeepPrevious(const char* folder, const char* name, const char* previousName)
{
    char from[PATH_MAX];
    char to[PATH_MAX];
    std::snprintf(from, sizeof from, "%s/%s", folder, name);
    std::snprintf(to, sizeof to, "%s/%s", folder, previousName);
    struct stat info{};
    // rename replaces an older kept copy, so one earlier report survives; a missing file or a
    // directory is left alone.
    if (stat(from, &info) == 0 && S_ISREG(info.st_mode))
        rename(from, to);
}

// Signal-safe output.
void Put(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0)
    {
        // A write may take part of the text: with 10 bytes asked and 4 taken, the loop goes on
        // with the other 6. An interrupted call is tried again; other failures give up silently.
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

// Digits come out lowest first and are then reversed: 42 in base 16 yields 'a', '2' and prints
// 0x2a. The first loop runs at least once, so 0 still prints a digit.
void PutNumber(int fd, uint64_t value, unsigned base, int minDigits)
{
    char digits[32];
    int count = 0;
    do
    {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && count < 32);
    while (count < minDigits && count < 32)
        digits[count++] = '0';
    char text[40];
    int at = 0;
    if (base == 16)
    {
        text[at++] = '0';
        text[at++] = 'x';
    }
    while (count > 0)
        text[at++] = digits[--count];
    text[at] = 0;
    Put(fd, text);
}

void PutSigned(int fd, int64_t value)
{
    if (value < 0)
    {
        Put(fd, "-");
        // Negating the lowest int64_t would overflow, so 1 is added first and given back as
        // unsigned: -6 becomes 5, then 6.
        PutNumber(fd, uint64_t(-(value + 1)) + 1, 10, 1);
    }
    else
    {
        PutNumber(fd, uint64_t(value), 10, 1);
    }
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

void PutRegister(int fd, const char* name, uint64_t value)
{
    Put(fd, name);
    Put(fd, "=");
    PutNumber(fd, value, 16, 16);
}

void PutRegisters(int fd, const void* context)
{
    Put(fd, "Registers:\r\n");
    if (!context)
    {
        Put(fd, "  (none)\r\n");
        return;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    struct Named
    {
        const char* name;
        int index;
    };
    static const Named kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
        {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
        {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL},
    };
    int column = 0;
    for (const Named& r : kRegisters)
    {
        Put(fd, column == 0 ? "  " : " ");
        PutRegister(fd, r.name, uint64_t(uc->uc_mcontext.gregs[r.index]));
        // Four registers go on a row; the 18 here leave two on the last one, which the check after
        // the loop ends.
        if (++column == 4)
        {
            Put(fd, "\r\n");
            column = 0;
        }
    }
    if (column)
        Put(fd, "\r\n");
#elif defined(__aarch64__)
    Put(fd, "  ");
    PutRegister(fd, "pc", uc->uc_mcontext.pc);
    Put(fd, " ");
    PutRegister(fd, "sp", uc->uc_mcontext.sp);
    Put(fd, "\r\n");
    for (int i = 0; i < 31; ++i)
    {
        char name[4] = {'x', char('0' + i / 10), char('0' + i % 10), 0};
        Put(fd, i % 4 == 0 ? "  " : " ");
        PutRegister(fd, name, uc->uc_mcontext.regs[i]);
        if (i % 4 == 3 || i == 30)
            Put(fd, "\r\n");
    }
#else
    (void)uc;
    Put(fd, "  (not known on this processor)\r\n");
#endif
}

// Reads the TracerPid line that Linux keeps in the status file: 0 means no tracer, so a first
// digit from 1 to 9 means one is attached. A failed read counts as no debugger.
bool StartedUnderDebugger()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = 0;
    const char* line = std::strstr(buffer, "TracerPid:");
    if (!line)
        return false;
    // Steps over the 10 characters of the label itself.
    line += 10;
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line >= '1' && *line <= '9';
}

void CopyFileInto(int fd, const char* title, const char* path, size_t limit)
{
    Put(fd, "---- ");
    Put(fd, title);
    Put(fd, " ----\n");
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char chunk[4096];
    size_t total = 0;
    ssize_t n;
    // The limit is tested before the read, so the last chunk can pass it by up to 4095 bytes.
    while (total < limit && (n = read(in, chunk, sizeof chunk)) > 0)
    {
        ssize_t done = 0;
        while (done < n)
        {
            ssize_t w = write(fd, chunk + done, size_t(n - done));
            if (w <= 0)
                break;
            done += w;
        }
        total += size_t(n);
    }
    close(in);
    Put(fd, "\n");
}

// The machine as the system describes it, in place of a DirectX report.
void WriteMachineReport()
{
    int fd = open(s_record.dxdiagPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct utsname names{};
    if (uname(&names) == 0)
    {
        Put(fd, "System: ");
        Put(fd, names.sysname);
        Put(fd, " ");
        Put(fd, names.release);
        Put(fd, " ");
        Put(fd, names.version);
        Put(fd, " ");
        Put(fd, names.machine);
        Put(fd, "\n");
    }
    CopyFileInto(fd, "/proc/cpuinfo", "/proc/cpuinfo", 1 << 16);
    CopyFileInto(fd, "/proc/meminfo", "/proc/meminfo", 1 << 16);
    CopyFileInto(fd, "/proc/driver/nvidia/version", "/proc/driver/nvidia/version", 1 << 12);
    CopyFileInto(fd, "/proc/asound/cards", "/proc/asound/cards", 1 << 12);
    close(fd);
}

// The report; false when the file could not be made.
bool WriteReport(int signal, const siginfo_t* info, const void* context, bool outOfMemory)
{
    // O_TRUNC drops an earlier report of the same name. Text goes out unbuffered, so what was
    // written before a second fault stays in the file.
    int fd = open(s_record.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    Put(fd, "Morvain Oreth crash report\r\n");
    if (signal)
    {
        Put(fd, "Signal: ");
        PutSigned(fd, signal);
        Put(fd, " (");
        Put(fd, SignalName(signal));
        Put(fd, ")");
        if (info)
        {
            Put(fd, ", code ");
            PutSigned(fd, info->si_code);
            // A sent signal names its sender; a fault its address.
            if (info->si_code <= 0)
            {
                Put(fd, ", sent by process ");
                // abort() ends up here too: on Linux it arrives with a negative code and the
                // process's own id.
                PutSigned(fd, info->si_pid);
            }
            else
            {
                Put(fd, ", address ");
                PutNumber(fd, uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)), 16, 1);
            }
        }
        Put(fd, "\r\n");
    }
    else
    {
        Put(fd, "Fatal: the system refused memory\r\n");
    }
    Put(fd, outOfMemory ? "Out of memory: yes\r\n" : "Out of memory: no\r\n");
    Put(fd, "Process: ");
    PutSigned(fd, getpid());
    Put(fd, "\r\n");

    Put(fd, "Backtrace:\r\n");
    void* frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to the descriptor; the variant that returns strings would call malloc.
    backtrace_symbols_fd(frames, count, fd);
    PutRegisters(fd, context);
    for (const char* text : s_record.texts)
        Put(fd, text);
    close(fd);
    return true;
}

[[noreturn]] void ReportAndExit(int signal, const siginfo_t* info, const void* context, bool outOfMemory)
{
    WriteReport(signal, info, context, outOfMemory);
    Put(STDERR_FILENO, kCaption);
    Put(STDERR_FILENO, "\n");
    Put(STDERR_FILENO, outOfMemory ? kOutOfMemoryMessage : s_record.message);
    // Runs before the machine report, so a fault while that is written cannot keep the hook from
    // running.
    if (CrashRestoreHook hook = s_restoreHook)
        hook();
    WriteMachineReport();
    // _exit skips atexit handlers and static destructors, which could touch a broken heap or a
    // held lock.
    _exit(255);
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    // A fault while reporting ends the run at once.
    if (s_inHandler)
        _exit(255);
    if (!CrashIsReported(signal, info ? info->si_code : 0))
    {
        // Back to the default: the faulting instruction runs again and the
        // system ends the process as it would without us.
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
        if (info && info->si_code <= 0)
            raise(signal);
        return;
    }
    s_inHandler = 1;
    if (StartedUnderDebugger())
    {
        WriteReport(signal, info, context, OutOfMemory());
        if (CrashRestoreHook hook = s_restoreHook)
            hook();
        // The debugger sees the fault again with the default action.
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
        // Cleared so that another signal can still be reported if the debugger lets the run
        // continue.
        s_inHandler = 0;
        // A sent signal has no instruction to run again, so it is raised once more; SA_NODEFER
        // lets it arrive at once.
        if (info && info->si_code <= 0)
            raise(signal);
        return;
    }
    ReportAndExit(signal, info, context, OutOfMemory());
}

} // namespace

// Takes the handler's flag itself, so a fault during this report meets the early exit in OnSignal.
// Signal 0 makes the report print the memory line in place of a signal.
void CrashReportFatal(bool outOfMemory)
{
    if (s_inHandler)
        _exit(255);
    s_inHandler = 1;
    ReportAndExit(0, nullptr, nullptr, outOfMemory);
}

void SetCrashOutOfMemoryQuery(CrashOutOfMemoryQuery query)
{
    s_outOfMemoryQuery = query;
}

// The code matters for SIGFPE alone: an integer 1 / 0 on x86 gives FPE_INTDIV and false, while an
// invalid operation (FPE_FLTINV) or a SIGFPE sent by a process gives true.
bool CrashIsReported(int signal, int code)
{
    if (signal != SIGFPE)
        return true;
    switch (code)
    {
    case FPE_INTDIV:
    case FPE_INTOVF:
    case FPE_FLTDIV:
    case FPE_FLTOVF:
    case FPE_FLTUND:
        return false;
    default:
        return true;
    }
}

bool InstallCrashHandlers()
{
    if (s_record.installed)
        return true;
    // A folder that is already chosen is kept, so removing the handlers and installing them again
    // does not move the report back.
    if (!s_record.dumpPath[0])
    {
        SetPaths(ProgramFolder().c_str());
        std::snprintf(s_record.texts[0], kTextSize, "Build time: %s %s\r\n", __DATE__, __TIME__);
    }
    // Loads the unwinder now: the first backtrace may allocate.
    void* frames[2];
    backtrace(frames, 2);

    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof s_altStack;
    sigaltstack(&stack, nullptr);

    bool ok = true;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    {
        struct sigaction action{};
        action.sa_sigaction = &OnSignal;
        // SA_NODEFER lets a fault inside the handler reach it again, where s_inHandler ends the
        // run. SA_ONSTACK selects the stack registered above.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        // sigaction stands before "&& ok", so a failure for one signal does not skip the others.
        ok = sigaction(kSignals[i], &action, &s_record.previous[i]) == 0 && ok;
    }
    s_record.installed = true;
    return ok;
}

void RemoveCrashHandlers()
{
    if (!s_record.installed)
        return;
    // Puts back what was saved at installation, which is the default action if nothing else had
    // handled the signal before.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &s_record.previous[i], nullptr);
    s_record.installed = false;
}

void CrashReportSetFolder(const char* realFolder, const char* versionText, const char* buildText,
                          const char* startText)
{
    if (!realFolder || !realFolder[0])
        return;
    KeepPrevious(realFolder, CRASH_DUMP_NAME, CRASH_DUMP_PREVIOUS_NAME);
    KeepPrevious(realFolder, CRASH_DXDIAG_NAME, CRASH_DXDIAG_PREVIOUS_NAME);
    // The texts are formatted in a local array, so a fault during that still finds the earlier
    // ones whole in the record.
    char texts[3][kTextSize];
    CopyText(texts[0], kTextSize, versionText);
    CopyText(texts[1], kTextSize, buildText);
    CopyText(texts[2], kTextSize, startText);
    SetPaths(realFolder);
    std::memcpy(s_record.texts, texts, sizeof texts);
}

void SetCrashRestoreHook(CrashRestoreHook hook)
{
    s_restoreHook = hook;
}

const char* CrashReportPath()
{
    return s_record.dumpPath;
}

const char* CrashDxDiagPath()
{
    return s_record.dxdiagPath;
}
