// The headers of saved games and mission scenes.

#include "game/core/saves/gmMRVSaveInfo.h"

#include "graphics/zp_global_settings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_heap.h"
#include "platform/win32/win_files.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Reads the header of a saved game or a mission scene into a SaveInfo. ReadSaveInfo empties the
// record, picks the reader by the file's extension and takes the file time first, because the save
// reader refuses a record without one. A scene's fields come from its attributes. A save's text
// goes through a parser loaded with the header keywords, and ReadSaveStatements turns each
// statement into a field. ReadSaveInfoText feeds the same statements from memory. A save that
// names a scene reads that scene's header too, for its mission name, and both kinds finish with
// MakeSaveIconPath.
enum SaveHeaderToken : int32_t
{
    LOADGAME_SCENE = 51,
    LOADGAME_SAVE_INFO = 52,
    LOADGAME_BRIEFING = 75,
    LOADGAME_PLAYSIDE = 76,
    LOADGAME_SAVEICON = 77,
    LOADGAME_TURN = 81,
    LOADGAME_OPENVIDEO = 99,
    LOADGAME_HOTSEATMODE = 106,
    LOADGAME_SINGLE_HOTSEAT = 107,
    LOADGAME_SINGLEMAP = 154,
    LOADGAME_MULTIPLAYER_GAME = 168,
    LOADGAME_LOBBY_ATTRIBUTE = 169,
};

// Must run on a parser before ReadSaveStatements does, since the switch there works on these token
// ids. A new header statement needs its id, its keyword here and its case in the switch.
void AddSaveHeaderKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(LOADGAME_SAVE_INFO, "save_info", "LOADGAME_SAVE_INFO");
    parser.AddKeyword(LOADGAME_SCENE, "scene_name", "LOADGAME_SCENE");
    parser.AddKeyword(LOADGAME_BRIEFING, "briefing", "LOADGAME_BRIEFING");
    parser.AddKeyword(LOADGAME_PLAYSIDE, "playerside", "LOADGAME_PLAYSIDE");
    parser.AddKeyword(LOADGAME_SAVEICON, "save_icon", "LOADGAME_SAVEICON");
    parser.AddKeyword(LOADGAME_OPENVIDEO, "openvideo", "LOADGAME_OPENVIDEO");
    parser.AddKeyword(LOADGAME_TURN, "turn", "LOADGAME_TURN");
    parser.AddKeyword(LOADGAME_HOTSEATMODE, "hotseatmode", "LOADGAME_HOTSEATMODE");
    parser.AddKeyword(LOADGAME_SINGLEMAP, "singlemap", "LOADGAME_SINGLEMAP");
    parser.AddKeyword(LOADGAME_SINGLE_HOTSEAT, "single_hotseat", "LOADGAME_SINGLE_HOTSEAT");
    parser.AddKeyword(LOADGAME_MULTIPLAYER_GAME, "multiplayer_game", "LOADGAME_MULTIPLAYER_GAME");
    parser.AddKeyword(LOADGAME_LOBBY_ATTRIBUTE, "lobby_attribute", "LOADGAME_LOBBY_ATTRIBUTE");
    // "network_player" and its fields, "name" among them.
    AddNetworkPlayerKeywords(parser);
}

bool HeaderTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// The next token's text; a keyword at the very end of the text has none,
// and its field stays empty.
CString HeaderNextText(ZP_PARSER& parser)
{
    if (HeaderTextEnd(parser.GetToken()))
        return CString();
    return CString(parser.GetTokenText());
}

// Looks at one token to see whether the text ends, then puts it back so that GetInt reads the
// number from its start. A keyword at the very end gives 0.
int32_t HeaderNextInt(ZP_PARSER& parser)
{
    if (HeaderTextEnd(parser.GetToken()))
        return 0;
    parser.UngetToken();
    return parser.GetInt();
}

// The text after the last "." from the end down to the second character;
// the whole path when there is none.
const char* HeaderExtensionOf(const char* path)
{
    const size_t length = std::strlen(path);
    // "a.scene" gives "scene". The first character is not tested, so ".scene" has no extension and
    // comes back whole, which matches neither "scene" nor "dat".
    for (size_t i = length; i > 1; --i)
        if (path[i - 1] == '.')
            return path + i;
    return path;
}

