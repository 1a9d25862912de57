// The file browser: listing a folder through the file service's directory
// search (the platform's without one), filters and icons, double clicks
// and the remembered folders.

#include "gui/zp_wndfilebrowser.h"

#include "files/zp_io_service.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{

// Lists one folder in a list window, sub-folders first and files after, and turns double clicks
// into navigation. ShowFolder rebuilds the rows through Enumerate and leaves folderCount as the
// border between the two groups, which DoubleClick uses to tell a folder from a file. WindowProc
// takes the owner's numbered messages and lets the list base handle the message before its own
// switch, except for the double click. Paths go back as pointers into member strings, so they hold
// until that string next changes.
ZPWND* CreateFileBrowser()
{
    return new ZPWNDFILEBROWSER;
}
const WindowClassRegistrar s_fileBrowserRegistrar("filebrowser", CreateFileBrowser);

// Entries of one folder are bounded so that a runaway search cannot hang
// the GUI.
constexpr int32_t kMaxEntries = 100000;

} // namespace

ZPWNDFILEBROWSER::ZPWNDFILEBROWSER()
{
    typeName = "ZPWNDFILEBROWSER";
    gap = 8;
    multiSelect = 1;
    startFolder = GetCurrentFolder().substr(0, 520);
}

std::string ZPWNDFILEBROWSER::ParentFolder(const std::string& path)
{
    // "C:\Data\maps" has its last separator at 7 and gives "C:\Data"; that in turn gives "C:",
    // which ShowFolder searches as "C:\*.*".
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

template <class Visit> void ZPWNDFILEBROWSER::Enumerate(const std::string& pattern, Visit visit)
{
    WIN32_FIND_DATAA data{};
    // The handle must be stepped and closed by the side that opened it, so g_ioService must not
    // change while a listing runs.
    HANDLE search =
        g_ioService ? g_ioService->FindFirstFile(pattern.c_str(), &data) : FindFirstFileA(pattern.c_str(), &data);
    // A failed search calls visit not even once, so the list just gets no rows.
    if (search == INVALID_HANDLE_VALUE || search == nullptr)
        return;
    int32_t count = 0;
    // The first entry arrives with the opening call, hence a loop that visits before it steps.
    do
    {
        // Ends the name inside its array whatever the search wrote, so string calls in the
        // visitors cannot run past it.
        data.cFileName[sizeof(data.cFileName) - 1] = 0;
        // The name points into data, which the next step overwrites; a visitor may use it only
        // during the call.
        visit(static_cast<const char*>(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (++count < kMaxEntries &&
             (g_ioService ? g_ioService->FindNextFile(search, &data) : FindNextFileA(search, &data) != 0));
    if (g_ioService)
        g_ioService->FindClose(search);
    else
        FindClose(search);
}

void ZPWNDFILEBROWSER::ShowFolder(const char* folder)
{
    if (!folder)
        return;
    currentFolder = folder;
    folderCount = 0;
    // Set before the message below, because WindowProc puts the caption in place of the window
    // text while the list handles it.
    caption = std::string(text.GetText()) + " - " + currentFolder + "\\";
    WindowProc(1008, 0, 0);
    // Only "." is dropped. ".." stays and counts as a folder, and DoubleClick takes row 0 as the
    // way up.
    Enumerate(currentFolder + "\\*.*", [&](const char* name, bool isFolder) {
        if (isFolder && std::strcmp(name, ".") != 0)
        {
            AddRow(name);
            ++folderCount;
        }
    });
    // The folder pass must be complete here: an index below folderCount means a folder, and files
    // are added only after this.
    indentedRows = folderCount;
    indent = 16;
    auto addFile = [&](const char* name, bool isFolder) {
        if (isFolder)
            return;
        const int32_t row = AddRow(name);
        if (iconsOn && row >= 0 && row < RowCount())
        {
            std::memcpy(rows[size_t(row)]->iconUV, fileIconCell, sizeof(fileIconCell));
            rows[size_t(row)]->hasIcon = 1;
        }
    };
    // Extensions come without the dot: "dds" searches "*.dds". Files are grouped in the order of
    // the extension list, and one that matches two entries gets two rows.
    if (!filterOn)
        Enumerate(currentFolder + "\\*.*", addFile);
    else
        for (const std::string& extension : extensions)
            Enumerate(currentFolder + "\\*." + extension, addFile);
}

void ZPWNDFILEBROWSER::Remember()
{
    // Overwriting an existing entry keeps one folder per kind, which the lookup in message 3010
    // relies on.
    for (Remembered& r : s_remembered)
        if (r.kind == fileKind)
        {
            r.folder = currentFolder;
            return;
        }
    s_remembered.push_back(Remembered{fileKind, currentFolder});
}

intptr_t ZPWNDFILEBROWSER::DoubleClick(int32_t x, int32_t y)
{
    if (!IsPointInClient(POINT{x, y}))
        return 0;
    // Runs before any navigation, so the folder stored is the one shown at the click, not the one
    // being entered.
    Remember();
    const int32_t r = current;
    // Copied because the owner may destroy this window during Notify; the check afterwards must
    // not read a member.
    const int32_t self = index;
    auto entered = [&]() {
        SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, 1);
        Notify(3007, 0, reinterpret_cast<intptr_t>(pathResult.c_str()));
        return 0;
    };
    if (r == 0 && folderCount > 0)
    {
        pathResult = ParentFolder(currentFolder);
        // ShowFolder gets its own copy, so a change to pathResult while the rows are rebuilt
        // cannot alter its argument.
        const std::string target = pathResult;
        ShowFolder(target.c_str());
        return entered();
    }
    if (r > 0 && r < folderCount)
    {
        pathResult = currentFolder + "\\" + rows[size_t(r)]->text.GetText();
        const std::string target = pathResult;
        ShowFolder(target.c_str());
        ClearSelection();
        return entered();
    }
    if (r >= folderCount && r < RowCount())
    {
        // Row folderCount is the first file. The owner hears of it first and may close the browser
        // in response.
        Notify(1009, 0, 0);
        if (g_gui && !g_gui->IsWindowByIndex(self))
            return 0;
        return r;
    }
    return 0;
}

intptr_t ZPWNDFILEBROWSER::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (destroyMarked)
        return 0;
    // The list draws and writes the caption in place of the window text.
    intptr_t listResult = 0;
    if (message != 2005)
    {
        // The swap lasts for this one call; the window's own text is put back before the switch
        // runs.
        CString own = text;
        if (!caption.empty())
            text = caption.c_str();
        listResult = ZPWNDLIST::WindowProc(message, wparam, lparam);
        if (g_gui && !g_gui->IsWindowByIndex(index))
            return listResult;
        text = own;
    }
    switch (message)
    {
    case 2005: return DoubleClick(int32_t(wparam), int32_t(lparam));
    case 3000: {
        std::string folder = wparam ? reinterpret_cast<const char*>(wparam) : "";
        if (folder.empty())
            folder = GetCurrentFolder();
        // Asking for the folder already shown does not read it again; message 3004 does that.
        if (folder != currentFolder)
        {
            ShowFolder(folder.c_str());
            ClearSelection();
        }
        return 0;
    }
    // With no row selected the result is the folder with a trailing separator, as in "C:\Data\".
    case 3001:
        pathResult =
            currentFolder + "\\" + (current >= 0 && current < RowCount() ? rows[size_t(current)]->text.GetText() : "");
        return reinterpret_cast<intptr_t>(pathResult.c_str());
    // Starts a new extension list, which 3012 can extend, and makes the extension the key for the
    // remembered folder. The rows stay as they are until the next listing.
    case 3002:
        extensions.clear();
        if (wparam)
        {
            extensions.emplace_back(reinterpret_cast<const char*>(wparam));
            fileKind = extensions.back();
            filterOn = 1;
            if (lparam)
            {
                iconsOn = 1;
                std::memcpy(fileIconCell, reinterpret_cast<const float*>(lparam), sizeof(fileIconCell));
            }
        }
        else
            filterOn = 0;
        return 0;
    case 3003: return reinterpret_cast<intptr_t>(currentFolder.c_str());
    case 3004: {
        const std::string folder = currentFolder;
        ShowFolder(folder.c_str());
        return 0;
    }
    case 3005:
        if (current >= 0 && current < RowCount())
            pathResult = rows[size_t(current)]->text.GetText();
        return reinterpret_cast<intptr_t>(pathResult.c_str());
    case 3006:
        if (wparam >= 0 && wparam < RowCount())
            pathResult = currentFolder + "\\" + rows[size_t(wparam)]->text.GetText();
        return reinterpret_cast<intptr_t>(pathResult.c_str());
    case 3008: return reinterpret_cast<intptr_t>(startFolder.c_str());
    case 3010: {
        std::string folder;
        for (const Remembered& r : s_remembered)
            if (!fileKind.empty() && r.kind == fileKind)
                folder = r.folder;
        // An unknown kind falls back to a default that is taken once, at first need, and then
        // shared by the whole process.
        if (folder.empty())
        {
            if (s_defaultFolder.empty())
                s_defaultFolder = GetCurrentFolder().substr(0, 1024);
            folder = s_defaultFolder;
        }
        ShowFolder(folder.c_str());
        return 0;
    }
    case 3011:
        if (wparam)
        {
            std::string name = reinterpret_cast<const char*>(wparam);
            // The cast matters: tolower is undefined for negative values, which a plain char above
            // 127 can be.
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            for (int32_t i = 0; i < RowCount(); ++i)
                if (name == rows[size_t(i)]->text.GetText())
                    Select(i, POINT{0, 0});
        }
        return 0;
    case 3012:
        if (wparam)
        {
            extensions.emplace_back(reinterpret_cast<const char*>(wparam));
            filterOn = 1;
        }
        return 0;
    default: return listResult;
    }
}
