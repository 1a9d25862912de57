// The real program, started headless in a temporary HOME: start-up, a start
// request through the platform layer, the close by a signal, and what the run
// leaves behind.

#include "kernel/zp_registry_values.h"
#include "platform/steam/lobby_server.h"
#include "platform/window/win_instance.h"
#include "support/lobby_server_folder.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the player starts, and the game it becomes.
const std::string kProgram = BinaryDir() + "/game/MorvainOreth";
const std::string kGame = BinaryDir() + "/game/MorvainOreth.bin";

// Copies the program with its game into a folder.
void CopyProgramTo(const std::filesystem::path& folder)
{
    std::filesystem::copy_file(kProgram, folder / "MorvainOreth");
    std::filesystem::copy_file(kGame, folder / "MorvainOreth.bin");
    // The main index of the game data that the build wrote beside them.
    std::filesystem::copy_file(std::filesystem::path(kProgram).parent_path() / "index", folder / "index");
}

class RunningGame
{
public:
    // Standard error goes to errorFile, standard output to outputFile when
    // given; argument is one command-line argument or null; program another
    // copy of the game.
    // inChild, when given, runs in the new process just before the game
    // starts (limits, the signal mask).
    RunningGame(const TempDir& home, const std::string& errorFile, const char* option = nullptr,
                const char* argument = nullptr, const std::string& outputFile = "",
                const std::string& program = kProgram, void (*inChild)() = nullptr)
        : RunningGame(home.Path(), errorFile, option, argument, outputFile, program, inChild)
    {
    }
    RunningGame(const std::string& home, const std::string& errorFile, const char* option = nullptr,
                const char* argument = nullptr, const std::string& outputFile = "",
                const std::string& program = kProgram, void (*inChild)() = nullptr)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            if (inChild)
                inChild();
            int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, 2);
            if (!outputFile.empty())
            {
                int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out >= 0)
                    dup2(out, 1);
            }
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_DOCUMENTS_DIR");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            execl(program.c_str(), program.c_str(), option, argument, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningGame()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit code, or -1000 - signal when it was killed.
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    }
    // The same, or -1 when the game still runs after the given seconds (a
    // bound for a broken build only).
    int WaitUpTo(int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
};

// Waits until the file holds the text; the game starts in well under a
// second, the bound only keeps a broken build from hanging the suite.
bool WaitForText(const std::string& path, const std::string& text)
{
    // Up to two minutes: a sanitizer build on a loaded machine starts slowly.
    for (int i = 0; i < 2400; ++i)
    {
        if (ReadWholeFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string UserFolder(const std::string& home)
{
    return home + "/Documents/My Games/Morvain Quorlith";
}

std::string UserFolder(const TempDir& home)
{
    return UserFolder(home.Path());
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Sends a start request byte for byte as given (the client of the platform
// layer takes only plain texts) and returns the answer, -1 when none came.
int32_t SendRawStartRequest(const std::string& folder, uint32_t value, const std::string& text)
{
    std::string bytes;
    for (uint32_t field : {value, uint32_t(text.size())})
        for (int i = 0; i < 4; ++i)
            bytes += char(field >> (8 * i));
    bytes += text;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/MorvainOreth.sock";
    if (path.size() >= sizeof address.sun_path)
        return -1;
    path.copy(address.sun_path, path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The game answers from its message loop, which a loaded machine may
    // reach long after the log's first lines: the bound only ends a run
    // whose game never answers.
    struct timeval limit{120, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int32_t result = -1;
    unsigned char reply[4];
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()) &&
        recv(fd, reply, sizeof reply, MSG_WAITALL) == 4)
        result = int32_t(reply[0] | reply[1] << 8 | reply[2] << 16 | uint32_t(reply[3]) << 24);
    close(fd);
    return result;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProgramRun, StartsHeadlessTakesARequestAndEndsInOrderOnSigint)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_GT(game.Pid(), 0);
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));

    EXPECT_EQ(SendRawStartRequest(folder, 3, "nothing"), 0);
    EXPECT_EQ(SendRawStartRequest(folder, 2, "duel.sav"), 1);
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);

    std::string log = ReadWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("[  ] Game version: 1.01"), std::string::npos) << log;
    EXPECT_NE(log.find("[  ] Build: MorvainOreth"), std::string::npos);
    EXPECT_NE(log.find("[  ] Start time : "), std::string::npos);
    EXPECT_NE(log.find("Start request: Hotseat \"duel.sav\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Start request: Single"), std::string::npos);
    // The graphics service's standard programs and declarations load cleanly.
    for (const char* failure : {"error create vertex shader", "error create pixel shader", "error create vertex declaration",
                                "can't compile shader", "cant create vertex shader", "cant create pixel shader",
                                "Error get constant table", "cant compile hlsl shader fragment"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
    std::string settings = ReadWholeFile(folder + "/user.ini");
    EXPECT_EQ(settings.rfind("// Personal Options", 0), 0u) << settings;
    EXPECT_NE(settings.find("int QuickExit = 0;"), std::string::npos);
    EXPECT_NE(access((folder + "/MorvainOreth.sock").c_str(), F_OK), 0) << "the socket goes with the run";
}

// A single mission started from the command line draws the world map, whose
// land plays its ambient sound: every land kind of the sample mission names a
// sound file that loads.
TEST(ProgramRun, ASingleMissionStartsOnTheWorldMapWithItsLandSounds)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"), "-s", "resources\\maps\\mission_vale.scene");
    ASSERT_GT(game.Pid(), 0);
    ASSERT_TRUE(WaitForText(folder + "/run.log", "screen WorldMapInterface opened"))
        << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log");
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);
    std::string log = ReadWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("game mode 0 -> 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("can't load sound file"), std::string::npos) << log;
    EXPECT_EQ(log.find("wave file refused"), std::string::npos) << log;
    // Every side of the mission reads its unit script.
    EXPECT_EQ(log.find("profiles\\scripts\\unit_"), std::string::npos) << log;
}

// A modder's mission whose quest script breaks: headless the error is a log
// line (no box can open), and the game plays on.
TEST(ProgramRun, AMissionsBrokenQuestScriptIsLoggedAndTheGameGoesOn)
{
    TempDir home;
    const std::string folder = UserFolder(home);
    // The sample mission, its second-dawn quest started on the first turn
    // and given a text where its wait wants a number (same lengths).
    std::string scene = ReadWholeFile(SourceDir() + "/data/Resources/Maps/mission_vale.scene");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"Second Dawn\",\"SideTurn\",\"empire\",\"\",2,0;",
                                                                       "\"Second Dawn\",\"SideTurn\",\"empire\",\"\",1,0;"},
                                   {"Wait(1500);", "Wait(\"15\");"}})
    {
        const size_t at = scene.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        scene.replace(at, from.size(), to);
    }
    std::filesystem::create_directories(folder + "/Maps");
    const std::string mission = folder + "/Maps/broken_vale.scene";
    {
        std::ofstream out(mission, std::ios::binary);
        out << scene;
    }
    RunningGame game(home, home.File("stderr.txt"), "-s", mission.c_str());
    ASSERT_GT(game.Pid(), 0);
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Error in script 'Second Dawn' at 2 : '15' is not an INTEGER"))
        << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log");
    // Still running a second later, and it ends in order when asked.
    EXPECT_EQ(game.WaitUpTo(1), -1);
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(home.File("stderr.txt")).find("Script Error"), std::string::npos);
}