// The index just after the last separator of either kind: 6 for "saves\a.dat", 0 when there is no
// folder. The same number is therefore the length of the folder with its separator.
size_t HeaderFileNameStart(const char* path)
{
    size_t start = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/')
            start = i + 1;
    return start;
}

// The file's local last-write time (0 when not found) and its size.
uint64_t LocalFileTimeOf(const char* path, uint64_t* size = nullptr)
{
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    // The size is written before the time is converted, and is left untouched when the file is not
    // found, so a caller should start it at 0.
    if (size)
        *size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local))
        return 0;
    return (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
}

void ReadSceneHeader(const char* path, SaveInfo& out)
{
    GLOBALSETTINGS header;
    // The running scene does the reading when there is one; otherwise a temporary one is made for
    // this header alone.
    if (g_scene)
        g_scene->ReadSceneText(path, header);
    else
    {
        ZP_SCENE reader;
        reader.ReadSceneText(path, header);
    }
    ZP_ATTRIBUTES& attributes = header.attributes;
    // An attribute the scene does not hold gives an empty text, and GetString is asked only for
    // names that Find has located.
    auto text = [&](const char* name) { return CString(attributes.Find(name) >= 0 ? attributes.GetString(name) : ""); };
    out.briefing = text("briefing");
    out.playerSide = text("playerside");
    const CString icon = text("save_icon");
    out.openVideo = text("openvideo");
    out.missionName = text("mission_name");
    // The hot-seat mark wins when a scene carries both marks, and an attribute that is present
    // with the value 0 counts as not set.
    if (attributes.Find("hotseatmap") >= 0 && attributes.GetInt("hotseatmap") != 0)
        out.gameKind = SAVEINFO_KIND_HOTSEAT;
    else if (attributes.Find("singlemap") >= 0 && attributes.GetInt("singlemap") != 0)
        out.gameKind = SAVEINFO_KIND_SINGLE_MAP;
    out.iconPath = MakeSaveIconPath(path, icon.GetText());
}

// Needs out.fileTime filled in by the caller, as 0 is taken to mean that the file is missing.
bool ReadSaveHeader(const char* path, SaveInfo& out)
{
    // A file that is not there cannot be read: no message.
    uint64_t size = 0;
    if (out.fileTime == 0 || LocalFileTimeOf(path, &size) == 0)
        return false;
    ZP_PARSER parser(true);
    AddSaveHeaderKeywords(parser);
    parser.SetLineMode(true);
    char* buffer = nullptr;
    const bool loaded = parser.LoadFile(path, &buffer, true);
    auto freeBuffer = [](char* text) { MemFree(text); };
    // Owns the loaded text from here on, so it is freed on every return below, but only after the
    // statements have been read. A null buffer is not passed to MemFree.
    std::unique_ptr<char, decltype(freeBuffer)> owned(buffer, freeBuffer);
    if (!loaded || !buffer || size == 0)
    {
        LogError("save file \"%s\" not found", path);
        return false;
    }
    ReadSaveStatements(parser, path, out);
    return true;
}

} // namespace

