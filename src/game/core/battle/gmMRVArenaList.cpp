// The arena list "system\DEDOziziVi.ini" (the arenas, battle music, loading
// pictures, side texts, daytime lighting, music table, difficulty rows and
// town defence effects), the choice of an arena from it, the choice of an
// arena's loading picture, and the arena options kept between the settings
// and the core.
#include "game/core/battle/gmMRVCoreBattle.h"

#include "game/core/gmMRVCore.h"

#include "base/crt_rand.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "script/zp_parser.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "scene/zp_arena_camera.h"

#include <cmath>
#include <string>
#include <strings.h>

namespace {

// The ids the parser returns for the list's words. Statement compares them with the parser's own
// tokens in one number range, so a new id must not meet one of those.
enum class ArenaListKeyword : int32_t
{
    Scene = 51,
    Playside = 52,
    Type = 53,
    Music = 54,
    Arena = 55,
    PlaysideIcon = 56,
    Daytime = 57,
    MrvMusic = 58,
    Attr = 59,
    File = 60,
    SplashScreen = 61,
    Time = 62,
    Code = 63,
    ExpMult = 65,
    IncomeMult = 66,
    MaxDungeonLevel = 67,
    DropChance = 68,
    RespP = 69,
    SpellCast = 70,
    TownDefenceEffect = 71,
};

struct ArenaListWord
{
    ArenaListKeyword id;
    const char* word;
    const char* tokenName;
};

// ReadArenaList registers each row with the parser. A new statement needs its row here as well as
// a case in the reader: "exp_mult" comes back as token 65 and so reaches IntRow.
constexpr ArenaListWord kArenaListWords[] = {
    {ArenaListKeyword::Scene, "scene", "BATTLE_ARENA_SCENE_FILENAME"},
    {ArenaListKeyword::Playside, "playside", "BATTLE_ARENA_PLAYSIDE"},
    {ArenaListKeyword::Type, "type", "BATTLE_ARENA_TYPE"},
    {ArenaListKeyword::Music, "music", "BATTLE_ARENA_MUSIC"},
    {ArenaListKeyword::Arena, "arena", "BATTLE_ARENA"},
    {ArenaListKeyword::PlaysideIcon, "icon_playside", "PLAYSIDE_ICON"},
    {ArenaListKeyword::Daytime, "daytime", "MRVDAYTIME"},
    {ArenaListKeyword::MrvMusic, "mrvmusic", "MRVMUSIC"},
    {ArenaListKeyword::Attr, "attr", "MRVATTR"},
    {ArenaListKeyword::File, "file", "MRVFILE"},
    {ArenaListKeyword::SplashScreen, "arena_splash_screen", "MRV_ARENA_SPLASH_SCREEN"},
    {ArenaListKeyword::Time, "time", "BATTLE_ARENA_TIME"},
    {ArenaListKeyword::Code, "code", "BATTLE_ARENA_CODE"},
    {ArenaListKeyword::ExpMult, "exp_mult", "MRV_AI_EXP_MULT"},
    {ArenaListKeyword::IncomeMult, "income_mult", "MRV_AI_INCOME_MULT"},
    {ArenaListKeyword::MaxDungeonLevel, "max_dungeon_level", "MRV_AI_MAX_DUNGEON_LEVEL"},
    {ArenaListKeyword::DropChance, "drop_chance", "MRV_AI_DROP_CHANCE"},
    {ArenaListKeyword::RespP, "resp_p", "MRV_AI_RESP_P"},
    {ArenaListKeyword::SpellCast, "spell_cast", "MRV_AI_SPELL_CAST"},
    {ArenaListKeyword::TownDefenceEffect, "town_defence_effect", "MRV_TOWN_DEFENCE_EFFECT"},
};

// The same parser is handed on to MRV_DAYTIME_LIGHTING::ReadDaytime, so both sides have to agree
// on this id.
constexpr int32_t kDaytimeListKeyword = 57;
static_assert(kDaytimeListKeyword == MRV_DAYTIME_KEYWORD, "the daytime block has one keyword id");

// The largest town defence index the list grows to: a bigger one is a
// broken statement, not a reason to take the memory.
constexpr int32_t kMaxTownDefenceIndex = 1023;

// The reading loops test for both end tokens, so a block that is never closed still ends with the
// text.
bool ArenaListEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

bool IsKeyword(int32_t token, ArenaListKeyword keyword)
{
    return token == int32_t(keyword);
}

// A null text becomes the empty text.
CString LowerText(const char* text)
{
    CString lower(text ? text : "");
    lower.MakeLower();
    return lower;
}

// The reader of one arena list text.
class ArenaListReader
{
public:
    // Parser and core are held by reference and have to outlive the reader.
    ArenaListReader(ZP_PARSER& parser, GMMRVCORE& core) : m_parser(parser), m_core(core) {}