TEST(ProgramRun, SecondStartGivesUpWithTheMessageAndSigtermEndsTheFirst)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame first(home, home.File("first.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("first.txt"));

    RunningGame second(home, home.File("second.txt"));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(ReadWholeFile(home.File("second.txt")).find("\"MorvainOreth\" is already running"),
              std::string::npos);

    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(folder + "/user.ini").rfind("// Personal Options", 0), 0u);
}

TEST(ProgramRun, DiagnosticSettingLeavesTheDiagnosticsLog)
{
    TempDir home;
    std::string folder = UserFolder(home);
    home.Write("Documents/My Games/Morvain Quorlith/user.ini", "int bDiagnostic = 1;\n");
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);

    std::string log;
    if (DIR* debug = opendir((folder + "/Debug").c_str()))
    {
        while (dirent* entry = readdir(debug))
            if (std::string(entry->d_name).rfind("diag", 0) == 0)
                log = ReadWholeFile(folder + "/Debug/" + entry->d_name);
        closedir(debug);
    }
    EXPECT_NE(log.find("Game:        1.01"), std::string::npos) << log;
    EXPECT_NE(log.find("Memory free:"), std::string::npos);
}

TEST(ProgramRun, SegvLeavesTheCrashReport)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGSEGV);
    EXPECT_EQ(game.Wait(), 255);
    EXPECT_NE(ReadWholeFile(folder + "/MorvainOreth.dmp").find("Game version"), std::string::npos)
        << ReadWholeFile(folder + "/MorvainOreth.dmp");
}

// "-install" registers the game with benchmark-automation hosts: the program
// a host starts is the one the player starts, not the game it becomes.
TEST(ProgramRun, InstallRegistersTheProgramThePlayerStarts)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"), "-install");
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGTERM);
    EXPECT_EQ(game.Wait(), 0);
    ZP_REGISTRY_VALUES key((folder + "/OpenAutomate.txt").c_str());
    char text[4096] = "";
    ASSERT_TRUE(key.ReadString("ENTRY_EXE", text, sizeof text)) << ReadWholeFile(folder + "/OpenAutomate.txt");
    EXPECT_EQ(std::string(text), std::filesystem::canonical(kProgram).string());
}

