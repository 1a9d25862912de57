#pragma once
#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file inside the folder ("a/b.txt" -> "<tmp>/a/b.txt").
    std::string File(const std::string& relative) const { return m_path + "/" + relative; }
    // Writes a file (creating its folders) and returns its full path.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::string m_path;
};

// Makes a folder the working folder while it lives; the one before comes back
// at the end (a run that cannot return there stops: every later test would
// read the wrong files).
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // Whether the folder could be entered.
    bool Ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

// Reads a whole file into a string; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Runs a shell command, returns its exit code and fills its stdout (and stderr
// when asked).
int RunCommand(const std::string& command, std::string* out, std::string* err = nullptr);
