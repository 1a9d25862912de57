// The file service over the game-data index of ZP_MODIFICATIONS: mods, loose
// files, patches and base packs in that order, then the pack file system.

#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "mods_test_util.h"

#include <memory>

namespace {

// The test runs the file service with a real ZP_MODIFICATIONS as its index and checks which layer
// serves each name. The service asks through a plain function, which reaches the fixture's object
// by this pointer, so it must be set before a lookup happens and cleared when the fixture goes.
// Each read gives the source word and the content together, so a wrong layer shows even where the
// source word is the same.
ZP_MODIFICATIONS* s_mods = nullptr;

void LookupInTestMods(const char* name, ZPLookupResult& out)
{
    // Reset first, so that nothing from an earlier lookup remains in the caller's result when the
    // name is not found.
    out = ZPLookupResult();
    ModDigests digests;
    bool check = false;
    s_mods->LookupFile(name, out.name, out.packId, out.entryIndex, &digests, &check);
    out.checkDigests = check;
    memcpy(out.digests, digests.bytes, ZP_DIGESTS_SIZE);
}

class IoServiceMods : public ::testing::Test
{
protected:
    IoServiceMods() { SetFileLookup(&LookupInTestMods); }
    ~IoServiceMods() override
    {
        // This body runs before the members are destroyed, so the service can no longer look names
        // up in mods while the two are torn down.
        SetFileLookup(nullptr);
        s_mods = nullptr;
    }

    std::string ReadAll(const char* name)
    {
        HANDLE file = service->CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<none>";
        DWORD size = service->GetFileSize(file, nullptr);
        std::string bytes(size, '\0');
        DWORD got = 0;
        service->ReadFile(file, bytes.data(), size, &got, nullptr);
        CString path;
        // Asked while the handle is still open, since the source belongs to the handle.
        std::string source = service->DescribeSource(file, path);
        service->CloseHandle(file);
        return source + " " + bytes.substr(0, got);
    }

    // Members are destroyed in reverse order: mods goes first, then the service whose file access
    // it was given, and the folder under both goes last.
    ProgramFolder program;
    std::unique_ptr<ZP_IO_SERVICE> service;
    ZP_MODIFICATIONS mods;
};

TEST_F(IoServiceMods, ModThenLooseThenPatchThenPack)
{
    // Each contested name exists in two layers with different contents: loose.txt is loose and in
    // the base pack, modwins.txt in the mod and loose, patched.txt in the patch and the base pack.
    // Only base.txt has a single source.
    program.Write("Resources/Loose.txt", "loose");
    program.Write("Resources/ModWins.txt", "loose");
    program.Write("Resources/Unindexed/Outside.txt", "outside");
    program.Write("resources0.zppack", PackBytes({{"resources\\loose.txt", "base"},
                                                  {"resources\\base.txt", "base"},
                                                  {"resources\\patched.txt", "base"}}));
    program.Write("resources01.zppatch", PackBytes({{"resources\\patched.txt", "01"}}));
    program.Write("user/Mods/M.zppack",
                  ModPack("M", "00000001-0000-0000-0000-000000000000", "Mod",
                          {{"resources\\modwins.txt", "mod"}}));
    program.Write("escape.txt", "escaped");
    service = std::make_unique<ZP_IO_SERVICE>(program.Dir().Path().c_str());
    mods.SetFileAccess(service->GetModFileAccess());
    s_mods = &mods;
    std::string user = program.Dir().Path() + "/user/";
    CString accepted;
    mods.Load(true, accepted, false, "mod:M", (user + "Mods\\").c_str(), (user + "Maps\\").c_str(), "Resources\\",
              "System\\");

    const struct
    {
        const char* name;
        const char* expected; // source and content
    } cases[] = {
        {"Resources\\ModWins.txt", "pack mod"},
        {"Resources\\LOOSE.txt", "loose loose"},
        {"resources\\\\patched.txt", "patch 01"},
        {"Resources/base.txt", "pack base"},
        {"Resources\\nowhere.txt", "<none>"},
        // Outside the game-data folders the disk serves; a game-data name
        // that climbs out of them serves nothing.
        {"escape.txt", "loose escaped"},
        {"Resources\\..\\..\\escape.txt", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAll(c.name), c.expected) << c.name;
    // This name has no loose file, so existence has to be answered from the index too.
    EXPECT_TRUE(service->FileExists("Resources\\base.txt"));
    EXPECT_FALSE(service->FileExists("Resources\\nowhere.txt"));
}

} // namespace
