// The resource-string table: ids and values, repeated ids, case-insensitive
// lookups, comments, and a missing file.

#include "kernel/zp_resource_strings.h"
#include "kernel/zp_resource_reader.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Flattens the table into plain pairs, so one comparison covers ids, values and their order.
std::vector<std::pair<std::string, std::string>> Parse(const std::string& text)
{
    CDynamicArray<ResourceStringRecord> table;
    ParseResourceStrings(text.data(), text.size(), table);
    std::vector<std::pair<std::string, std::string>> out;
    for (const ResourceStringRecord& r : table)
        out.emplace_back(r.id.GetText(), r.text.GetText());
    return out;
}

// Serves one in-memory text under one exact name and answers NotFound to the rest. The name match
// respects case, so the loader has to pass its argument on unchanged. Both fields are public so
// that a test can swap the text between loads.
class TextReader final : public IResourceReader
{
public:
    std::string name, text;
    ResourceReadResult ReadWholeResource(const char* asked, CDynamicArray<unsigned char>& bytes,
                                         CString& reported) override
    {
        if (name != asked)
            return ResourceReadResult::NotFound;
        // The size must be set before the copy, since std::copy writes into existing elements and
        // does not grow the array.
        bytes.SetSize(uint32_t(text.size()));
        std::copy(text.begin(), text.end(), bytes.GetData());
        reported = asked;
        return ResourceReadResult::Ok;
    }
};

} // namespace

TEST(ResourceStrings, PairsOfBareWordsAndTheirNextToken)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        std::string text;
        Pairs pairs;
    };
    // A value may be quoted text, a bare word or a number, and backslashes inside quotes stay as
    // they are. In the row with 5 "skip" d "yes", neither the number nor the quoted text can start
    // a pair, so d is the first id.
    const Case cases[] = {
        {"a \"x.png\"\nb \"Resources\\Interface\\y.t\"", {{"a", "x.png"}, {"b", "Resources\\Interface\\y.t"}}},
        {"font_for_icon 12\nname word", {{"font_for_icon", "12"}, {"name", "word"}}},
        // Comments and preprocessor lines are skipped; numbers are no ids.
        {"// a \"no\"\n#define b \"no\"\n/* c \"no\" */ 5 \"skip\" d \"yes\"", {{"d", "yes"}}},
        // An id at the end without a value is dropped.
        {"a \"1\" b", {{"a", "1"}}},
        {"", {}},
        // An unterminated text ends at the line end.
        {"a \"open\nb \"2\"", {{"a", "open"}, {"b", "2"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.pairs) << c.text;
}

TEST(ResourceStrings, ARepeatedIdLogsAndKeepsTheFirst)
{
    LogCapture log;
    // Ids are compared with case while parsing, so "A" is stored beside "a". The third line
    // repeats "a" exactly: its value 3 is dropped and one log line is written.
    EXPECT_EQ(Parse("a \"1\"\nA \"2\"\na \"3\"\n"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"A", "2"}}));
    EXPECT_EQ(log.Count("Dublicate string Id: a"), 1u) << log.Text();
}

TEST(ResourceStrings, LoadedOnceAndLookedUpWithoutRegardToCase)
{
    TextReader reader;
    reader.name = "system\\resources.ini";
    reader.text = "Resource_Icon \"icon.png\"\nother \"o.png\"\n";
    ScopedResourceReader use(&reader);
    // The table outlives a single test, so it is emptied before the load whose result is checked.
    ClearResourceStrings();
    ASSERT_TRUE(LoadResourceStrings("system\\resources.ini"));
    EXPECT_STREQ(GetResourceString("resource_icon"), "icon.png");
    EXPECT_STREQ(GetResourceString("OTHER"), "o.png");
    EXPECT_EQ(GetResourceString("missing"), nullptr);
    EXPECT_EQ(GetResourceString(nullptr), nullptr);
    // Once per process: a second load changes nothing.
    reader.text = "other \"changed\"\n";
    // The reader could serve the new text, yet the load reports false and the old value for
    // "other" stays.
    EXPECT_FALSE(LoadResourceStrings("system\\resources.ini"));
    EXPECT_STREQ(GetResourceString("other"), "o.png");
    // Makes an id that was just found disappear, and leaves no entries behind for later tests.
    ClearResourceStrings();
    EXPECT_EQ(GetResourceString("other"), nullptr);
}

TEST(ResourceStrings, AMissingFileGivesAnEmptyTableAndALogLine)
{
    TextReader reader;
    // The reader knows no other name, so the load below gets NotFound for the file it asks for.
    reader.name = "elsewhere";
    ScopedResourceReader use(&reader);
    ClearResourceStrings();
    // Has to exist before the load, or the log line would be written before anything captures it.
    LogCapture log;
    EXPECT_FALSE(LoadResourceStrings("system\\resources.ini"));
    EXPECT_TRUE(log.Contains("system\\resources.ini")) << log.Text();
    EXPECT_EQ(GetResourceString("resource_icon"), nullptr);
    ClearResourceStrings();
}