    // Each statement reads its own tokens. What it leaves over comes back here as a new statement
    // and is dropped unless it is a keyword.
    void Run()
    {
        for (int32_t token = m_parser.GetToken(); !ArenaListEnd(token); token = m_parser.GetToken())
            Statement(token);
    }

    // Collected here while reading; ReadArenaList moves it to the sound part after Run.
    std::vector<MRVMUSICTRACK> music;

private:
    // The text of the next token; a statement cut short by the end of the
    // text reads the empty text.
    CString NextText()
    {
        return ArenaListEnd(m_parser.GetToken()) ? CString() : CString(m_parser.GetTokenText());
    }

    // The next token as an integer (a leading minus allowed); false, with
    // the token left for the statement loop, when it is no number.
    bool NextInt(int32_t& out)
    {
        // Looks ahead and goes back before reading. For -5 it sees the minus and the number,
        // returns to the minus, and GetInt then reads both. For a word the position is restored
        // and out keeps its old value.
        const char* at = m_parser.GetPosition();
        int32_t token = m_parser.GetToken();
        if (token == MINUS)
            token = m_parser.GetToken();
        m_parser.SetPosition(at);
        if (token != NUMBER)
            return false;
        out = m_parser.GetInt();
        return true;
    }

    // Looks ahead like NextInt, but takes a whole number as well, so 1 is as good as 0.5.
    bool NextFloat(float& out)
    {
        const char* at = m_parser.GetPosition();
        int32_t token = m_parser.GetToken();
        if (token == MINUS)
            token = m_parser.GetToken();
        m_parser.SetPosition(at);
        if (token != NUMBER && token != FLOAT_NUMBER)
            return false;
        out = m_parser.GetFloat();
        return true;
    }

    // Returns nothing, which lets the void statement readers write "return Broken(...)". Numbers
    // read before the break stay consumed.
    void Broken(const char* statement)
    {
        m_parser.Warning("broken statement '%s' skipped", statement);
    }

    void Statement(int32_t token)
    {
        // Handled before the cast to a keyword, as the file marker is a token of the parser and
        // not a word of this list.
        if (token == SRC_FILE_NAME)
            return SkipProfileFileMarker(m_parser);
        switch (ArenaListKeyword(token))
        {
        case ArenaListKeyword::Music: m_core.Battle().battleMusic.push_back(NextText()); return;
        case ArenaListKeyword::Arena: return ArenaBlock();
        case ArenaListKeyword::PlaysideIcon:
        {
            const CString side = NextText();
            // The token between the side and its icon is read to move past it.
            NextText();
            const CString icon = NextText();
            // The file's lines are kept as written, one pair each, the side
            // in ASCII lower case; the last of a side is the one the sides read.
            std::string lower = side.GetText();
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            m_core.playSideIcons.emplace_back(CString(lower.c_str()), icon);
            return;
        }
        case ArenaListKeyword::Daytime:
            return MRV_DAYTIME_LIGHTING::ReadDaytime(m_parser, m_core.Turns().daytimeLighting);
        case ArenaListKeyword::MrvMusic: return MusicBlock();
        case ArenaListKeyword::SplashScreen: return SplashScreen();
        case ArenaListKeyword::ExpMult:
        case ArenaListKeyword::IncomeMult: return IntRow(ArenaListKeyword(token));
        case ArenaListKeyword::DropChance:
        case ArenaListKeyword::MaxDungeonLevel:
        case ArenaListKeyword::RespP: return ValueRow(ArenaListKeyword(token));
        case ArenaListKeyword::SpellCast: return SpellCast();
        case ArenaListKeyword::TownDefenceEffect: return TownDefenceEffect();
        default: return;
        }
    }

