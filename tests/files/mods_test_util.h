/*
 * Builds the text and bytes of test mods in memory and gives tests a temporary folder to put them
 * in. Data flows from a list of names and contents, through an index text with digests that may be
 * scrambled, into one archive held as a string. The folder guard makes its directory the working
 * folder when it is built, so files written through it can then be opened by relative name.
 */
#pragma once
// Mods, maps and index files made in a temporary program folder.

#include "../support/temp_dir.h"
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_scramble.h"
#include "pack_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

inline std::string DigestFields(const std::string& content)
{
    unsigned char md5[16], sha[32];
    Md5Digest(content.data(), content.size(), md5);
    Sha256Digest(content.data(), content.size(), sha);
    return "\"" + std::string(Md5ToText(md5).GetText()) + "\" \"" + Sha256ToText(sha).GetText() + "\"";
}

// An index text listing the files with their true digests.
inline std::string IndexText(const std::string& name, const std::string& uuid, const std::string& type,
                             const PackFiles& files)
{
    std::string text = "name \"" + name + "\"\nUUID \"" + uuid + "\"\nType \"" + type + "\"\n";
    for (const auto& f : files)
        text += "File \"" + f.first + "\" " + DigestFields(f.second) + "\n";
    return text;
}

inline std::string Scrambled(const std::string& plain, uint32_t seed = 77)
{
    // The result is SCRAMBLE_HEADER_SIZE bytes longer than the plain text, and the buffer must
    // have its full size before ScrambleBlock writes into it.
    std::string out(plain.size() + SCRAMBLE_HEADER_SIZE, '\0');
    EXPECT_TRUE(ScrambleBlock(reinterpret_cast<const unsigned char*>(plain.data()), uint32_t(plain.size()), seed,
                              reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

inline std::string PackBytes(const PackFiles& files)
{
    Bytes b = MakeArchive(PackFormat::Directory, files);
    return std::string(b.begin(), b.end());
}

// A pack of the files plus an index that lists them.
inline std::string ModPack(const std::string& name, const std::string& uuid, const std::string& type,
                           const PackFiles& files, bool scramble = true)
{
    std::string index = IndexText(name, uuid, type, files);
    PackFiles all = files;
    // The index is made from files, not from all, so it does not list itself; it becomes the last
    // entry.
    all.emplace_back("index", scramble ? Scrambled(index) : index);
    return PackBytes(all);
}

// Runs a test inside a fresh program folder (relative names resolve there).
class ProgramFolder
{
public:
    ProgramFolder() { EXPECT_TRUE(m_here.Ok()); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const TempDir& Dir() const { return m_dir; }
    std::string Write(const std::string& relative, const std::string& content) const
    {
        return m_dir.Write(relative, content);
    }

private:
    // Order matters: m_here is built from m_dir.Path(), so m_dir must be declared first.
    // Destruction runs in reverse, so m_here goes before the directory.
    TempDir m_dir;
    WorkingFolder m_here{m_dir.Path()};
};

inline bool HasLine(const LogCapture& log, const std::string& text)
{
    for (const std::string& line : log.Lines())
    {
        // A match anywhere in the line counts.
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}