// Adds to the record without emptying it, so callers reset it first. Tokens without a case are
// skipped, and a repeated text statement keeps its last value, while players and lobby attributes
// pile up.
void ReadSaveStatements(ZP_PARSER& parser, const char* path, SaveInfo& out)
{
    CString icon;
    for (;;)
    {
        const int32_t token = parser.GetToken();
        if (HeaderTextEnd(token))
            break;
        switch (token)
        {
        // The value is read and dropped, so that its text is not taken for a statement of its own.
        case LOADGAME_SAVE_INFO: HeaderNextText(parser); break;
        case LOADGAME_SCENE:
        {
            out.sceneName = HeaderNextText(parser);
            // Only a mission scene names a mission; a save naming a save
            // (itself, say) would read on without end.
            SaveInfo scene;
            if (std::strcmp(HeaderExtensionOf(out.sceneName.GetText()), "scene") == 0 &&
                ReadSaveInfo(out.sceneName.GetText(), scene))
                out.missionName = scene.missionName;
            break;
        }
        case LOADGAME_BRIEFING: out.briefing = HeaderNextText(parser); break;
        case LOADGAME_PLAYSIDE:
        {
            std::string side = HeaderNextText(parser).GetText();
            // The cast matters for letters above 127: tolower is defined only for unsigned char
            // values and EOF.
            for (char& c : side)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            out.playerSide = side.c_str();
            break;
        }
        case LOADGAME_SAVEICON: icon = HeaderNextText(parser); break;
        case LOADGAME_OPENVIDEO: out.openVideo = HeaderNextText(parser); break;
        case LOADGAME_TURN: out.turn = HeaderNextInt(parser); break;
        case LOADGAME_HOTSEATMODE:
            // A 0 leaves the kind as it was, so of several kind statements the last one that
            // applies decides.
            if (HeaderNextInt(parser) != 0)
                out.gameKind = SAVEINFO_KIND_HOTSEAT;
            break;
        case LOADGAME_SINGLEMAP:
            if (HeaderNextInt(parser) != 0)
                out.gameKind = SAVEINFO_KIND_SINGLE_MAP;
            break;
        case LOADGAME_SINGLE_HOTSEAT: out.gameKind = SAVEINFO_KIND_SINGLE_HOTSEAT; break;
        case LOADGAME_MULTIPLAYER_GAME: out.gameKind = SAVEINFO_KIND_NETWORK; break;
        case LOADGAME_LOBBY_ATTRIBUTE:
        {
            // Two separate statements fix the order, key first. As arguments of one call the two
            // reads could run in either order.
            CString key = HeaderNextText(parser);
            CString value = HeaderNextText(parser);
            out.lobbyAttributes.emplace_back(key, value);
            break;
        }
        case NETWORK_PLAYER_BLOCK:
        {
            // A block read in part keeps what it holds; one without a race
            // names no side.
            PlaySideSetup player;
            ReadNetworkPlayer(parser, player);
            if (!player.race.IsEmpty())
                out.networkPlayers.push_back(player);
            break;
        }
        default: break;
        }
    }
    out.iconPath = MakeSaveIconPath(path, icon.GetText());
}

bool ReadSaveInfoText(const char* text, int32_t length, const char* path, SaveInfo& out)
{
    out = SaveInfo();
    // A length of 0 is accepted and gives an empty record with true.
    if (!text || length < 0)
        return false;
    ZP_PARSER parser(true);
    AddSaveHeaderKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text, length, CString(path ? path : ""));
    ReadSaveStatements(parser, path ? path : "", out);
    return true;
}

CString MakeSaveIconPath(const char* headerFile, const char* storedName)
{
    const char* name = storedName ? storedName : "";
    // No icon named: none, whatever the folder.
    if (!*name)
        return CString();
    // Only the file name of the stored path counts: "saves\a.dat" with "c:\old\a.tga" gives
    // "saves\a.tga".
    const char* fileName = name + HeaderFileNameStart(name);
    const char* header = headerFile ? headerFile : "";
    const size_t folderEnd = HeaderFileNameStart(header);
    // The folder without its closing separator.
    std::string folder(header, folderEnd > 0 ? folderEnd - 1 : 0);
    if (!*fileName)
        return CString(folder.c_str());
    if (folder.empty())
        return CString(fileName);
    return CString((folder + "\\" + fileName).c_str());
}

bool ReadSaveInfo(const char* path, SaveInfo& out)
{
    out = SaveInfo();
    if (!path)
        return false;
    const char* extension = HeaderExtensionOf(path);
    const bool scene = std::strcmp(extension, "scene") == 0;
    if (!scene && std::strcmp(extension, "dat") != 0)
        return false;
    out.fileTime = LocalFileTimeOf(path);
    if (scene)
    {
        ReadSceneHeader(path, out);
        return true;
    }
    const uint64_t fileTime = out.fileTime;
    if (ReadSaveHeader(path, out))
        return true;
    // Drops whatever the failed read left in the record but keeps the file time, so a caller can
    // still tell a file that is there from a missing one.
    out = SaveInfo();
    out.fileTime = fileTime;
    return false;
}

std::string FileBareName(const char* path)
{
    std::string text = path ? path : "";
    const size_t slash = text.find_last_of("\\/");
    // The folder goes first, so that a dot in a folder name is not taken for the extension:
    // "my.saves\auto.1.dat" gives "auto.1".
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.erase(dot);
    return text;
}
