#pragma once
// The graphics service under test: a kernel over its own settings with the
// settings the service reads, the "fake" Direct3D back end, one record of log
// lines and kernel events in the order they happened, and a service whose
// window focus and texture loads the test decides.

#include "files/zp_io_service.h"
#include "graphics/fake_device.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace graphics_test {

// Log lines (without their line ends) and "event NAME" entries, in order.
class EventLog
{
public:
    EventLog();
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    const std::vector<std::string>& Entries() const { return m_entries; }
    bool Contains(const std::string& piece) const;
    // Entries that contain one of the pieces, in order, each cut to the piece.
    std::vector<std::string> Matching(const std::vector<std::string>& pieces) const;
    void Clear() { m_entries.clear(); }

private:
    static void Sink(const char* line, size_t length, void* user);
    static void Hook(const char* eventName, MESSAGE& message);
    std::vector<std::string> m_entries;
};

// Loads answer a texture unless the name is listed as missing.
class TestGraphics : public ZP_GRAPHICS
{
public:
    bool focus = true;
    std::vector<std::string> loads;
    std::vector<std::string> missing;
    // Loaded textures are 32 x 32 procedural textures of the texture
    // manager, named as asked; on a device that makes no textures the load
    // fails.
    GENERAL_TEXTURE* LoadTexture(const char* name, const char* folder, bool noMipMaps, bool shareCheck) override;

protected:
    bool HasWindowFocus() override { return focus; }
};

// Errors a service started without the game around it logs: no sound
// service is registered in the test programs, and without a file service the
// fallback font of the empty font list finds no file.
bool ExpectedStartUpError(const std::string& line);

// Copies the sample data's technique files into folder/System/Technique, for
// a fixture whose file service reads another program folder.
void CopyTechniqueFiles(const std::string& folder);

class GraphicsTest : public ::testing::Test
{
protected:
    GraphicsTest();
    ~GraphicsTest() override;

    void SetInt(const char* name, int32_t value);
    void SetFloat(const char* name, float value);
    // Makes the service with the fake back end; false when Init fails.
    bool StartService();
    // Init of graphics as the game runs it: in the program folder (the sample
    // data), where the technique files are listed.
    bool InitGraphics();

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_ATTRIBUTES attributes;
    // The user folder of this test alone: what one test leaves there (the
    // compiled-shader cache) never reaches the next test of the process.
    TempDir userFolder;
    // The file service over the sample data: shader sources, materials.
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    FakeDirect3D* d3d = nullptr;
    FakeDevice* device = nullptr;
    TestGraphics* graphics = nullptr;
};

} // namespace graphics_test