TEST(ProgramRun, BenchmarkModeListsAndReportsWhatCannotRunYet)
{
    TempDir home;
    RunningGame game(home, home.File("stderr.txt"), "-openautomate", "list,run:Map1", home.File("stdout.txt"));
    EXPECT_EQ(game.Wait(), 0) << ReadWholeFile(home.File("stderr.txt"));
    std::string out = ReadWholeFile(home.File("stdout.txt"));
    EXPECT_NE(out.find("benchmark: Ruroru Ruzudod\nbenchmark: Map1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("not available: Map1"), std::string::npos) << out;
}

// The start-up run ends as the main loop begins. The digests the game keeps
// for its own file (the game's, not the small program that starts it) are
// those of the file's bytes, and the next start takes them from the record
// without a complaint.
TEST(ProgramRun, StartupRunEndsAtTheMainLoopAndKeepsTheProgramsDigests)
{
    TempDir home;
    std::string folder = UserFolder(home);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        RunningGame game(home, home.File("stderr.txt"), "-openautomate", "startup", home.File("stdout.txt"));
        EXPECT_EQ(game.Wait(), 0) << ReadWholeFile(home.File("stderr.txt"));
        std::string out = ReadWholeFile(home.File("stdout.txt"));
        EXPECT_EQ(out.rfind("main loop: ", 0), 0u) << out;
        EXPECT_NE(out.find("\nend: startup\n"), std::string::npos) << out;
        std::string log = ReadWholeFile(folder + "/run.log");
        EXPECT_EQ(log.find("str_cant_read_exe_file"), std::string::npos) << log;
        if (run == 1)
        {
            EXPECT_EQ(log.find("Program digests:"), std::string::npos) << log;
        }
    }
    std::string record = ReadWholeFile(folder + "/program_digests.txt");
    for (const char* tool : {"md5sum", "sha256sum"})
    {
        std::string out;
        ASSERT_EQ(RunCommand(std::string(tool) + " " + ShellQuote(kGame), &out), 0);
        std::string key = std::string(tool) == "md5sum" ? "md5 " : "sha256 ";
        EXPECT_NE(record.find("\n" + key + out.substr(0, out.find(' ')) + "\n"), std::string::npos) << record;
    }
}

// Every file the start-up loads from the program folder (the game core's
// cursors and minimap signs, the style file, ...) is in the sample data: the
// log's only "not found" lines are of the user's own files, which a first
// start does not have yet.
TEST(ProgramRun, StartupFindsEveryProgramFileItLoads)
{
    TempDir home;
    RunningGame game(home, home.File("stderr.txt"), "-openautomate", "startup", home.File("stdout.txt"));
    ASSERT_EQ(game.Wait(), 0) << ReadWholeFile(home.File("stderr.txt"));
    std::istringstream log(ReadWholeFile(UserFolder(home) + "/run.log"));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines)
    {
        if (line.find("not found") != std::string::npos)
        {
            EXPECT_NE(line.find(home.Path()), std::string::npos) << line;
        }
    }
    EXPECT_GT(lines, 0) << "no log";
}

namespace {

// The log without the lines that differ from run to run by nature: the start
// time and the font textures' addresses.
std::string StableLogLines(const std::string& log)
{
    std::string kept;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(at, end - at);
        if (line.find("Start time : ") == std::string::npos && line.find("font texture crt: ") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

} // namespace

// The shader programs compiled at a start are kept in the user folder's
// shader cache; the next start makes them from there, compiles nothing and
// leaves the file as it was (nothing changed, nothing written).
TEST(ProgramRun, StartupKeepsItsCompiledShadersForTheNextStart)
{
    TempDir home;
    std::string folder = UserFolder(home);
    std::string logs[3];
    ino_t cache[3] = {};
    std::string bytes[3];
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        RunningGame game(home, home.File("stderr.txt"), "-openautomate", "startup", home.File("stdout.txt"));
        ASSERT_EQ(game.Wait(), 0) << ReadWholeFile(home.File("stderr.txt"));
        logs[run] = StableLogLines(ReadWholeFile(folder + "/run.log"));
        struct stat info;
        ASSERT_EQ(stat((folder + "/shaders.cache").c_str(), &info), 0);
        cache[run] = info.st_ino;
        bytes[run] = ReadWholeFile(folder + "/shaders.cache");
    }
    // The standard vertex declarations' programs and the grayscale one.
    size_t at = logs[0].find("Shader cache: ");
    ASSERT_NE(at, std::string::npos) << logs[0];
    EXPECT_GE(std::atoi(logs[0].c_str() + at + 14), 12) << logs[0].substr(at, 60);
    EXPECT_NE(logs[0].find(" shaders compiled, 0 from the cache"), std::string::npos) << logs[0];
    for (int run = 1; run < 3; ++run)
    {
        EXPECT_NE(logs[run].find("Shader cache: 0 shaders compiled, "), std::string::npos) << logs[run];
        EXPECT_EQ(cache[run], cache[0]) << run;
        EXPECT_EQ(bytes[run], bytes[0]) << run;
    }
    // The first run wrote the settings file the later ones read.
    EXPECT_EQ(logs[2], logs[1]);
}

// The program folder's path is read whole however deep it lies: the game
// checks its own file at every start.
TEST(ProgramRun, DeepProgramFolderReadsTheProgramFile)
{
    TempDir home;
    std::string folder = home.Path() + "/";
    while (folder.size() < 300)
        folder += "deep-program-folder-" + std::to_string(folder.size()) + "/";
    ASSERT_GE(folder.size(), 300u);
    std::filesystem::create_directories(folder);
    std::string program = folder + "MorvainOreth";
    CopyProgramTo(folder);
    std::string source = std::filesystem::path(kProgram).parent_path().string();
    for (const char* name : {"System", "Resources", "logo.bmp", "version.txt"})
        std::filesystem::create_symlink(std::filesystem::read_symlink(source + "/" + name), folder + name);

    std::string userFolder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"), nullptr, nullptr, "", program);
    ASSERT_TRUE(WaitForText(userFolder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGTERM);
    game.Wait();
    std::string log = ReadWholeFile(userFolder + "/run.log");
    EXPECT_EQ(log.find("str_cant_read_exe_file"), std::string::npos) << log;
}

// A FIFO where the settings file belongs is refused with a line, never
// waited on; the game starts with its defaults.
TEST(ProgramRun, FifoInPlaceOfTheSettingsFileIsRefused)
{
    TempDir home;
    std::string folder = UserFolder(home);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder + "/user.ini").c_str(), 0644), 0);
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGTERM);
    game.Wait();
    std::string log = ReadWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("user.ini' is a FIFO, not a file: not opened"), std::string::npos) << log;
}

