#pragma once
// ZPWNDFILEBROWSER ("filebrowser"): a list box of one folder's sub-folders
// and then its files, optionally limited to extensions and with a file
// icon, walked by double clicks. The last folder chosen in is remembered
// per kind of file, process-wide.

#include "gui/zp_wndlist.h"

#include <string>
#include <vector>

class ZPWNDFILEBROWSER : public ZPWNDLIST
{
  public:
    ZPWNDFILEBROWSER();

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    virtual void ShowFolder(const char* folder);

    // Cuts a path at its last separator ("\" or "/"); none: unchanged.
    static std::string ParentFolder(const std::string& path);

    int32_t folderCount = 0;
    std::string currentFolder;
    std::string pathResult;
    std::vector<std::string> extensions;
    std::string fileKind;
    std::string caption;
    uint8_t filterOn = 0;
    uint8_t iconsOn = 0;
    float fileIconCell[4] = {};
    std::string startFolder;

    struct Remembered
    {
        std::string kind, folder;
    };
    static inline std::vector<Remembered> s_remembered;
    static inline std::string s_defaultFolder;

  private:
    // Every entry of the pattern: its name and whether it is a folder.
    template <class Visit> void Enumerate(const std::string& pattern, Visit visit);
    void Remember();
    intptr_t DoubleClick(int32_t x, int32_t y);
};
