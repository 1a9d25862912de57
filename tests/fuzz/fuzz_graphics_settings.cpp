// Reads any input as the player's settings file (user.ini) after the game's
// own settings declared the graphics variables, then checks the screen size
// as the start-up does: whatever the file says, the screen size the game goes
// on with is one a window can have.
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz_registry.h"
#include "graphics/zp_autoconfig.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_graphics_settings {

namespace {

const char kGameSettings[] = "int gScreenSizeX = 1280;\nint gScreenSizeY = 720;\nint gFullScreen = 0;\n"
                             "int gAutoConfig = 0;\nint gCenterWindow = 1;\nfloat fGamma = 0.5;\n";

class SettingsFolder
{
public:
    SettingsFolder()
    {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        m_folder = m_temp.Path();
        Write("game.ini", kGameSettings, sizeof kGameSettings - 1);
        // The kernel makes its user folder (and its log) below HOME: here, not in the real one.
        setenv("HOME", m_folder.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    std::string Write(const char* name, const void* data, size_t size)
    {
        std::string path = m_folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || (size && std::fwrite(data, 1, size, file) != size))
            std::abort();
        std::fclose(file);
        return path;
    }
    std::string File(const char* name) const { return m_folder + "/" + name; }

private:
    FuzzTempDir m_temp{"zp_fuzz_settings"};
    std::string m_folder;
};

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static SettingsFolder folder;
    std::string user = folder.Write("user.ini", data, size);
    ZP_COMPILER compiler;
    ZP_CPU kernel(&compiler);
    g_kernel = &kernel;
    compiler.RegisterBuiltinKinds();
    compiler.LoadSettingsFile(folder.File("game.ini").c_str(), SETTINGS_LOAD_USER_SETTABLE | SETTINGS_LOAD_SAVE);
    compiler.LoadSettingsFile(user.c_str(), SETTINGS_LOAD_SAVE | SETTINGS_LOAD_STRICT);
    ZP_GRAPHICS::AutoConfigure();
    CheckScreenSizeSettings();
    int32_t width = 0;
    int32_t height = 0;
    bool sized = kernel.QueryIntVar("gScreenSizeX", width) && kernel.QueryIntVar("gScreenSizeY", height);
    g_kernel = nullptr;
    if (sized && (width < 1 || height < 1 || width > kLargestScreenSide || height > kLargestScreenSide))
        std::abort();
    return 0;
}

} // namespace fuzz_graphics_settings

ZP_FUZZ_TARGET(fuzz_graphics_settings)
