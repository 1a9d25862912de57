#pragma once
// zptool mesh info | load: mesh files loaded through the mesh manager on the
// graphics service's null device, and the file names the tool hands it.

#include "zptool.h"

#include <string>

// The path made absolute against the working folder.
std::string ToolAbsolutePath(const std::string& path);
// The engine's name of a local file inside the program folder (relative,
// with backslashes); the absolute path for a file outside it.
std::string ToolEngineName(const std::string& absolute, const std::string& program);

int RunMeshInfo(const ZpToolArgs& args);
int RunMeshLoad(const ZpToolArgs& args);
