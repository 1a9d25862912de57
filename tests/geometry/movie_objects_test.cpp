// The geometry service's movie objects: made by the movie class's maker and
// loaded by file name, steered by id through the movie list, and stepped once
// per frame in list order.
#include "geometry_test_support.h"

#include "geometry/zp_movie_object.h"
#include "kernel/zp_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace geometry_test;

namespace {

// The log is one static shared by every movie and test in the program, so the fixture empties it
// before each test. Without that, entries of an earlier test would break the comparisons.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// This count is never reset, so a test takes its value first and compares with that, not with
// zero.
int& Alive()
{
    static int alive = 0;
    return alive;
}

// A movie that loads any name but "broken.mov" and records what it is asked.
class MovieStandIn : public ZPMovieObject
{
public:
    MovieStandIn() { ++Alive(); }
    ~MovieStandIn() override { --Alive(); }
    // The entry is written before the answer is known, so a refused load is logged too. The name
    // must not be null, because it goes straight into a string.
    bool LoadMovie(const char* fileName) override
    {
        Events().push_back(std::string("load ") + fileName);
        return std::string(fileName) != "broken.mov";
    }
    // The text is built from movieFileName, so "start intro.mov 1" also proves that the name was
    // stored before the movie was started.
    void StartMovie(int32_t argument) override
    {
        Events().push_back("start " + std::string(movieFileName.GetText()) + " " + std::to_string(argument));
    }
    void Process() override { Events().push_back("process " + std::string(movieFileName.GetText())); }
};

ZPMovieObject* MakeMovie(ZP_GEOMETRY*)
{
    return new MovieStandIn;
}

class MovieObjectsTest : public GeometryTest
{
protected:
    MovieObjectsTest()
    {
        Events().clear();
        ZP_GEOMETRY::SetMovieObjectMaker(&MakeMovie);
    }
    // The list is emptied before the movies are deleted, so it never holds dead pointers, and each
    // uid is taken out of the registry while the movie can still be read.
    ~MovieObjectsTest() override
    {
        geometry.movies.movies.SetSize(0);
        for (ZPMovieObject* movie : made)
        {
            registry.Remove(movie->uid);
            delete movie;
        }
        ZP_GEOMETRY::SetMovieObjectMaker(nullptr);
    }

    // A movie made and, as a movie does itself, entered in the list.
    ZPUID Start(const char* fileName, bool start)
    {
        ZPUID id;
        EXPECT_TRUE(geometry.CreateMovieObject(fileName, id, start)) << fileName;
        auto* movie = static_cast<ZPMovieObject*>(registry.Resolve(id));
        made.push_back(movie);
        geometry.movies.movies.Add(movie);
        return id;
    }

    // Kept in order of creation, so made[0] is the first movie started. The destructor deletes
    // what is listed here.
    std::vector<ZPMovieObject*> made;
};

} // namespace

TEST_F(MovieObjectsTest, AMovieIsLoadedRegisteredAndStartedWhenAsked)
{
    const ZPUID id = Start("intro.mov", true);
    EXPECT_EQ(id.kind, 68u);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->uid, id);
    EXPECT_EQ(made[0]->movieFileName, CString("intro.mov"));
    // The upper-case name gives the same hash as the stored lower-case one, so a lookup by hash
    // ignores case.
    EXPECT_EQ(made[0]->movieNameHash, ElfHashNoCase("INTRO.MOV"));
    Start("quiet.mov", false);
    EXPECT_EQ(Events(), (std::vector<std::string>{"load intro.mov", "start intro.mov 1", "load quiet.mov"}));
}

TEST_F(MovieObjectsTest, AMovieThatFailsToLoadLeavesNothingBehind)
{
    const int alive = Alive();
    // The next serial must not move: a movie that fails to load may not use up a registry number.
    const uint32_t before = registry.GetNextSerial();
    ZPUID id;
    EXPECT_FALSE(geometry.CreateMovieObject("broken.mov", id, true));
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(Alive(), alive);
    EXPECT_EQ(registry.GetNextSerial(), before);
    EXPECT_FALSE(geometry.CreateMovieObject(nullptr, id, true));
    ZP_GEOMETRY::SetMovieObjectMaker(nullptr);
    EXPECT_FALSE(geometry.CreateMovieObject("intro.mov", id, true));
}

TEST_F(MovieObjectsTest, SteeringFindsTheFirstListedMovieWithThatId)
{
    const ZPUID first = Start("a.mov", false);
    const ZPUID second = Start("b.mov", false);
    // A second list entry of the first movie's id, made of the second movie.
    MovieStandIn twin;
    // The list is now a, b, twin, and the twin shares the uid of a without being registered. A
    // search that did not stop at the first match would reach it.
    twin.uid = first;
    twin.movieFileName = "twin.mov";
    geometry.movies.movies.Add(&twin);
    Events().clear();
    Matrix4 placed;
    placed(3, 0) = 5.0f;
    // It has the same kind as the real movies, so only the other parts of the id can make the
    // search miss.
    const ZPUID missing(68, 99, 99, 99);
    const struct
    {
        const char* what;
        ZPUID id;
        bool found;
    } cases[] = {{"first", first, true}, {"second", second, true}, {"missing", missing, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(geometry.StartMovieObject(c.id, 7), c.found) << c.what;
        EXPECT_EQ(geometry.SetMovieObjectMatrix(c.id, placed), c.found) << c.what;
        EXPECT_EQ(geometry.SetMovieObjectFlags(c.id, 0x30u), c.found) << c.what;
    }
    EXPECT_EQ(Events(), (std::vector<std::string>{"start a.mov 7", "start b.mov 7"}));
    EXPECT_EQ(made[0]->worldMatrix(3, 0), 5.0f);
    EXPECT_EQ(made[0]->dwflags, 0x30u);
    // The twin, listed later, is untouched.
    EXPECT_EQ(twin.worldMatrix(3, 0), 0.0f);
    EXPECT_NE(twin.dwflags, 0x30u);
    // The twin is a local and dies before the fixture's destructor runs, so it is cut from the
    // list while it still exists.
    geometry.movies.movies.SetSize(2);
}

TEST_F(MovieObjectsTest, EveryListedMovieStepsOncePerFrameInListOrder)
{
    Start("a.mov", false);
    Start("b.mov", false);
    Events().clear();
    geometry.ProcessMovieObjects();
    EXPECT_EQ(Events(), (std::vector<std::string>{"process a.mov", "process b.mov"}));
}
