// Animation-state definitions: the grammar, sharing by name, the follow-up
// link and the refused files.
#include "mesh/animation_test_support.h"
#include "mesh/zp_animation.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Gives the tests a way to turn definition text into a loaded StateDefinition. The folder, the
// library, the registry and the captured log come from the base fixture, so a test can also work
// on them directly when it needs ids, releases or log text.
class StateDefinitionTest : public AnimationFolderTest
{
protected:
    // Writes the text under the given name, then loads that same name; a refused load comes back
    // as null. Definitions are shared by exact name, so a second Load with a name already loaded
    // would return the earlier definition, not the new text. The id is dropped here, so tests that
    // count references call the library themselves.
    StateDefinition* Load(const std::string& text, const char* name = "a.states")
    {
        dir.Write(name, text);
        ZPUID id;
        if (!library->LoadStateDefinition(name, id))
            return nullptr;
        return library->ResolveStateDefinition(id);
    }

};

} // namespace

TEST_F(StateDefinitionTest, ReadsStatesBonesEventsAndLinks)
{
    // The text also holds what the grammar must pass over without a log entry: a comment, an
    // unknown word with a number, and an empty pair of braces inside a state. Bone names are
    // accepted with and without quotes.
    StateDefinition* definition = Load("version 2\n"
                                       "bone \"hip\"\n"
                                       "// a comment\n"
                                       "state \"Idle\" { file \"Resources\\Test\\loop10.anm\" frame0 2 frame1 20\n"
                                       "  fps 15 priority 7 flags 3 event \"step\" 4 }\n"
                                       "bone spine\n"
                                       "state \"Attack\" { link \"Idle\" 1 blend 6 link \"Walk\" 0 gaestate \"idle\"\n"
                                       "  stray 5 { } }\n");
    ASSERT_NE(definition, nullptr) << log.Text();
    ASSERT_EQ(definition->GetStateCount(), 2u);
    ASSERT_EQ(definition->bones.size(), 2u);
    EXPECT_STREQ(definition->bones[1].name.GetText(), "spine");
    AnimationState* idle = definition->GetState(0);
    EXPECT_STREQ(idle->name.GetText(), "Idle");
    EXPECT_STREQ(idle->file.GetText(), "Resources\\Test\\loop10.anm");
    EXPECT_EQ(idle->firstFrame, 2);
    EXPECT_EQ(idle->lastFrame, 20);
    EXPECT_EQ(idle->fps, 15.0f);
    EXPECT_EQ(idle->priority, 7);
    EXPECT_EQ(idle->flags, 3u);
    ASSERT_EQ(idle->events.size(), 1u);
    EXPECT_STREQ(idle->events[0].name.GetText(), "step");
    EXPECT_EQ(idle->events[0].frame, 4);
    // A plain event sets none of these itself: it starts enabled, fires when fast, and has a fired
    // count of -1, not 0.
    EXPECT_EQ(idle->events[0].enabled, 1);
    EXPECT_EQ(idle->events[0].firesWhenFast, 1);
    EXPECT_EQ(idle->events[0].firedCount, -1);
    AnimationState* attack = definition->GetState(1);
    // Attack sets neither fps nor priority, so these two are the defaults.
    EXPECT_EQ(attack->fps, 30.0f);
    EXPECT_EQ(attack->priority, 256);
    ASSERT_EQ(attack->links.size(), 2u);
    EXPECT_EQ(attack->links[0].type, 1);
    EXPECT_EQ(attack->links[0].blend, 6);
    EXPECT_EQ(attack->links[1].blend, 0);
    EXPECT_STREQ(attack->GetFollowUpName(), "idle");
    // The follow-up name "idle" matches the link to "Idle" without regard to case, and the blend
    // of 6 comes from that link.
    EXPECT_EQ(attack->followUpBlend, 6);
    // Starts at a value no link has, so the check below shows that the call wrote it. The call
    // returns the index of the link, here 0.
    int32_t blend = -5;
    EXPECT_EQ(attack->FindFollowUpLink(blend), 0);
    EXPECT_EQ(blend, 6);
    EXPECT_EQ(definition->FindState("ATTACK"), 1);
    EXPECT_EQ(definition->FindState("Run"), -1);
    // Two states have indexes 0 and 1; an index past the end gives null.
    EXPECT_EQ(definition->GetState(2), nullptr);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

TEST_F(StateDefinitionTest, GrammarEdgeCases)
{
    // Expected values describe the first state only; a second state, as in the nested braces case,
    // shows in the count alone.
    struct Case
    {
        const char* label;
        const char* text;
        uint32_t states;
        int32_t firstFrame;
        // Inner braces do not end a state: with "{ { frame0 1 } frame1 3 }" both settings reach
        // state A, giving 1 and 3. A missing closing brace keeps what was read so far.
        int32_t lastFrame;
        // Taken when gaestate is read, from the links known by then. A link written after it
        // leaves 0, and of two links to the same name the later one gives its blend, 9 and not 4.
        int32_t followUpBlend;
        size_t links;
        // A blend belongs to the link before it. In "blend 7 link "B" 0" there is none yet, so the
        // 7 is lost and the link keeps 0.
        int32_t firstLinkBlend;
    } cases[] = {
        // A setting straight after the name is applied and ends the state; the
        // frame1 after it is read at the top level and ignored.
        {"frame0 without braces", "state \"A\" frame0 5 frame1 9", 1, 5, 0, 0, 0, 0},
        {"gaestate before links", "state \"A\" { gaestate \"B\" link \"B\" 0 blend 4 }", 1, 0, 0, 0, 1, 4},
        {"gaestate after links", "state \"A\" { link \"B\" 0 blend 4 gaestate \"B\" }", 1, 0, 0, 4, 1, 4},
        {"last of two links wins", "state \"A\" { link \"B\" 0 blend 4 link \"b\" 1 blend 9 gaestate \"B\" }", 1, 0,
         0, 9, 2, 4},
        {"blend before a link", "state \"A\" { blend 7 link \"B\" 0 }", 1, 0, 0, 0, 1, 0},
        {"nested braces", "state \"A\" { { frame0 1 } frame1 3 } state \"B\" { }", 2, 1, 3, 0, 0, 0},
        {"unclosed state", "state \"A\" { frame1 3", 1, 0, 3, 0, 0, 0},
        {"empty text", "", 0, 0, 0, 0, 0, 0},
        {"state at the end", "state", 1, 0, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new name for each case, because a reused one would return the definition of the case
        // before.
        std::string name = "case" + std::to_string(n++) + ".states";
        StateDefinition* definition = Load(c.text, name.c_str());
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(definition->GetStateCount(), c.states);
        // Empty text still loads as a definition, but there is no state 0 to look at.
        if (c.states == 0)
            continue;
        AnimationState* state = definition->GetState(0);
        EXPECT_EQ(state->firstFrame, c.firstFrame);
        EXPECT_EQ(state->lastFrame, c.lastFrame);
        EXPECT_EQ(state->followUpBlend, c.followUpBlend);
        ASSERT_EQ(state->links.size(), c.links);
        if (c.links)
        {
            EXPECT_EQ(state->links[0].blend, c.firstLinkBlend);
        }
    }
}

TEST_F(StateDefinitionTest, Event2PrefixesSetTheFlags)
{
    struct Case
    {
        // Up to two leading characters act as flags. A dash in the first place disables the event,
        // a dash in the second stops it firing when fast, and a space in the first place skips to
        // the second: " -slow" stays enabled but not fast. A third dash is text, so "---x" stores
        // "-x".
        const char* second;
        uint8_t enabled;
        uint8_t fast;
        const char* stored;
    } cases[] = {
        {"plain", 1, 1, "plain"},     {"-off", 0, 1, "off"},     {"--off", 0, 0, "off"},
        {" -slow", 1, 0, "slow"},     {" keep", 1, 1, "keep"},   {"(null)", 1, 1, ""},
        {"", 1, 1, ""},               {"-", 0, 1, ""},           {"---x", 0, 0, "-x"},
    };
    // All cases become events of one state, in table order, so event i is checked against case i.
    std::string text = "state \"A\" {\n";
    for (const Case& c : cases)
        text += std::string("event2 \"e\" 3 \"(null)\" \"") + c.second + "\"\n";
    text += "}\n";
    StateDefinition* definition = Load(text);
    ASSERT_NE(definition, nullptr);
    const auto& events = definition->GetState(0)->events;
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(cases[i].second);
        EXPECT_EQ(events[i].frame, 3);
        EXPECT_STREQ(events[i].firstArgument.GetText(), "");
        EXPECT_EQ(events[i].enabled, cases[i].enabled);
        EXPECT_EQ(events[i].firesWhenFast, cases[i].fast);
        EXPECT_STREQ(events[i].secondArgument.GetText(), cases[i].stored);
    }
}

TEST_F(StateDefinitionTest, SharedByExactNameAndDestroyedByTheLastRelease)
{
    dir.Write("loop.states", "state \"Loop\" { flags 1 }");
    ZPUID first, second, other;
    ASSERT_TRUE(library->LoadStateDefinition("loop.states", first));
    // The file is emptied between the loads. Had the second load read it again, the definition
    // would have no states; the count of 1 checked below shows it did not.
    dir.Write("loop.states", "");
    ASSERT_TRUE(library->LoadStateDefinition("loop.states", second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.kind, STATE_DEFINITION_KIND);
    // Another spelling is another definition (read again, now empty).
    ASSERT_TRUE(library->LoadStateDefinition("LOOP.states", other));
    EXPECT_NE(first, other);
    EXPECT_EQ(library->ResolveStateDefinition(other)->GetStateCount(), 0u);
    library->ReleaseStateDefinition(first);
    // Two loads took two references, so the definition outlives the first release and goes with
    // the second.
    ASSERT_NE(library->ResolveStateDefinition(first), nullptr);
    EXPECT_EQ(library->ResolveStateDefinition(first)->GetStateCount(), 1u);
    library->ReleaseStateDefinition(second);
    EXPECT_EQ(library->ResolveStateDefinition(first), nullptr);
    EXPECT_FALSE(registry.IsValid(first));
    // A release with an id that is already gone must change nothing: the count of 1 is the other
    // spelling.
    library->ReleaseStateDefinition(first);
    EXPECT_EQ(library->GetStateDefinitionCount(), 1u);
}

TEST_F(StateDefinitionTest, MissingFileLogsTheCheckAndAddsNothing)
{
    // Filled beforehand, so the test can tell that a failed load leaves the caller's id as it was.
    ZPUID id(1, 2, 3, 4);
    EXPECT_FALSE(library->LoadStateDefinition("missing.states", id));
    EXPECT_EQ(id, ZPUID(1, 2, 3, 4));
    EXPECT_TRUE(log.Contains("ERROR: zp_animation, 263")) << log.Text();
    EXPECT_EQ(library->GetStateDefinitionCount(), 0u);
    EXPECT_FALSE(library->LoadStateDefinition(nullptr, id));
}

TEST_F(StateDefinitionTest, KeywordsComeWithEachLibraryAndGoWithIt)
{
    // The parser outlives the library, so this reference stays usable across the reset. Its
    // keywords do not: the count falls to 0 with the library and the next library adds them again.
    ZP_PARSER& parser = GetStateDefinitionParser();
    EXPECT_GE(parser.FindKeyword("event2"), 0);
    library.reset();
    EXPECT_EQ(parser.GetKeywordCount(), 0u);
    library = std::make_unique<AnimationLibrary>();
    EXPECT_GE(parser.FindKeyword("gaestate"), 0);
    StateDefinition* definition = Load("state \"A\" {\n frame1 4\n}\n");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetState(0)->lastFrame, 4);
}

TEST_F(StateDefinitionTest, ReplaceStatesCopiesEveryState)
{
    StateDefinition* definition = Load("state \"A\" { } state \"B\" { }");
    ASSERT_NE(definition, nullptr);
    EXPECT_FALSE(definition->ReplaceStates(nullptr));
    std::vector<AnimationState> replacement(1);
    replacement[0].name = "C";
    replacement[0].nameHash = 7;
    replacement[0].events.resize(2);
    EXPECT_TRUE(definition->ReplaceStates(&replacement));
    ASSERT_EQ(definition->GetStateCount(), 1u);
    EXPECT_STREQ(definition->GetState(0)->name.GetText(), "C");
    // The events are copied along with the name, and the two old states are replaced, not added
    // to.
    EXPECT_EQ(definition->GetState(0)->events.size(), 2u);
}
