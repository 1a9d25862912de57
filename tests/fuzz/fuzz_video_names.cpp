// Reads any input as a video name and resolves it as the player does (the
// name expanded, the default language, the kernel's language choice) over a
// program folder with a few videos: whatever the name, a file it resolves to
// lies inside the program folder or the user folder.
#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz/fuzz_threads.h"
#include "fuzz_registry.h"
#include "graphics/zp_video_player.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "script/zp_compiler.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz_video_names {

namespace {

class VideoFolder
{
public:
    VideoFolder()
    {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        m_folder = m_temp.Path();
        // The kernel makes its user folder (and its log) below HOME: here, not in the real one.
        setenv("HOME", m_folder.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        for (const char* sub : {"/Video", "/Video/English", "/Video/German"})
            mkdir((m_folder + sub).c_str(), 0755);
        for (const char* file : {"/Video/intro.wmv", "/Video/English/outro.bik", "/Video/German/logo.wmv"})
            Touch(m_folder + file);
        m_kernel = new ZP_CPU(&m_compiler);
        g_kernel = m_kernel;
        m_kernel->CreateScriptVariable("sLanguage", "string", 1, 0);
        m_kernel->CreateScriptVariable("sDefaultLanguage", "string", 1, 0);
        m_kernel->SetStringVar("sLanguage", "German");
        m_kernel->SetStringVar("sDefaultLanguage", "English");
        m_files = new ZP_IO_SERVICE(m_folder.c_str());
        WaitForIdleThreads();
        g_ioService = m_files;
        m_inside[0] = RealPath(m_folder);
        m_inside[1] = RealPath(m_kernel->GetUserFolder());
    }
    ~VideoFolder()
    {
        g_ioService = nullptr;
        delete m_files;
        g_kernel = nullptr;
        delete m_kernel;
    }

    // Relative names are read from the program folder, as in the game; the
    // working folder comes back after (the fuzzer reads its files by it).
    int32_t Resolve(const char* name, CString& path)
    {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here) || chdir(m_folder.c_str()) != 0)
            std::abort();
        int32_t kind = VideoPlayer::ResolveName(name, path);
        // A relative result is read from the program folder too.
        if (kind != VIDEO_KIND_NONE)
        {
            std::string real = ResolvePath(path.GetText());
            if (real.empty() || real[0] != '/')
                real = m_folder + "/" + real;
            path = real.c_str();
        }
        if (chdir(here) != 0)
            std::abort();
        return kind;
    }

    // Whether a real file lies below one of the game's folders.
    bool Inside(const std::string& file) const
    {
        std::string real = RealPath(file);
        for (const std::string& folder : m_inside)
            if (!folder.empty() && real.compare(0, folder.size() + 1, folder + "/") == 0)
                return true;
        return false;
    }

private:
    static void Touch(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            std::abort();
        std::fclose(file);
    }
    static std::string RealPath(const std::string& path)
    {
        char real[PATH_MAX];
        return realpath(path.c_str(), real) ? std::string(real) : std::string();
    }

    FuzzTempDir m_temp{"zp_fuzz_videos"};
    ZP_COMPILER m_compiler;
    ZP_CPU* m_kernel = nullptr;
    ZP_IO_SERVICE* m_files = nullptr;
    std::string m_folder;
    std::string m_inside[2];
};

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static VideoFolder folder;
    if (size > 1024)
        return 0;
    std::string name(reinterpret_cast<const char*>(data), size);
    name.resize(std::strlen(name.c_str()));
    CString path;
    int32_t kind = folder.Resolve(name.c_str(), path);
    if (kind != VIDEO_KIND_NONE && !folder.Inside(path.GetText()))
        std::abort();
    return 0;
}

} // namespace fuzz_video_names

ZP_FUZZ_TARGET(fuzz_video_names)
