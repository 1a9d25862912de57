#pragma once
// Program folders for the pack file system tests: loose files, a
// "system\packfile.ini" and indexed archives made by the archive writer.

#include "files/zp_pack_writer.h"
#include "kernel/zp_log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>; // name, content

// Writes an indexed archive of the files at a path below the folder.
inline std::string WriteIndexedArchive(const TempDir& dir, const std::string& relative, const ArchiveFiles& files)
{
    CDynamicArray<PackInput> inputs;
    inputs.SetSize(uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        PackInput& input = inputs[uint32_t(i)];
        input.name = files[i].first.c_str();
        input.bytes = files[i].second.data();
        input.size = uint32_t(files[i].second.size());
    }
    PackMemoryOutput out;
    CString reason;
    EXPECT_TRUE(WritePackArchive(PackFormat::Indexed, inputs, out, &reason)) << reason.GetText();
    return dir.Write(relative, std::string(reinterpret_cast<const char*>(out.bytes.GetData()), out.bytes.GetCount()));
}

