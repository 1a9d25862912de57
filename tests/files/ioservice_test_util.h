#pragma once
// A program folder with loose files, indexed archives and packs, a file
// service over it, and a game-data index stand-in that serves names from
// packs opened through the service.

#include "files/zp_io_service.h"
#include "files/zp_pack_writer.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using IoFiles = std::vector<std::pair<std::string, std::string>>; // name, content

inline std::string PackBytes(PackFormat format, const IoFiles& files)
{
    CDynamicArray<PackInput> inputs;
    inputs.SetSize(uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        inputs[uint32_t(i)].name = files[i].first.c_str();
        inputs[uint32_t(i)].bytes = files[i].second.data();
        inputs[uint32_t(i)].size = uint32_t(files[i].second.size());
    }
    PackMemoryOutput out;
    EXPECT_TRUE(WritePackArchive(format, inputs, out, nullptr));
    return std::string(reinterpret_cast<const char*>(out.bytes.GetData()), out.bytes.GetCount());
}

// The game-data index of the test: names (any case) to a pack id and entry.
struct TestIndex
{
    static std::map<std::string, std::pair<int32_t, int32_t>>& Entries()
    {
        static std::map<std::string, std::pair<int32_t, int32_t>> s_entries;
        return s_entries;
    }
    static std::string Key(const char* name)
    {
        std::string key(name);
        for (char& c : key)
            c = c == '/' ? '\\' : char(tolower(static_cast<unsigned char>(c)));
        return key;
    }
    static void Lookup(const char* name, ZPLookupResult& out)
    {
        out = ZPLookupResult();
        out.name = name;
        auto it = Entries().find(Key(name));
        if (it == Entries().end())
            return;
        out.packId = it->second.first;
        out.entryIndex = it->second.second;
    }
};

class IoServiceTest : public ::testing::Test
{
protected:
    IoServiceTest()
    {
        TestIndex::Entries().clear();
        SetFileLookup(&TestIndex::Lookup);
    }
    ~IoServiceTest() override
    {
        service.reset();
        SetFileLookup(nullptr);
        TestIndex::Entries().clear();
    }

    std::string Game() const { return dir.Path() + "/" + game; }
    void Loose(const std::string& relative, const std::string& content) { dir.Write(game + "/" + relative, content); }
    void Ini(const std::string& text) { Loose("System/packfile.ini", text); }
    void Archive(const std::string& relative, const IoFiles& files)
    {
        Loose(relative, PackBytes(PackFormat::Indexed, files));
    }
    // Opens a directory-first pack through the service and lists its entries
    // in the index.
    int32_t IndexPack(const std::string& relative, const IoFiles& files)
    {
        Loose(relative, PackBytes(PackFormat::Directory, files));
        int32_t id = service->OpenPack((Game() + "/" + relative).c_str());
        EXPECT_NE(id, -1);
        for (size_t i = 0; i < files.size(); ++i)
            TestIndex::Entries()[TestIndex::Key(files[i].first.c_str())] = {id, int32_t(i)};
        return id;
    }
    ZP_IO_SERVICE& Start()
    {
        service = std::make_unique<ZP_IO_SERVICE>(Game().c_str());
        return *service;
    }

    // The whole contents through the Win32-style calls, or "<none>".
    std::string ReadAll(const char* name)
    {
        HANDLE file = service->CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<none>";
        DWORD size = service->GetFileSize(file, nullptr);
        std::string bytes(size, '\0');
        DWORD got = 0;
        bool ok = size == 0 || service->ReadFile(file, bytes.data(), size, &got, nullptr);
        service->CloseHandle(file);
        return ok && got == size ? bytes : "<short>";
    }

    TempDir dir;
    // The program folder below dir; a table test takes a fresh one per case.
    std::string game = "game";
    std::unique_ptr<ZP_IO_SERVICE> service;
};

// A kernel over its own settings table, the process kernel while it lives.
struct TestKernel
{
    TestKernel() { kernel.CreateScriptVariable("sDefaultLanguage", "string", 1, 0); }
    void SetString(const char* name, const char* value)
    {
        kernel.CreateScriptVariable(name, "string", 1, 0);
        EXPECT_TRUE(kernel.SetStringVar(name, value));
    }
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> use{g_kernel, &kernel};
};