    // The entry is added before its block is read, so an arena with nothing but a name is in the
    // list too. Inside the block the order of the fields is free, and a repeated field overwrites
    // the earlier value.
    void ArenaBlock()
    {
        m_core.Battle().arenaList.emplace_back();
        const size_t index = m_core.Battle().arenaList.size() - 1;
        m_core.Battle().arenaList[index].name = NextText();
        if (m_parser.GetToken() != BLOCK_IN)
        {
            // The token belongs to the next statement, so it is given back to the loop in Run.
            m_parser.UngetToken();
            return;
        }
        for (int32_t token = m_parser.GetToken(); !ArenaListEnd(token) && token != BLOCK_OUT;
             token = m_parser.GetToken())
        {
            MRVARENAENTRY& entry = m_core.Battle().arenaList[index];
            switch (ArenaListKeyword(token))
            {
            case ArenaListKeyword::Scene: entry.scene = NextText(); break;
            case ArenaListKeyword::Playside: entry.playside = LowerText(NextText().GetText()); break;
            case ArenaListKeyword::Type: entry.type = NextText(); break;
            case ArenaListKeyword::Music: entry.music = NextText(); break;
            case ArenaListKeyword::Time: entry.time = NextText(); break;
            case ArenaListKeyword::Code:
                if (!NextInt(entry.code))
                    Broken("code");
                break;
            default: break;
            }
        }
    }

    // A later file replaces an earlier one within the block, while each attr adds one more tag.
    void MusicBlock()
    {
        MRVMUSICTRACK& track = music.emplace_back();
        if (m_parser.GetToken() != BLOCK_IN)
        {
            m_parser.UngetToken();
            return;
        }
        for (int32_t token = m_parser.GetToken(); !ArenaListEnd(token) && token != BLOCK_OUT;
             token = m_parser.GetToken())
        {
            // The condition itself moves on to the value's token, which is why GetTokenText in the
            // branch yields the value and not the keyword.
            if (IsKeyword(token, ArenaListKeyword::File) && !ArenaListEnd(m_parser.GetToken()))
                track.file = m_parser.GetTokenText();
            else if (IsKeyword(token, ArenaListKeyword::Attr) && !ArenaListEnd(m_parser.GetToken()))
                track.tags.Add(CString(m_parser.GetTokenText()));
        }
    }

    // Reads eight tokens: the side, three passed over, the kind word, two passed over, and the
    // picture. Statements for the same side gather under one entry, whose key is in lower case.
    void SplashScreen()
    {
        const CString key = LowerText(NextText().GetText());
        for (int i = 0; i < 3; ++i)
            NextText();
        const CString kindWord = NextText();
        NextText();
        NextText();
        const CString screen = NextText();
        MRVARENASPLASHSIDE* side = nullptr;
        for (MRVARENASPLASHSIDE& known : m_core.Battle().arenaSplashes)
            if (known.side == key)
                side = &known;
        if (!side)
        {
            side = &m_core.Battle().arenaSplashes.emplace_back();
            side->side = key;
        }
        side->screens.push_back({ArenaSplashKind(kindWord.GetText()), screen});
        const int32_t next = m_parser.GetToken();
        if (next != BLOCK_IN)
            return;
        // Skips the block with whatever is nested in it: an inner block takes the depth from 1 to
        // 2 and back to 1, and the outer closing token brings it to 0.
        for (int32_t depth = 1, token = m_parser.GetToken(); !ArenaListEnd(token); token = m_parser.GetToken())
        {
            depth += token == BLOCK_IN ? 1 : token == BLOCK_OUT ? -1 : 0;
            if (depth == 0)
                return;
        }
    }

