#include "platform/d3d9/gl/gl_objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void NoticeToStderr(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

GlNoticeFunction s_notice = NoticeToStderr;

} // namespace

void SetGlNotice(GlNoticeFunction notice)
{
    s_notice = notice ? notice : NoticeToStderr;
}

void GlNotice(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    s_notice(line);
}

GlPrivateData::~GlPrivateData()
{
    for (Entry& entry : m_entries)
        if (entry.object)
            entry.object->Release();
}

HRESULT GlPrivateData::Set(REFGUID guid, const void* data, DWORD size, DWORD flags)
{
    if (!data && size != 0)
        return D3DERR_INVALIDCALL;
    bool isObject = (flags & D3DSPD_IUNKNOWN) != 0;
    if (isObject && (size != sizeof(IUnknown*) || !data))
        return D3DERR_INVALIDCALL;
    Free(guid);
    Entry entry;
    entry.guid = guid;
    if (isObject)
    {
        std::memcpy(&entry.object, data, sizeof entry.object);
        if (entry.object)
            entry.object->AddRef();
    }
    else if (size)
        entry.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_entries.push_back(std::move(entry));
    return D3D_OK;
}

HRESULT GlPrivateData::Get(REFGUID guid, void* data, DWORD* size) const
{
    if (!size)
        return D3DERR_INVALIDCALL;
    for (const Entry& entry : m_entries)
    {
        if (!(entry.guid == guid))
            continue;
        DWORD needed = entry.object ? DWORD(sizeof(IUnknown*)) : DWORD(entry.bytes.size());
        if (!data || *size < needed)
        {
            *size = needed;
            return data ? D3DERR_MOREDATA : D3D_OK;
        }
        if (entry.object)
        {
            entry.object->AddRef();
            std::memcpy(data, &entry.object, sizeof entry.object);
        }
        else if (needed)
            std::memcpy(data, entry.bytes.data(), needed);
        *size = needed;
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

HRESULT GlPrivateData::Free(REFGUID guid)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (!(m_entries[i].guid == guid))
            continue;
        if (m_entries[i].object)
            m_entries[i].object->Release();
        m_entries.erase(m_entries.begin() + long(i));
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}
