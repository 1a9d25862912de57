// Animation-state definitions: the states of a character's animation read
// from text files, shared by name in the animation library.
#include "mesh/zp_animation.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"

#include <cstring>

namespace {

// Turns animation-state text into lists of bones and states, and shares each loaded text by file
// name under a reference count. LoadStateDefinition reads the resource and hands it to Parse,
// which drives one static parser and passes the tokens inside a state to ReadStateToken. States
// are later found by name hash and then by text. Callers hold a ZPUID, which is checked against
// the object registry before the library's own list is searched.
bool ReadsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// The prefixes of an event2 second argument: a blank (enabled) or "-"
// (disabled), then "-" (skipped while time runs fast).
void ReadEvent2(ZP_PARSER& parser, AnimationState& state)
{
    StateEvent event;
    event.name = parser.GetString();
    event.frame = parser.GetInt();
    CString first = parser.GetString();
    CString second = parser.GetString();
    // "(null)" marks an absent argument. Emptied, it matches neither prefix below, so enabled
    // keeps its StateEvent default.
    if (strcmp(first.GetText(), "(null)") == 0)
        first = "";
    if (strcmp(second.GetText(), "(null)") == 0)
        second = "";
    const char* rest = second.GetText();
    if (rest[0] == ' ')
    {
        event.enabled = 1;
        ++rest;
    }
    else if (rest[0] == '-')
    {
        event.enabled = 0;
        ++rest;
    }
    // This second dash is looked for after the first prefix is consumed: " -walk" gives enabled 1,
    // firesWhenFast 0 and "walk", while "-walk" gives enabled 0, firesWhenFast 1 and "walk".
    event.firesWhenFast = 1;
    if (rest[0] == '-')
    {
        event.firesWhenFast = 0;
        ++rest;
    }
    event.firstArgument = first;
    event.secondArgument = CString(rest);
    state.events.push_back(event);
}

// Each case must read its values in the order the text gives them, because every read moves the
// shared parser on. An unknown token consumes nothing more.
void ReadStateToken(ZP_PARSER& parser, int32_t token, AnimationState& state)
{
    switch (token)
    {
    case STATES_TOKEN_FILE:
        state.file = parser.GetString();
        break;
    case STATES_TOKEN_FRAME0:
        state.firstFrame = parser.GetInt();
        break;
    case STATES_TOKEN_FRAME1:
        state.lastFrame = parser.GetInt();
        break;
    case STATES_TOKEN_FPS:
        state.fps = parser.GetFloat();
        break;
    case STATES_TOKEN_PRIORITY:
        state.priority = parser.GetInt();
        break;
    case STATES_TOKEN_FLAGS:
        state.flags = uint32_t(parser.GetInt());
        break;
    case STATES_TOKEN_EVENT:
    {
        StateEvent event;
        event.name = parser.GetString();
        event.frame = parser.GetInt();
        state.events.push_back(event);
        break;
    }
    case STATES_TOKEN_EVENT2:
        ReadEvent2(parser, state);
        break;
    case STATES_TOKEN_LINK:
    {
        StateLink link;
        link.target = parser.GetString();
        link.type = parser.GetInt();
        state.links.push_back(link);
        break;
    }
    case STATES_TOKEN_BLEND:
    {
        // The number is read even when no link exists, or it would come back as the next token. A
        // blend belongs to the link read last before it.
        int32_t blend = parser.GetInt();
        if (!state.links.empty())
            state.links.back().blend = blend;
        break;
    }
    case STATES_TOKEN_GAESTATE:
    {
        // The blend is looked up among the links read so far, so a link has to precede this
        // setting for its blend to be picked up here.
        CString followUp = parser.GetString();
        state.SetFollowUpState(followUp.GetText());
        break;
    }
    default:
        break;
    }
}

} // namespace

// One parser serves every caller, so one parse has to finish before the next begins.
ZP_PARSER& GetStateDefinitionParser()
{
    static ZP_PARSER s_parser;
    return s_parser;
}

void AnimationState::SetFollowUpState(const char* stateName)
{
    // The loop does not stop at a match, so among links to the same target the last one's blend is
    // stored; without a match it stays 0.
    followUpName = stateName ? stateName : "";
    followUpBlend = 0;
    for (const StateLink& link : links)
        if (TextEqualNoCase(link.target.GetText(), stateName))
            followUpBlend = link.blend;
}

// Returns the index of the first matching link and writes its blend; on -1 the caller's blend is
// left untouched.
int32_t AnimationState::FindFollowUpLink(int32_t& blend)
{
    for (size_t i = 0; i < links.size(); ++i)
        if (TextEqualNoCase(links[i].target.GetText(), followUpName.GetText()))
        {
            blend = links[i].blend;
            return int32_t(i);
        }
    return -1;
}

int32_t StateDefinition::FindState(const char* stateName)
{
    // The hash is a quick filter and must come from the same function Parse uses for nameHash. The
    // text compare then settles collisions, and the first of duplicate names wins.
    uint32_t hash = ElfHashNoCase(stateName ? stateName : "");
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash && TextEqualNoCase(states[i].name.GetText(), stateName))
            return int32_t(i);
    return -1;
}