    // Null for a difficulty outside 0 to 2; the callers then store nothing.
    CoreTurns::DifficultyRule* Row(int32_t d)
    {
        return d >= 0 && d < 3 ? &m_core.Turns().difficultyRules[d] : nullptr;
    }

    // Both numbers are read before the row is looked up, so a statement for an unknown difficulty
    // is still consumed whole.
    void IntRow(ArenaListKeyword keyword)
    {
        int32_t d = 0, value = 0;
        if (!NextInt(d) || !NextInt(value))
            return Broken(keyword == ArenaListKeyword::ExpMult ? "exp_mult" : "income_mult");
        if (CoreTurns::DifficultyRule* row = Row(d))
            (keyword == ArenaListKeyword::ExpMult ? row->expMult : row->incomeMult) = value;
    }

    // The difficulty first; the value is read only for a row 0..2, else its
    // token is left to the statement loop.
    void ValueRow(ArenaListKeyword keyword)
    {
        int32_t d = 0;
        if (!NextInt(d))
            return Broken("difficulty row");
        CoreTurns::DifficultyRule* row = Row(d);
        if (!row)
            return;
        bool ok = false;
        if (keyword == ArenaListKeyword::DropChance)
        {
            float value = 0.0f;
            // The assignment inside the condition is meant: the result is kept for the check after
            // the branches.
            if ((ok = NextFloat(value)))
            {
                row->dropChance = value;
                // The chance is kept in two places, the difficulty row and the core's loot table,
                // and both have to be set together.
                m_core.randomLootChance[d] = value;
            }
        }
        else
            ok = NextInt(keyword == ArenaListKeyword::MaxDungeonLevel ? row->maxDungeonLevel : row->respP);
        // A failed read has left the row as it was, because the readers write their result on
        // success alone.
        if (!ok)
            Broken("difficulty row");
    }

    void SpellCast()
    {
        // All four numbers are read before the first is stored, so a broken statement leaves the
        // row untouched. The line "spell_cast 1 1 4 9" sets row 1 to true, 4 and 9.
        int32_t d = 0, flag = 0, a = 0, b = 0;
        if (!NextInt(d) || !NextInt(flag) || !NextInt(a) || !NextInt(b))
            return Broken("spell_cast");
        if (CoreTurns::DifficultyRule* row = Row(d))
        {
            row->spellCast = flag != 0;
            row->spellCastA = a;
            row->spellCastB = b;
        }
    }

    // Indexes may come in any order and with gaps. Index 5 on an empty list makes six entries, of
    // which 0 to 4 are empty names until a statement fills them.
    void TownDefenceEffect()
    {
        int32_t index = 0;
        if (!NextInt(index) || index < 0 || index > kMaxTownDefenceIndex)
            return Broken("town_defence_effect");
        const CString name = NextText();
        if (size_t(index) >= m_core.Battle().townDefenceEffects.size())
            m_core.Battle().townDefenceEffects.resize(size_t(index) + 1);
        m_core.Battle().townDefenceEffects[size_t(index)] = name;
    }

    ZP_PARSER& m_parser;
    GMMRVCORE& m_core;
};

// The value of an integer setting, or the default when it does not exist.
int32_t ArenaOption(const char* name, int32_t fallback, bool* exists = nullptr)
{
    // The kernel's variable wins; the settings store is asked when the kernel is absent or does
    // not know the name. The exists flag lets a caller tell a stored value from the default.
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    // A setting a library registered lives in the process store.
    if (!found && g_settingsStore)
        found = g_settingsStore->ReadInt(name, value);
    if (exists)
        *exists = found;
    return found ? value : fallback;
}

} // namespace

