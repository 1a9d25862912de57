#pragma once
// The save and load screens ("SaveGameInterface", "LoadGameInterface") over
// their shared list of the save folder's games, and the naming rules of a
// save typed or proposed on the save screen.

#include "game/core/gmMRVInterface.h"
#include "game/core/saves/gmMRVSaveInfo.h"

#include <cstdint>

// What the save screen asks of the game to write a save: the running game
// into a file, and the picture of the screen at a size beside it. The
// screen goes through this one door so that tests and tools can replace it.
class SaveGameWriter
{
public:
    virtual ~SaveGameWriter() = default;
    virtual bool WriteGame(const char* path) = 0;
    virtual bool WritePicture(const char* path, int32_t width, int32_t height) = 0;
};
// The writer in use (the game core's unless replaced); null restores it.
SaveGameWriter& GetSaveGameWriter();
void SetSaveGameWriter(SaveGameWriter* writer);

// The proposed name "%s %s %d" (title, turn word, turn) with every ":",
// ".", "/" and "\" made a space.
CString MakeDefaultSaveName(const char* title, const char* turnWord, int32_t turn);
// A typed name as a file name in the save folder: ":", ".", "/" and "\"
// become spaces (no name reaches outside the folder), leading and trailing
// spaces go. False when nothing is left.
bool MakeSaveFileName(const char* typed, CString& out);
// "<save folder>\<name>.<extension>", the folder joined with "\" unless it
// ends in one.
CString SaveFolderPath(const char* name, const char* extension);
// A path with its last extension replaced by ".t" (the save's picture).
CString SavePicturePath(const char* path);

class GMMRV_SAVE_LIST_INTERFACE : public GMMRV_INTERFACE
{
public:
    GMMRV_SAVE_LIST_INTERFACE() { windowList = &windows; }
    void Close() override;

    // Lists the save folder's games newest first (network games left out
    // when asked), each line carrying its full path in a 1024-byte block;
    // selects the first line. False for an empty list.
    virtual bool FillList(int32_t listId, bool skipNetworkSaves);
    void ShowSaveInfo(int32_t pictureId, int32_t textId, int32_t emblemId, const SaveInfo& info);
    void CenterFirstWindow();
    // The full path kept in a line's block; empty when none.
    CString LinePath(int32_t listId, int32_t line);
    // Closes the screen through the core, so that its list of open screens
    // follows.
    void Dismiss();
    // The window of that id among the windows and their children.
    ZPUID FindWindowById(int32_t id);

    CDynamicArray<ZPUID> windows;
};

class GMMRV_SAVE_GAME_INTERFACE final : public GMMRV_SAVE_LIST_INTERFACE
{
public:
    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    // Saves under a typed name, asking first when the save exists; false
    // when the name is refused or the question is pending.
    bool SaveAs(const char* name);
    void WriteSave(const char* fileName);
    // Asks whether to delete the selected save; the answer deletes it.
    void AskDelete();
    // Deletes the save of that bare name and its picture; a save that stays
    // keeps its line and is reported.
    bool DeleteSave(const char* name);

    // The name (or the save to delete) that waits for the answer.
    CString pendingName;
    // 0 none, 1 overwrite, 2 delete.
    int32_t pendingQuestion = 0;

private:
    void Selected();
    bool cameraHeld = false;
};

class GMMRV_LOAD_GAME_INTERFACE final : public GMMRV_SAVE_LIST_INTERFACE
{
public:
    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    bool Load(const ZPUID& list);
    void ShowSelected(int32_t line);

    SaveInfo selected;

private:
    bool cameraHeld = false;
};

// The screens' window ids.
constexpr int32_t kSaveList = 8242329;
constexpr int32_t kSaveNameEdit = 6745342;
constexpr int32_t kSaveButton = 2342342;
constexpr int32_t kSaveDeleteButton = 3453435;
constexpr int32_t kSaveCancelButton = 1342358;
constexpr int32_t kSavePicture = 2342343;
constexpr int32_t kSaveText = 3453434;
constexpr int32_t kSaveEmblem = 5645644;
constexpr int32_t kLoadList = 16464232;
constexpr int32_t kLoadButton = 24234234;
constexpr int32_t kLoadCancelButton = 14234232;
constexpr int32_t kLoadPicture = 22342342;
constexpr int32_t kLoadText = 43533534;
constexpr int32_t kLoadEmblem = 95645644;
constexpr int32_t kSaveKindText = 43533536;
constexpr int32_t kSaveMissionText = 43533537;
constexpr int32_t kSaveTimeText = 43533538;
constexpr int32_t kSaveTurnText = 43533535;