TEST(ProgramRun, ForgedLineBreaksInAStartRequestStayInItsOneEscapedLine)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    const std::string forged = std::string("a.sav\r\n[EE] forged line\x1b[31m") + '\0' + "after the NUL";
    EXPECT_EQ(SendRawStartRequest(folder, 2, forged), 1);
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);
    std::string log = ReadWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("[  ] Start request: Hotseat \"a.sav\\r\\n[EE] forged line\\x1b[31m\\x00after the NUL\"\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[EE] forged"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// A file stands where the documents folder belongs (tests may run as root,
// so a folder without write permission would not stop them).
TEST(ProgramRun, AUserFolderThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    TempDir home;
    home.Write("Documents", "a file, not a folder");
    RunningGame game(home, home.File("stderr.txt"));
    EXPECT_EQ(game.Wait(), 1);
    std::string err = ReadWholeFile(home.File("stderr.txt"));
    EXPECT_NE(err.find("The user folder \"" + UserFolder(home) + "\" cannot be used: cannot create the folder \"" +
                       home.Path() + "/Documents\": Not a directory"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("already running"), std::string::npos) << err;
}

// A home of about 500 characters: every file of the run lands in the one
// user folder beside the start lock; the socket path is too long for a
// socket address, which the log says.
TEST(ProgramRun, ALongHomeKeepsEveryUserFileInTheUserFolder)
{
    TempDir base;
    std::string home = base.Path();
    while (home.size() < 500)
        home += "/" + std::string(60, 'h');
    ASSERT_EQ(system(("mkdir -p '" + home + "'").c_str()), 0);
    std::string folder = UserFolder(home);
    RunningGame game(home, base.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(base.File("stderr.txt"));
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);

    EXPECT_EQ(access((folder + "/ZP_KV_GlbStartMutex.lock").c_str(), F_OK), 0);
    EXPECT_EQ(ReadWholeFile(folder + "/user.ini").rfind("// Personal Options", 0), 0u);
    for (const char* sub : {"Mods", "Maps", "Save", "Debug"})
    {
        EXPECT_TRUE(IsFolder(folder + "/" + sub)) << sub;
    }
    std::string log = ReadWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("[WW] Start requests: the socket path \"" + folder + "/MorvainOreth.sock\" has "),
              std::string::npos)
        << log;
    // Nothing went to a folder of a cut name beside the right one.
    EXPECT_EQ(Entries(home), std::vector<std::string>{"Documents"});
    EXPECT_EQ(Entries(home + "/Documents"), std::vector<std::string>{"My Games"});
    EXPECT_EQ(Entries(home + "/Documents/My Games"), std::vector<std::string>{"Morvain Quorlith"});
}

TEST(ProgramRun, AFailedExitSaveOfTheSettingsIsLogged)
{
    TempDir home;
    std::string folder = UserFolder(home);
    // A folder where the settings file belongs: the save cannot replace it.
    ASSERT_EQ(system(("mkdir -p '" + folder + "/user.ini'").c_str()), 0);
    RunningGame game(home, home.File("stderr.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGINT);
    EXPECT_EQ(game.Wait(), 0);
    std::string log = ReadWholeFile(folder + "/run.log");
    size_t line = log.find("[WW] Settings not saved: ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find("user.ini", line), std::string::npos) << log;
}

// A size the settings of an earlier run give (the automatic configuration
// done) that no window can have falls back to the desktop's with a line; the
// run goes on and saves the size it used.
TEST(ProgramRun, AScreenSizeOutOfRangeFallsBackWithALine)
{
    const char* const sizes[][2] = {{"-1", "720"}, {"0", "0"}, {"1280", "100000"}};
    for (const auto& size : sizes)
    {
        TempDir home;
        std::string folder = UserFolder(home);
        home.Write("Documents/My Games/Morvain Quorlith/user.ini",
                   std::string("int gAutoConfig = 0;\nint gScreenSizeX = ") + size[0] + ";\nint gScreenSizeY = " +
                       size[1] + ";\n");
        RunningGame game(home, home.File("stderr.txt"));
        ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("stderr.txt"));
        kill(game.Pid(), SIGTERM);
        EXPECT_EQ(game.Wait(), 0) << size[0] << " x " << size[1];
        std::string log = ReadWholeFile(folder + "/run.log");
        EXPECT_NE(log.find(std::string("[WW] Screen size ") + size[0] + " x " + size[1] +
                           " (gScreenSizeX, gScreenSizeY) is outside 1 to 16384: "),
                  std::string::npos)
            << log;
        std::string settings = ReadWholeFile(folder + "/user.ini");
        EXPECT_EQ(settings.find(std::string("int gScreenSizeX = ") + size[0] + ";"), std::string::npos) << settings;
    }
}

// A SIGTERM that comes before the game has done anything (here: sent while
// the starting process still blocks it) ends the run in order once the
// window exists, with 0, as one later does.
TEST(ProgramRun, SigtermAtTheVeryStartEndsTheRunInOrder)
{
    TempDir home;
    std::string folder = UserFolder(home);
    // Blocked here before the fork, so that the new process has it blocked
    // from its first moment; this process takes it back at once.
    sigset_t before;
    sigset_t close;
    sigemptyset(&close);
    sigaddset(&close, SIGTERM);
    sigprocmask(SIG_BLOCK, &close, &before);
    RunningGame game(home, home.File("stderr.txt"));
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_GT(game.Pid(), 0);
    kill(game.Pid(), SIGTERM);
    EXPECT_EQ(game.WaitUpTo(60), 0) << ReadWholeFile(home.File("stderr.txt"));
    EXPECT_EQ(ReadWholeFile(folder + "/user.ini").rfind("// Personal Options", 0), 0u);
}

// The file a process has mapped at an address, "" for none.
std::string MappingOf(pid_t pid, uint64_t address)
{
    std::istringstream maps(ReadWholeFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);)
    {
        const uint64_t from = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        const uint64_t to = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
        const size_t slash = line.find('/');
        if (address >= from && address < to)
            return slash == std::string::npos ? std::string() : line.substr(slash);
    }
    return "";
}

// Whether the stopped process has SIGTERM caught ("SigCgt" of its status).
bool CatchesSigterm(pid_t pid)
{
    std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// The program counter of the stopped process's main thread (the last field
// of /proc/PID/syscall), 0 when it cannot be read.
uint64_t ProgramCounter(pid_t pid)
{
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/syscall");
    size_t last = text.find_last_of(' ');
    if (last == std::string::npos || text.compare(last + 1, 2, "0x") != 0)
        return 0;
    return std::stoull(text.substr(last + 1), nullptr, 16);
}

// A close request that comes while the dynamic loader maps and binds the
// game's libraries, before any of the game's own code has run, ends the run
// in order: the program the player starts holds the close signals for the
// game. The game is stopped as soon as its program file is the game's (the
// loader takes several milliseconds there) and the signal goes then. The
// start-up sees the request and does not begin the mission it was given.
TEST(ProgramRun, SigtermWhileTheGamesLibrariesLoadEndsTheRunInOrder)
{
    const std::filesystem::path game = std::filesystem::canonical(kGame);
    bool sent = false;
    for (int attempt = 0; attempt < 20 && !sent; ++attempt)
    {
        TempDir home;
        RunningGame run(home, home.File("stderr.txt"), "-s", "resources\\maps\\mission_vale.scene");
        ASSERT_GT(run.Pid(), 0);
        const std::string exe = "/proc/" + std::to_string(run.Pid()) + "/exe";
        // The bound only ends the wait for a process that never becomes the
        // game (a broken build).
        bool stopped = false;
        for (int step = 0; step < 1000000 && !stopped; ++step)
        {
            std::error_code error;
            if (std::filesystem::read_symlink(exe, error) != game)
                continue;
            kill(run.Pid(), SIGSTOP);
            int status = 0;
            ASSERT_EQ(waitpid(run.Pid(), &status, WUNTRACED), run.Pid());
            ASSERT_TRUE(WIFSTOPPED(status));
            stopped = true;
        }
        ASSERT_TRUE(stopped) << ReadWholeFile(home.File("stderr.txt"));
        // A machine that let the game reach its own handlers meanwhile gives
        // this attempt nothing to show.
        sent = !CatchesSigterm(run.Pid());
        if (sent)
            kill(run.Pid(), SIGTERM);
        kill(run.Pid(), SIGCONT);
        if (sent)
        {
            EXPECT_EQ(run.WaitUpTo(60), 0) << ReadWholeFile(home.File("stderr.txt"));
            EXPECT_EQ(ReadWholeFile(UserFolder(home) + "/user.ini").rfind("// Personal Options", 0), 0u);
            const std::string log = ReadWholeFile(UserFolder(home) + "/run.log");
            EXPECT_NE(log.find("Language: "), std::string::npos) << log;
            EXPECT_EQ(log.find("Start scene"), std::string::npos) << log;
        }
    }
    EXPECT_TRUE(sent) << "no start was caught while its libraries loaded";
}

// A second start waiting for the first to end stops waiting when it is told
// to end, and ends with 0 without the message; the first runs on.
TEST(ProgramRun, SigtermEndsASecondStartWhileItWaitsForTheFirst)
{
    TempDir home;
    std::string folder = UserFolder(home);
    RunningGame first(home, home.File("first.txt"));
    ASSERT_TRUE(WaitForText(folder + "/run.log", "Language: ")) << ReadWholeFile(home.File("first.txt"));
    RunningGame second(home, home.File("second.txt"));
    ASSERT_GT(second.Pid(), 0);
    // Its handlers are in place before it waits (five seconds) for the lock.
    bool catching = false;
    for (int i = 0; i < 2400 && !catching; ++i)
    {
        catching = CatchesSigterm(second.Pid());
        if (!catching)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(catching);
    kill(second.Pid(), SIGTERM);
    EXPECT_EQ(second.WaitUpTo(30), 0) << ReadWholeFile(home.File("second.txt"));
    EXPECT_EQ(ReadWholeFile(home.File("second.txt")).find("already running"), std::string::npos);
    EXPECT_EQ(SendRawStartRequest(folder, 3, "nothing"), 0) << "the first still answers";
    kill(first.Pid(), SIGINT);
    EXPECT_EQ(first.Wait(), 0);
}

// A mission whose quest wakes itself without end (it listens for its own
// counter, which it counts by 0, and repeats for ever): the frames go on, the
// quest running its share of each, the log names it once, and SIGTERM ends
// the run in order with 0.
TEST(ProgramRun, SigtermEndsARunWhoseQuestWakesItself)
{
    TempDir home;
    std::string folder = UserFolder(home);
    std::string listing = ReadWholeFile(SourceDir() + "/data/Sources/hexmaps/Maps/mission_vale.scene.txt");
    const size_t first = listing.find("line quest ");
    ASSERT_NE(first, std::string::npos);
    listing.insert(first, "line quest \"Wake Up\",\"GetResource\",\"empire\",\"gold\",100,0;\n"
                          "line quest_links 1 \n"
                          "line \"kick\",@\"IncCounter(\\\"x\\\", 0);\\n\\000\";quest_alink 0;\n"
                          "line quest \"Self Waker\",\"Counter\",\"x\",\"\",0,0;\n"
                          "line quest_cycle 2147483647,\"\";\n"
                          "line quest_links 1 \n"
                          "line \"again\",@\"IncCounter(\\\"x\\\", 0);\\n\\000\";quest_alink 0;\n");
    home.Write("wake.scene.txt", listing);
    const std::string scene = folder + "/Maps/wake.scene";
    std::filesystem::create_directories(folder + "/Maps");
    // Built as the sample maps are, from the source tree.
    ToolResult built =
        RunZptool("hex", "build " + ShellQuote(scene) + " " + ShellQuote(home.File("wake.scene.txt")), SourceDir());
    ASSERT_EQ(built.code, 0) << built.err;
    RunningGame game(home, home.File("stderr.txt"), "-s", scene.c_str());
    ASSERT_GT(game.Pid(), 0);
    const std::string bound = "[WW] quest 'Self Waker' ran ";
    ASSERT_TRUE(WaitForText(folder + "/run.log", bound))
        << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log").substr(0, 20000);
    // Frames later the quest still runs: serial 400 is far past the first
    // frame's share (the map's own events and 32 of the quest's).
    ASSERT_TRUE(WaitForText(folder + "/run.log", "event [0400] "));
    kill(game.Pid(), SIGTERM);
    EXPECT_EQ(game.WaitUpTo(30), 0);
    const std::string log = ReadWholeFile(folder + "/run.log");
    size_t told = 0;
    for (size_t at = log.find(bound); at != std::string::npos; at = log.find(bound, at + 1))
        ++told;
    EXPECT_EQ(told, 1u);
}

// A close request that comes while the libraries and the program run their
// static initialisers (after the dynamic loader, before WinMain installs the
// handlers) ends the run in order as a later one does. The game is stopped
// every half millisecond of its start until it runs a library's code other
// than the loader's and the C library's (which the loader itself calls), or
// the program's own after that, without a handler yet; the signal goes then.
TEST(ProgramRun, ACloseSignalWhileTheProgramInitialisesEndsTheRunInOrder)
{
    const std::filesystem::path program = std::filesystem::canonical(kGame);
    for (int signal : {SIGTERM, SIGINT})
    {
        bool sent = false;
        for (int attempt = 0; attempt < 20 && !sent; ++attempt)
        {
            TempDir home;
            RunningGame game(home, home.File("stderr.txt"));
            ASSERT_GT(game.Pid(), 0);
            const std::string exe = "/proc/" + std::to_string(game.Pid()) + "/exe";
            bool initialising = false;
            for (int step = 0; step < 20000 && !sent; ++step)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                std::error_code error;
                if (std::filesystem::read_symlink(exe, error) != program)
                    continue;   // not the game yet: the new process before its execs
                kill(game.Pid(), SIGSTOP);
                int status = 0;
                ASSERT_EQ(waitpid(game.Pid(), &status, WUNTRACED), game.Pid());
                ASSERT_TRUE(WIFSTOPPED(status));
                if (CatchesSigterm(game.Pid()))
                {
                    // Too late for this run: the handlers are in place.
                    kill(game.Pid(), SIGCONT);
                    break;
                }
                const std::string where = MappingOf(game.Pid(), ProgramCounter(game.Pid()));
                const std::string name = std::filesystem::path(where).filename().string();
                const bool library = name.find(".so") != std::string::npos && name.rfind("ld-linux", 0) != 0 &&
                                     name.rfind("libc.so", 0) != 0 && name.rfind("libm.so", 0) != 0;
                initialising = initialising || library;
                if (initialising && (library || where == program.string()))
                {
                    kill(game.Pid(), signal);
                    sent = true;
                }
                kill(game.Pid(), SIGCONT);
            }
            if (sent)
            {
                EXPECT_EQ(game.WaitUpTo(60), 0) << "signal " << signal << ": " << ReadWholeFile(home.File("stderr.txt"));
            }
        }
        EXPECT_TRUE(sent) << "signal " << signal << ": no start was caught in its static initialisers";
    }
}

void LimitFileSizes()
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1500;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Under a file-size limit every write past it fails as on a full disk: the
// game neither dies of the limit's signal nor leaves a half-written
// settings file, and the one a killed run left is cleared at the start.
TEST(ProgramRun, AFileSizeLimitFailsWritesAndLeavesNoHalfWrittenSettings)
{
    TempDir home;
    std::string folder = UserFolder(home);
    home.Write("Documents/My Games/Morvain Quorlith/user.ini.tmp", "int QuickE");
    RunningGame game(home, home.File("stderr.txt"), nullptr, nullptr, "", kProgram, LimitFileSizes);
    for (int i = 0; i < 600 && access((folder + "/MorvainOreth.sock").c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(access((folder + "/MorvainOreth.sock").c_str(), F_OK), 0) << ReadWholeFile(home.File("stderr.txt"));
    kill(game.Pid(), SIGTERM);
    EXPECT_EQ(game.WaitUpTo(60), 0) << ReadWholeFile(home.File("stderr.txt"));
    EXPECT_LE(std::filesystem::file_size(folder + "/run.log"), 1500u);
    for (const std::string& name : Entries(folder))
    {
        EXPECT_EQ(name.find("user.ini.tmp"), std::string::npos) << name;
    }
}

} // namespace

// A hostile standard pixel program in a copy of the program folder: 10,000
// nested parentheses, or a macro doubled 40 times, is refused with its line
// while the game starts, and SIGTERM still ends the run in order.
TEST(ProgramRun, AHostileStandardShaderIsRefusedAndSigtermEndsTheRun)
{
    std::string parens = "float4 ps_main() : COLOR\n{\n    return float4(" + std::string(10000, '(') + "1" +
                         std::string(10000, ')') + ", 0, 0, 1);\n}\n";
    std::string macros = "#define A0 x\n";
    for (int i = 1; i <= 40; ++i)
        macros += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    macros += "float4 ps_main() : COLOR { float x = 1; return A40; }\n";
    const std::pair<std::string, std::string> cases[] = {
        {parens, "system\\shaders\\grayscale.fx () : memory(3): error: brackets nested deeper than 128 levels"},
        {macros, "system\\shaders\\grayscale.fx () : memory(42): error: macro expansion exceeds 65536 tokens"},
    };
    for (const auto& [shader, line] : cases)
    {
        TempDir home;
        std::string folder = home.Path() + "/program/";
        std::filesystem::create_directories(folder);
        CopyProgramTo(folder);
        std::string source = std::filesystem::path(kProgram).parent_path().string();
        std::filesystem::copy(std::filesystem::read_symlink(source + "/System"), folder + "System",
                              std::filesystem::copy_options::recursive);
        for (const char* name : {"Resources", "logo.bmp", "version.txt"})
            std::filesystem::create_symlink(std::filesystem::read_symlink(source + "/" + name), folder + name);
        home.Write("program/System/shaders/grayscale.fx", shader);

        std::string userFolder = UserFolder(home);
        RunningGame game(home, home.File("stderr.txt"), nullptr, nullptr, "", folder + "MorvainOreth");
        ASSERT_TRUE(WaitForText(userFolder + "/run.log", "grayscale.fx")) << ReadWholeFile(home.File("stderr.txt"));
        kill(game.Pid(), SIGTERM);
        EXPECT_EQ(game.Wait(), 0);
        std::string log = ReadWholeFile(userFolder + "/run.log");
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

namespace {
void NoLobbyServer()
{
    unsetenv("ZP_LOBBY_SERVER");
}
// A port nothing listens on: the login fails at once.
void UnreachableLobbyServer()
{
    setenv("ZP_LOBBY_SERVER", "127.0.0.1:1", 1);
}
} // namespace

// Without a lobby server, or with one that cannot be reached, the game starts
// alone and plays locally.
TEST(ProgramRun, StartsWithoutALobbyServerAndPlaysLocally)
{
    struct Case
    {
        void (*inChild)();
        const char* warning;
    };
    const Case cases[] = {{&NoLobbyServer, nullptr}, {&UnreachableLobbyServer, "Steam : lobby server 127.0.0.1:1: "}};
    for (const Case& c : cases)
    {
        TempDir home;
        std::string folder = UserFolder(home);
        RunningGame game(home, home.File("stderr.txt"), "-s", "resources\\maps\\mission_vale.scene", "", kProgram,
                         c.inChild);
        ASSERT_GT(game.Pid(), 0);
        ASSERT_TRUE(WaitForText(folder + "/run.log", "screen WorldMapInterface opened"))
            << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log");
        kill(game.Pid(), SIGINT);
        EXPECT_EQ(game.Wait(), 0);
        std::string log = ReadWholeFile(folder + "/run.log");
        EXPECT_NE(log.find("[  ] Steam : no logged"), std::string::npos) << log;
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("Steam : lobby server"), std::string::npos) << log;
    }
}

namespace {
char s_lobbyServer[64] = {};
void UseTestLobbyServer()
{
    setenv("ZP_LOBBY_SERVER", s_lobbyServer, 1);
}
} // namespace

// With a lobby server the game logs on as its own account (made on first use
// and kept in the registry values) and logs off in order when it ends.
TEST(ProgramRun, LogsOnToALobbyServerAndOffAtTheEnd)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    LobbyServerFolder server("zp-lobby-game");
    ASSERT_FALSE(server.Path().empty());
    const std::string& serverDir = server.Path();
    LobbyServerInfo info;
    std::string error;
    ASSERT_TRUE(StartLobbyServer(serverDir, 120, 20000, info, error)) << error;
    std::snprintf(s_lobbyServer, sizeof s_lobbyServer, "127.0.0.1:%u", unsigned(info.port));
    {
        TempDir home;
        std::string folder = UserFolder(home);
        RunningGame game(home, home.File("stderr.txt"), nullptr, nullptr, "", kProgram, &UseTestLobbyServer);
        ASSERT_GT(game.Pid(), 0);
        EXPECT_TRUE(WaitForText(folder + "/run.log", "Steam : logged as "))
            << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log");
        kill(game.Pid(), SIGINT);
        EXPECT_EQ(game.Wait(), 0);
        std::string log = ReadWholeFile(folder + "/run.log");
        EXPECT_EQ(log.find("Steam : no logged"), std::string::npos) << log;
    }
}

namespace {
void WithoutLobbyServer()
{
    unsetenv("ZP_LOBBY_SERVER");
}
} // namespace

// Without a reachable lobby server (none named, or one nothing listens on)
// the multiplayer start mode (-mc) answers with an error box and the game
// still ends in order.
TEST(ProgramRun, MultiplayerStartWithoutALobbyServerShowsAnErrorBox)
{
    for (void (*inChild)() : {&WithoutLobbyServer, &UnreachableLobbyServer})
    {
        TempDir home;
        std::string folder = UserFolder(home);
        RunningGame game(home, home.File("stderr.txt"), "-mc", "mp_sample", "", kProgram, inChild);
        ASSERT_GT(game.Pid(), 0);
        ASSERT_TRUE(WaitForText(folder + "/run.log", "Network error box: net_"))
            << ReadWholeFile(home.File("stderr.txt")) << ReadWholeFile(folder + "/run.log");
        kill(game.Pid(), SIGINT);
        EXPECT_EQ(game.Wait(), 0);
        std::string log = ReadWholeFile(folder + "/run.log");
        EXPECT_NE(log.find("Lobby chooser: create mp_sample"), std::string::npos) << log;
        EXPECT_NE(log.find("game mode 0 -> 17"), std::string::npos) << log;
    }
}