void CoreBattle::ReadArenaList()
{
    ReadArenaList("system\\DEDOziziVi.ini");
}

// The arena list is emptied before the file is opened, so a failed load leaves no arenas and
// SelectArena then reports that. The music table is replaced only once the file has loaded.
bool CoreBattle::ReadArenaList(const char* fileName)
{
    arenaList.clear();
    ZP_PARSER parser(true);
    // The words have to be known to the parser before it reads any statement, so both sets are
    // registered ahead of the load.
    for (const ArenaListWord& word : kArenaListWords)
        parser.AddKeyword(int32_t(word.id), word.word, word.tokenName);
    SFDaytimeParserInit(parser);
    parser.SetLineMode(true);
    char* buffer = nullptr;
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        // The buffer is owned here and released with MemFree on either path, as a failed load may
        // have allocated it already.
        if (buffer)
            MemFree(buffer);
        LogError("script \"%s\" not found", fileName ? fileName : "");
        return false;
    }
    core.Sound().musicTable.clear();
    ArenaListReader reader(parser, core);
    reader.Run();
    // Not before Run has ended, since the parser reads its tokens from the loaded text.
    MemFree(buffer);
    core.Sound().musicTable = std::move(reader.music);
    return true;
}

// Gathers the arenas that pass all four filters and draws one of them. A null code or time
// switches its filter off. The code also works as a result: it becomes -1 when there are no arenas
// and 0 when the default is taken, so a caller should read it again afterwards.
CString CoreBattle::SelectArena(const char* playside, const char* landType, int32_t* code, const char* time)
{
    if (arenaList.empty())
    {
        LogError("no arenas found");
        if (code)
            *code = -1;
        return CString();
    }
    const char* wantedType = landType ? landType : "";
    const char* wantedSide = playside ? playside : "";
    std::vector<size_t> candidates;
    for (size_t i = 0; i < arenaList.size(); ++i)
    {
        const MRVARENAENTRY& entry = arenaList[i];
        // An arena without a type matches just a request without one, and the reverse. An empty
        // type against "forest" compares true with false and fails; two equal names pass whatever
        // their case.
        const bool typeMatches = entry.type.IsEmpty() == (*wantedType == 0) &&
                                 (entry.type.IsEmpty() || entry.type.EqualNoCase(wantedType));
        // A playside of "*" suits all sides, the empty one included.
        const bool sideMatches = entry.playside == "*" || entry.playside.EqualNoCase(wantedSide);
        const bool codeMatches = !code || entry.code == *code;
        const bool timeMatches = !time || entry.time.EqualNoCase(time);
        if (typeMatches && sideMatches && codeMatches && timeMatches)
            candidates.push_back(i);
    }
    // A single match is returned without a draw, so the random sequence does not move on.
    if (candidates.size() == 1)
        return arenaList[candidates[0]].scene;
    if (!candidates.empty())
        return arenaList[candidates[RandIndex(crt_rand(), uint32_t(candidates.size()))]].scene;
    LogError("mo matching arenas found: '%s', '%s'", wantedSide, wantedType);
    LogError("select default arena");
    if (code)
        *code = 0;
    // The first arena in file order serves as the default, which the test at the top guarantees to
    // exist.
    return arenaList.front().scene;
}

