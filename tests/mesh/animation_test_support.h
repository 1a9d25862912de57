#pragma once
// An animation library over a file service of a temporary folder, with its
// own object table and the log captured: the fixture of the animation and
// state-definition tests.

#include "mesh/zp_animation.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>

class AnimationFolderTest : public ::testing::Test
{
protected:
    AnimationFolderTest()
    {
        files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
    }
    ~AnimationFolderTest() override
    {
        library.reset();
        useFiles.reset();
        files.reset();
    }

    LogCapture log;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    TempDir dir;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    std::unique_ptr<AnimationLibrary> library = std::make_unique<AnimationLibrary>();
};
