// Movie objects started by file name and steered by id, and the model
// queries the service answers itself.

#include "geometry/zp_geometry.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"

namespace {

MovieObjectMaker s_movieMaker = nullptr;

} // namespace

void ZP_GEOMETRY::SetMovieObjectMaker(MovieObjectMaker maker)
{
    s_movieMaker = maker;
}

bool ZP_GEOMETRY::CreateMovieObject(const char* fileName, ZPUID& out, bool start)
{
    if (!fileName || !s_movieMaker)
        return false;
    ZPMovieObject* movie = s_movieMaker(this);
    if (!movie)
        return false;
    movie->movieNameHash = ElfHashNoCase(fileName);
    movie->movieFileName = fileName;
    if (!movie->LoadMovie(fileName))
    {
        delete movie;
        return false;
    }
    out = g_objectRegistry ? g_objectRegistry->Add(movie, 68) : ZPUID();
    movie->uid = out;
    if (g_sceneGraph)
        g_sceneGraph->RefreshEditor();
    if (start)
        movie->StartMovie(1);
    return true;
}

namespace {

// The first listed movie with exactly that id.
ZPIGObject* FindMovie(MovieList& list, const ZPUID& id)
{
    for (ZPIGObject* object : list.movies)
        if (object && object->uid == id)
            return object;
    return nullptr;
}

} // namespace

bool ZP_GEOMETRY::StartMovieObject(const ZPUID& id, int32_t argument)
{
    ZPIGObject* object = FindMovie(movies, id);
    if (!object)
        return false;
    if (auto* movie = dynamic_cast<ZPMovieObject*>(object))
        movie->StartMovie(argument);
    return true;
}

bool ZP_GEOMETRY::SetMovieObjectMatrix(const ZPUID& id, const Matrix4& matrix)
{
    ZPIGObject* object = FindMovie(movies, id);
    if (!object)
        return false;
    object->worldMatrix = matrix;
    return true;
}

bool ZP_GEOMETRY::SetMovieObjectFlags(const ZPUID& id, uint32_t flags)
{
    ZPIGObject* object = FindMovie(movies, id);
    if (!object)
        return false;
    object->dwflags = flags;
    return true;
}

void ZP_GEOMETRY::ProcessMovieObjects()
{
    // A movie may leave the list while it runs: walk by index over what is
    // there at each step.
    for (uint32_t i = 0; i < movies.movies.GetCount(); ++i)
        if (ZPIGObject* object = movies.movies[i])
            object->Process();
}

const char* ZP_GEOMETRY::GetModelName(const ZPUID& model)
{
    const XMeshModel* found = ModelLibrary::ResolveModel(model);
    return found ? found->name.GetText() : "";
}

int32_t ZP_GEOMETRY::GetModelIndex(const ZPUID& model)
{
    const XMeshModel* found = ModelLibrary::ResolveModel(model);
    return found && found->meshIndex >= 0 ? found->meshIndex : 0;
}