// Draws a loading picture for the unit's side, first among those of the arena type and then among
// all of the side. False when the unit, the splash list, the interface or a picture for the side
// is lacking.
bool CoreBattle::ArenaSplashScreen(const ZPUID& unitId, int32_t arenaType)
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || arenaSplashes.empty())
        return false;
    ZPUID screenId;
    if (!core.Screens().FindInterface("SplashScreen", screenId))
        return false;
    core.ShowInterface("SplashScreen", true);
    // Both lists point into arenaSplashes, which must not change before the picture has been
    // shown.
    std::vector<const CString*> any;
    std::vector<const CString*> ofType;
    for (const MRVARENASPLASHSIDE& side : arenaSplashes)
    {
        if (!side.side.EqualNoCase(unit->side.GetText()))
            continue;
        for (const MRVARENASPLASH& splash : side.screens)
        {
            any.push_back(&splash.screen);
            if (splash.kind == arenaType)
                ofType.push_back(&splash.screen);
        }
    }
    // An empty list is never drawn from: the fall-backs below hold.
    const std::vector<const CString*>* chosen = &ofType;
    if (ofType.empty())
    {
        if (any.empty())
        {
            LogError("GMMRVCORE::ArenaSplashScreen : can't find splashscreen for playside '%s'!", unit->side.GetText());
            return false;
        }
        LogWarning("GMMRVCORE::ArenaSplashScreen : can't find splashscreen for playside '%s' and type %d!",
                   unit->side.GetText(), arenaType);
        chosen = &any;
    }
    // The chosen list has at least one picture here, so the remainder is defined: a draw of 17
    // over 5 pictures takes index 2.
    const CString& picture = *(*chosen)[uint32_t(crt_rand()) % chosen->size()];
    core.Tell(SplashShowPicture{picture.GetText()});
    DrawLoadingFrame(picture);
    return true;
}

void CoreBattle::DrawLoadingFrame(const CString& picture)
{
    core.Listener().OnDrawLoadingFrame(picture.GetText());
}

// Loads the options into the view, the battle and the core's flag bits, with a default for each
// one that is not stored.
void CoreBattle::ReadArenaOptions()
{
    core.View().Bars().healthBarMode = ArenaOption("ShowHealthBar", 0);
    gridMode = ArenaOption("ShowGrid", 2);
    // WriteArenaOptions tests the same bits, so a changed value has to be changed there too.
    static const struct
    {
        const char* name;
        uint32_t bit;
    } kBits[] = {{"ShowAutoCover", 0x08}, {"CameraAutoTrack", 0x02}, {"CameraKinemat", 0x04}, {"ShowArenaPath", 0x80}};
    for (const auto& option : kBits)
    {
        bool exists = false;
        const int32_t value = ArenaOption(option.name, 0, &exists);
        // A missing option and a stored 0 both clear the bit; other stored values set it, and the
        // rest of coreFlags is untouched.
        if (exists && value != 0)
            core.coreFlags |= option.bit;
        else
            core.coreFlags &= ~option.bit;
    }
    initiativeDecrement = ArenaOption("InitiativeDecrement", -1);
}

// Writes to the kernel's variables, which ArenaOption asks first, so the next ReadArenaOptions
// finds these values. InitiativeDecrement is read there but not written here.
void CoreBattle::WriteArenaOptions()
{
    if (!g_kernel)
        return;
    g_kernel->SetIntVar("ShowHealthBar", core.View().Bars().healthBarMode);
    g_kernel->SetIntVar("ShowGrid", gridMode);
    // The masked bit is turned into 1 or 0: ShowAutoCover would otherwise be stored as 8.
    g_kernel->SetIntVar("ShowAutoCover", (core.coreFlags & 0x08) ? 1 : 0);
    g_kernel->SetIntVar("CameraAutoTrack", (core.coreFlags & 0x02) ? 1 : 0);
    g_kernel->SetIntVar("CameraKinemat", (core.coreFlags & 0x04) ? 1 : 0);
    // The distance belongs to the arena camera: without one there is none
    // to keep.
    if (!core.arenaCamera)
        return;
    // The variable is created before its value is set.
    g_kernel->CreateScriptVariable("fCameraArenaCurrentDist", "float", 1, 1);
    g_kernel->SetFloatVar("fCameraArenaCurrentDist", core.arenaCamera->distance);
}
