// Reading movie files: the header attributes, the object chunks and the
// frame data behind them.
#include "objects/effects/zp_go_movie.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/effects/zp_go_particles_flow.h"
#include "objects/model/zp_go_bones.h"
#include "objects/model/zp_go_cameratrack.h"
#include "objects/model/zp_go_mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Movie files above this size are refused before they are read.
constexpr int32_t kMaxMovieFileBytes1 = 256 * 1024 * 1024;

float MovieFileF32(const uint8_t* p)
{
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The folder part of a file name, up to and including its last separator.
CString MovieFolderOf(const char* fileName)
{
    const char* slash = std::strrchr(fileName, '/');
    const char* backslash = std::strrchr(fileName, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? CString(fileName, last + 1) : CString();
}

// A bounded stream over the bytes of a reader, for the attribute lists and
// the mesh parts; what it reads moves the reader on.
class MovieReaderStream final : public IAttributeStream
{
public:
    explicit MovieReaderStream(BinaryReader& reader) : m_reader(reader) {}
    bool Read(void* buffer, uint32_t count) override { return m_reader.ReadBytes(buffer, count); }
    uint64_t GetRemaining() const override { return m_reader.GetRemaining(); }

private:
    BinaryReader& m_reader;
};

} // namespace

bool ZPGoMovie::ProcessFile(const char* fileName)
{
    Clear();
    movieFileName = fileName ? fileName : "";
    MovieReadingFlag = true;
    Clear();
    frameAccumulator = 0.0f;
    if (!fileName)
    {
        LogError("ZP_MOVIE::ProcessFile( invalid file name )");
        MovieReadingFlag = false;
        return false;
    }
    ZP_IO_HANDLE handle;
    handle.value = -1;
    if (g_ioService)
        handle = g_ioService->OpenResource(fileName);
    if (handle.value == -1)
    {
        LogError("cant open file: %s", fileName);
        MovieReadingFlag = false;
        return false;
    }
    const int32_t size = g_ioService->GetResourceSize(handle.value, handle.kind);
    CString openName = g_ioService->GetResourceName(handle.value, handle.kind);
    std::vector<uint8_t> bytes;
    bool read = size >= 0 && size <= kMaxMovieFileBytes1;
    if (read)
    {
        bytes.resize(size_t(size));
        read = size == 0 || g_ioService->ReadResource(handle.value, handle.kind, uint32_t(size), bytes.data());
    }
    g_ioService->CloseResource(handle.value, handle.kind);
    if (!read)
    {
        LogError("movie file format error: %s", openName.GetText() ? openName.GetText() : "");
        MovieReadingFlag = false;
        return false;
    }
    const bool ok = ReadChunks(bytes.data(), uint32_t(bytes.size()), openName.GetText() ? openName.GetText() : "");
    MovieReadingFlag = false;
    return ok;
}

bool ZPGoMovie::ProcessBytes(const uint8_t* data, uint32_t size, const char* fileName)
{
    Clear();
    movieFileName = fileName ? fileName : "";
    MovieReadingFlag = true;
    frameAccumulator = 0.0f;
    const bool ok = ReadChunks(data, size, fileName ? fileName : "");
    MovieReadingFlag = false;
    return ok;
}

bool ZPGoMovie::ReadChunks(const uint8_t* data, uint32_t size, const char* fileName)
{
    BinaryReader reader(data, size);
    uint32_t id = 0, chunkSize = 0;
    if (!reader.ReadU32(id) || !reader.ReadU32(chunkSize))
    {
        ZP_LOG_CHECK_FAILED("zp_go_movie");
        return false;
    }
    if (id != MOVIE_CHUNK_HEADER)
    {
        LogError("movie file format error: %s", fileName);
        return false;
    }
    uint32_t attributeCount = 0;
    MovieReaderStream stream(reader);
    if (!reader.ReadU32(attributeCount) || !attributes.Load(attributeCount, stream))
    {
        ZP_LOG_CHECK_FAILED("zp_go_movie");
        return false;
    }
    const int32_t frames = attributes.Find("AnimationFrames") >= 0 ? std::atoi(attributes.GetString("AnimationFrames")) : 0;
    if (attributes.Find("Fps") >= 0)
    {
        const float fps = float(std::atof(attributes.GetString("Fps")));
        frameDuration = fps != 0.0f ? 1.0f / fps : 0.0f;
    }
    if (!geometry)
    {
        ZP_LOG_CHECK_FAILED("zp_go_movie");
        return false;
    }
    char setName[64];
    static uint32_t s_setCounter = 0;
    std::snprintf(setName, sizeof setName, "movie.set.%u", ++s_setCounter);
    meshSetId = geometry->meshes.CreateNamedVirtualMesh(setName);
    CurrentModelFolder = MovieFolderOf(fileName);

    auto fail = [&]() {
        if (meshSetId >= 0)
            geometry->ReleaseMesh(meshSetId);
        meshSetId = -1;
        CurrentModelFolder = CString();
        ZP_LOG_CHECK_FAILED("zp_go_movie");
        return false;
    };
    auto adopt = [&](const ZPUID& child) {
        objects.Add(child);
        states.emplace_back();
        if (g_sceneGraph)
            g_sceneGraph->AttachObject(uid, child);
    };
    bool truncated = false;
    for (;;)
    {
        if (!reader.ReadU32(id) || !reader.ReadU32(chunkSize))
        {
            truncated = reader.GetRemaining() != 0;
            break;
        }
        if (id == MOVIE_CHUNK_END)
            break;
        if (id == MOVIE_CHUNK_MESH)
        {
            if (chunkSize > reader.GetRemaining())
            {
                truncated = true;
                break;
            }
            BinaryReader body(reader.ReadSpan(chunkSize), chunkSize);
            MovieReaderStream partStream(body);
            const uint32_t header[2] = {id, chunkSize};
            const int32_t part = geometry->meshes.AddMeshResource(meshSetId, header, partStream);
            ZPUID meshId;
            if (part < 0 || !geometry->CreateObjectByType(meshId, 3, nullptr, nullptr))
                return fail();
            auto* mesh = dynamic_cast<ZPMesh*>(ZPIGObject::FromUid(meshId));
            const int32_t ref[2] = {meshSetId, part};
            ZPMeshResource* resource = geometry->meshes.GetMeshPart(ref);
            if (!mesh || !resource)
                return fail();
            mesh->attributes.Copy(&resource->attributes);
            mesh->SetMesh(setName, part);
            mesh->AddToScene();
            mesh->dwflags |= GOFLAG_NOT_SAVED;
            mesh->dwflags &= ~GOFLAG_SELECTED;
            mesh->name = mesh->attributes.GetString("name");
            adopt(meshId);
            if (ZPIGObject::FromUid(skeleton) && mesh->attributes.Find("bones") >= 0 && g_sceneGraph)
                g_sceneGraph->AttachObject(skeleton, meshId);
        }
        else if (id == MOVIE_CHUNK_LIGHT)
        {
            const uint8_t* record = reader.ReadSpan(MOVIE_LIGHT_RECORD_BYTES);
            uint32_t textLength = 0;
            bool ok = record != nullptr;
            for (int text = 0; ok && text < 2; ++text)
                ok = reader.ReadU32(textLength) && reader.Skip(textLength);
            if (!ok)
            {
                truncated = true;
                break;
            }
            ZPUID lightId;
            if (!geometry->CreateObjectByType(lightId, 4, nullptr, nullptr))
                return fail();
            auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(lightId));
            if (!light)
                return fail();
            light->SetPosition(Vector3(MovieFileF32(record + 52), MovieFileF32(record + 56), MovieFileF32(record + 60)));
            auto colour = [&](D3DCOLORVALUE& c, uint32_t at) {
                c.r = MovieFileF32(record + at);
                c.g = MovieFileF32(record + at + 4);
                c.b = MovieFileF32(record + at + 8);
                c.a = MovieFileF32(record + at + 12);
            };
            colour(light->light.Diffuse, 4);
            colour(light->light.Specular, 20);
            colour(light->light.Ambient, 36);
            light->light.Range = MovieFileF32(record + 76);
            light->light.Attenuation0 = MovieFileF32(record + 84);
            const uint32_t type = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                                  uint32_t(record[3]) << 24;
            if (type <= 2)
                light->light.Type = D3DLIGHTTYPE(type);
            const float to[6] = {light->light.Diffuse.r, light->light.Diffuse.g, light->light.Diffuse.b, 0.0f,
                                 light->light.Attenuation0, light->light.Range};
            light->StartFade(to, frameDuration);
            light->dwflags |= GOFLAG_NOT_SAVED;
            light->ClearFlags(GOFLAG_VISIBLE, false);
            adopt(lightId);
        }
        else if (id == MOVIE_CHUNK_SKELETON)
        {
            if (chunkSize > reader.GetRemaining())
            {
                truncated = true;
                break;
            }
            const uint8_t* body = reader.ReadSpan(chunkSize);
            if (ZPIGObject::FromUid(skeleton) && g_sceneGraph)
                g_sceneGraph->DeleteObject(skeleton);
            skeleton = ZPUID();
            ZPUID bonesId;
            if (!geometry->CreateObjectByType(bonesId, 9, "bones movie", nullptr))
                return fail();
            auto* bones = dynamic_cast<ZPBones*>(ZPIGObject::FromUid(bonesId));
            if (!bones)
                return fail();
            skeleton = bonesId;
            bones->SetMovieMode(true, 0.0f);
            bones->BeginMovie(body, chunkSize);
            bones->ClearFlags(GOFLAG_VISIBLE, false);
            bones->dwflags |= GOFLAG_NOT_SAVED;
            if (g_sceneGraph)
                g_sceneGraph->AttachObject(uid, bonesId);
        }
        else if (id == MOVIE_CHUNK_CAMERA_TRACK)
        {
            uint32_t count = 0, keys = 0;
            ZP_ATTRIBUTES trackAttributes;
            if (!reader.ReadU32(count) || !reader.ReadU32(keys) || !trackAttributes.Load(count, stream) ||
                uint64_t(keys) * 32 > reader.GetRemaining())
            {
                truncated = true;
                break;
            }
            ZPUID trackId;
            if (!geometry->CreateObjectByType(trackId, 17, nullptr, nullptr))
                return fail();
            auto* track = dynamic_cast<ZPCameraTrack*>(ZPIGObject::FromUid(trackId));
            if (!track)
                return fail();
            track->attributes.Copy(&trackAttributes);
            track->SetKeyCount(keys);
            for (uint32_t k = 0; k < keys; ++k)
            {
                const uint8_t* key = reader.ReadSpan(32);
                track->SetKey(k, Quaternion(MovieFileF32(key), MovieFileF32(key + 4), MovieFileF32(key + 8), MovieFileF32(key + 12)),
                              Vector3(MovieFileF32(key + 16), MovieFileF32(key + 20), MovieFileF32(key + 24)), MovieFileF32(key + 28));
            }
            adopt(trackId);
            track->UpdateFps();
            track->Play(true, true);
            track->dwflags |= GOFLAG_NOT_SAVED;
        }
        else if (id == MOVIE_CHUNK_PARTICLE_FLOW)
        {
            uint32_t count = 0, reserved = 0;
            ZP_ATTRIBUTES flowAttributes;
            if (!reader.ReadU32(count) || !reader.ReadU32(reserved) || !flowAttributes.Load(count, stream))
            {
                truncated = true;
                break;
            }
            ZPUID flowId;
            if (!geometry->CreateObjectByType(flowId, int32_t(PARTICLES_FLOW_KIND), nullptr, nullptr))
                return fail();
            auto* flow = ZPParticlesFlow::FromUid(flowId);
            if (!flow)
                return fail();
            flow->attributes.Copy(&flowAttributes);
            flow->LoadFromAttributes();
            flow->AddToScene();
            flow->dwflags |= GOFLAG_NOT_SAVED;
            flow->name = flow->attributes.GetString("name");
            adopt(flowId);
        }
        else
        {
            if (chunkSize > reader.GetRemaining())
            {
                truncated = true;
                break;
            }
            reader.Skip(chunkSize);
        }
    }
    // A file that ends inside the object chunks keeps what was read and has
    // no frame data.
    frameData.clear();
    if (!truncated)
        frameData.assign(data + reader.GetPosition(), data + size);
    readPointer = -1;
    frameIndex = 0;
    frameCount = frames > 0 ? uint32_t(frames) : 0;
    CurrentModelFolder = CString();
    return true;
}
