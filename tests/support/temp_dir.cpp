/*
 * Gives tests scratch folders, a temporary change of working folder, and shell commands with
 * captured output. Both classes act in the constructor and undo it in the destructor. RunCommand
 * takes standard output through a pipe and sends standard error to a file in its own TempDir.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zptest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error_code a failed removal doesn't throw, which in a destructor would end the
    // process.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

WorkingFolder::WorkingFolder(const std::string& folder)
{
    char buffer[4096];
    m_previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
    m_ok = chdir(folder.c_str()) == 0;
}

WorkingFolder::~WorkingFolder()
{
    if (chdir(m_previous.c_str()) != 0)
    {
        std::fprintf(stderr, "cannot return to the working folder %s\n", m_previous.c_str());
        std::abort();
    }
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const
{
    std::filesystem::path p = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p.string();
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunCommand(const std::string& command, std::string* out, std::string* err)
{
    TempDir scratch;
    std::string errPath = scratch.File("stderr");
    std::string full = command + " 2>'" + errPath + "'";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // Waits for the shell to end, so errPath is complete before it is read.
    int status = pclose(pipe);
    if (out)
        *out = text;
    if (err)
        *err = ReadWholeFile(errPath);
    // Exit code 3 gives 3; a shell ended by a signal gives -1, like a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
