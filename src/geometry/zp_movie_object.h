#pragma once
// The face of a movie object (a player of pre-authored movie files) that the
// geometry service's movie operations use. The movie class itself derives
// from it and gives the service its maker.

#include "Headers/zp_igobject.h"
#include "kernel/zp_string.h"

class ZP_GEOMETRY;

class ZPMovieObject : public ZPIGObject
{
public:
    // Loads the movie file; false when it cannot be played.
    virtual bool LoadMovie(const char* fileName) = 0;
    virtual void StartMovie(int32_t /*argument*/) {}

    uint32_t movieNameHash = 0;
    CString movieFileName;
};

// Makes an unloaded movie object; null when none can be made.
using MovieObjectMaker = ZPMovieObject* (*)(ZP_GEOMETRY* owner);