// The pointer leads into the states vector, so ReplaceStates or another Parse can invalidate it.
AnimationState* StateDefinition::GetState(int32_t index)
{
    return index >= 0 && uint32_t(index) < states.size() ? &states[size_t(index)] : nullptr;
}

bool StateDefinition::ReplaceStates(const std::vector<AnimationState>* replacement)
{
    if (!replacement)
        return false;
    states = *replacement;
    return true;
}

// Appends to bones and states without clearing them first. Top-level tokens other than a bone or a
// state are skipped.
void StateDefinition::Parse(const char* text, int32_t length, const CString& fileName)
{
    ZP_PARSER& parser = GetStateDefinitionParser();
    parser.SetText(text, length, fileName);
    parser.SetLineMode(true);
    for (int32_t token = parser.GetToken(); !ReadsEnd(token); token = parser.GetToken())
    {
        if (token == STATES_TOKEN_BONE)
        {
            StateBone bone;
            bone.name = parser.GetString();
            bones.push_back(bone);
            continue;
        }
        if (token != STATES_TOKEN_STATE)
            continue;
        AnimationState state;
        state.name = parser.GetString();
        state.nameHash = ElfHashNoCase(state.name.GetText());
        // A state's settings sit between braces; one setting straight after
        // the name still counts.
        int32_t depth = 1;
        // Depth starts at 1, an opening brace makes it 2, and the matching closing brace brings it
        // back to 1 and ends the state. Without a brace the first setting leaves depth at 1 and
        // ends it at once. If the text runs out inside the braces, the state read so far is still
        // stored.
        for (;;)
        {
            int32_t inner = parser.GetToken();
            if (ReadsEnd(inner))
                break;
            if (inner == BLOCK_IN)
                ++depth;
            else if (inner == BLOCK_OUT)
                --depth;
            else
                ReadStateToken(parser, inner, state);
            if (depth <= 1)
                break;
        }
        states.push_back(state);
    }
    // The shared parser must not keep pointing into the caller's buffer.
    parser.SetText("", -1, CString());
}

StateDefinition* AnimationLibrary::ResolveStateDefinition(const ZPUID& uid)
{
    if (!g_objectRegistry || uid.kind != STATE_DEFINITION_KIND || !g_objectRegistry->IsValid(uid))
        return nullptr;
    for (auto& definition : m_stateDefinitions)
        if (definition->uid == uid)
            return definition.get();
    return nullptr;
}

bool AnimationLibrary::LoadStateDefinition(const char* fileName, ZPUID& out)
{
    if (!fileName)
        return false;
    // The hash ignores case but strcmp does not, so two spellings of one name load as separate
    // definitions. A match adds a reference that ReleaseStateDefinition takes back.
    uint32_t hash = ElfHashNoCase(fileName);
    for (auto& loaded : m_stateDefinitions)
        if (loaded->nameHash == hash && strcmp(loaded->name.GetText(), fileName) == 0)
        {
            ++loaded->references;
            out = loaded->uid;
            return true;
        }
    auto definition = std::make_unique<StateDefinition>();
    definition->name = fileName;
    definition->nameHash = hash;
    CDynamicArray<unsigned char> text;
    CString resourceName;
    if (!g_ioService || GetResourceReader()->ReadWholeResource(fileName, text, resourceName) != ResourceReadResult::Ok)
    {
        LogError("ERROR: %s, %d", "zp_animation", 263);
        return false;
    }
    // Taken before the terminator is added, so a 120-byte file is parsed with length 120 from a
    // 121-byte array.
    const int32_t size = int32_t(text.GetCount());
    text.Add(0);
    definition->Parse(reinterpret_cast<const char*>(text.GetData()), size, resourceName);
    // The registry gets the raw address, which stays valid because moving the unique_ptr into the
    // list does not move the object.
    definition->uid = g_objectRegistry ? g_objectRegistry->Add(definition.get(), STATE_DEFINITION_KIND) : ZPUID();
    definition->references = 1;
    out = definition->uid;
    m_stateDefinitions.push_back(std::move(definition));
    return true;
}

void AnimationLibrary::RemoveObject(const ZPUID& uid)
{
    if (Animation* animation = Resolve(uid))
    {
        Remove(animation);
        return;
    }
    StateDefinition* definition = ResolveStateDefinition(uid);
    if (!definition)
        return;
    // Dropping the count to 1 makes the release below destroy the definition however many holders
    // it had.
    definition->references = 1;
    ReleaseStateDefinition(uid);
}

void AnimationLibrary::ReleaseStateDefinition(const ZPUID& uid)
{
    StateDefinition* definition = ResolveStateDefinition(uid);
    if (!definition)
        return;
    if (definition->references > 1)
    {
        --definition->references;
        return;
    }
    // Unregistering comes before the erase, which destroys the definition and the uid stored in
    // it.
    if (g_objectRegistry)
        g_objectRegistry->Remove(definition->uid);
    for (auto it = m_stateDefinitions.begin(); it != m_stateDefinitions.end(); ++it)
        if (it->get() == definition)
        {
            m_stateDefinitions.erase(it);
            return;
        }
}
