#pragma once
// zptool mesh info | load | collide: mesh files loaded through the mesh manager on the
// graphics service's null device, and the file names the tool hands it.

#include "zptool.h"

#include <cstdint>
#include <string>

// The path made absolute against the working folder.
std::string ToolAbsolutePath(const std::string& path);
// The engine's name of a local file inside the program folder (relative,
// with backslashes); the absolute path for a file outside it.
std::string ToolEngineName(const std::string& absolute, const std::string& program);

class ZP_MESH_MANAGER;
struct MeshEntry;
// The id LoadMeshFile answers for a file outside the program folder, read
// into the caller's own entry instead.
constexpr int32_t kOutsideEntry = -2;
// Loads an engine name through the manager, or reads a file outside the
// program folder (an absolute path) into outside; -1 on failure.
int32_t ToolLoadMeshFile(ZP_MESH_MANAGER& meshes, const std::string& name, MeshEntry& outside);

int RunMeshInfo(const ZpToolArgs& args);
int RunMeshLoad(const ZpToolArgs& args);
// zptool mesh collide (zptool_mesh_collide.cpp).
int RunMeshCollide(const ZpToolArgs& args);
