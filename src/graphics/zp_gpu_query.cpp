/*
 * Moves Direct3D queries between GpuQuery objects and per-kind lists shared by the whole process.
 * Acquire takes a query from the free list or asks the device for one. Issue swaps out a query the
 * GPU is still working on instead of waiting for it, and PollBusyQueries later returns that query
 * to the free list. GetResult reads the answer, at once or by waiting. The lists have no lock, so
 * use from several threads needs outside synchronisation.
 */
#include "graphics/zp_gpu_query.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_file.h"

#include <vector>

namespace {

std::vector<GpuQuery*> g_live;
std::vector<IDirect3DQuery9*> g_free[2];
std::vector<IDirect3DQuery9*> g_busy[2];

// Guards the two-element list arrays: kinds 0 and 1 index them, while KIND_NONE is 2 and would run
// past the end.
bool PooledKind(int32_t kind)
{
    return kind == GpuQuery::KIND_OCCLUSION || kind == GpuQuery::KIND_EVENT;
}

void ReleaseAll(std::vector<IDirect3DQuery9*>& list)
{
    for (IDirect3DQuery9* query : list)
        query->Release();
    list.clear();
}

} // namespace

GpuQuery* GpuQuery::Create(int32_t kind)
{
    auto* query = new GpuQuery(kind);
    query->m_index = uint32_t(g_live.size());
    g_live.push_back(query);
    query->Acquire();
    return query;
}

GpuQuery::~GpuQuery()
{
    DropQuery();
    // The last live entry takes this one's place.
    if (m_index < g_live.size() && g_live[m_index] == this)
    {
        // Removal without shifting: with four live objects, deleting index 1 moves the object at
        // index 3 to slot 1 and rewrites its m_index, so its own later removal still finds it.
        GpuQuery* last = g_live.back();
        g_live[m_index] = last;
        last->m_index = m_index;
        g_live.pop_back();
    }
}

void GpuQuery::Release()
{
    if (--m_refs <= 0)
        delete this;
}

void GpuQuery::DropQuery()
{
    if (m_query)
        m_query->Release();
    m_query = nullptr;
}

bool GpuQuery::Acquire()
{
    m_state = STATE_IDLE;
    if (!PooledKind(m_kind))
        return false;
    std::vector<IDirect3DQuery9*>& pool = g_free[m_kind];
    if (!pool.empty())
    {
        m_query = pool.back();
        pool.pop_back();
        return true;
    }
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    IDirect3DQuery9* query = nullptr;
    D3DQUERYTYPE type = m_kind == KIND_OCCLUSION ? D3DQUERYTYPE_OCCLUSION : D3DQUERYTYPE_EVENT;
    if (!device || FAILED(device->CreateQuery(type, &query)) || !query)
        return false;
    // GetResult reads into one 32-bit variable, so a query whose answer needs more than 4 bytes is
    // refused.
    if (query->GetDataSize() > 4)
    {
        query->Release();
        return false;
    }
    m_query = query;
    return true;
}

void GpuQuery::Issue()
{
    if (!m_query && !Acquire())
        return;
    if (m_state == STATE_ISSUED || m_state == STATE_WAITED)
    {
        // S_FALSE means the GPU has not finished the earlier issue. That query is parked and
        // another one taken, so reissuing does not stall.
        if (m_query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
        {
            g_busy[m_kind].push_back(m_query);
            m_query = nullptr;
            if (!Acquire())
                return;
        }
    }
    if (!PooledKind(m_kind))
        return;
    if (m_kind == KIND_EVENT)
        m_state = STATE_ISSUED;
    if (SUCCEEDED(m_query->Issue(D3DISSUE_END)))
        m_state = STATE_ISSUED;
    else
    {
        m_state = STATE_IDLE;
        DropQuery();
    }
}

uint32_t GpuQuery::GetResult(bool* done)
{
    if (done)
        *done = false;
    if (!m_query || (m_state != STATE_ISSUED && m_state != STATE_WAITED))
        return 0;
    m_state = STATE_WAITED;
    uint32_t data = 0;
    HRESULT answer = m_query->GetData(&data, sizeof data, D3DGETDATA_FLUSH);
    if (answer == D3DERR_DEVICELOST)
        return 0;
    while (answer == S_FALSE)
    {
        // A caller that passed done gets 0 with done false and may ask again, as the state stays
        // STATE_WAITED.
        if (done)
            return 0;
        bool needsReset = false;
        if (!g_graphics || !g_graphics->CheckDeviceInternalError(needsReset))
            return 0;
        Sleep(1);
        answer = m_query->GetData(&data, sizeof data, D3DGETDATA_FLUSH);
        if (answer == D3DERR_DEVICELOST)
            return 0;
    }
    if (done)
        *done = true;
    m_state = STATE_IDLE;
    return m_kind == KIND_OCCLUSION ? data : 0;
}

void GpuQuery::PollBusyQueries()
{
    bool flush = true;
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        std::vector<IDirect3DQuery9*>& busy = g_busy[kind];
        size_t kept = 0;
        for (IDirect3DQuery9* query : busy)
        {
            // One flush pushes the pending commands to the GPU, so the first query polled carries
            // it and the rest go without.
            HRESULT answer = query->GetData(nullptr, 0, flush ? D3DGETDATA_FLUSH : 0);
            flush = false;
            if (answer == S_FALSE)
                busy[kept++] = query;
            else
                g_free[kind].push_back(query);
        }
        busy.resize(kept);
    }
}

void GpuQuery::DeviceLost()
{
    for (GpuQuery* query : g_live)
        query->DropQuery();
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        ReleaseAll(g_free[kind]);
        ReleaseAll(g_busy[kind]);
    }
}

void GpuQuery::AcquireAll()
{
    for (GpuQuery* query : g_live)
    {
        query->DropQuery();
        query->Acquire();
    }
}

uint32_t GpuQuery::LiveCount()
{
    return uint32_t(g_live.size());
}

uint32_t GpuQuery::FreeCount(int32_t kind)
{
    return PooledKind(kind) ? uint32_t(g_free[kind].size()) : 0;
}

uint32_t GpuQuery::BusyCount(int32_t kind)
{
    return PooledKind(kind) ? uint32_t(g_busy[kind].size()) : 0;
}
