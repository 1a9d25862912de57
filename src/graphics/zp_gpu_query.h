#pragma once
// GpuQuery: one Direct3D event or occlusion query that tells when the GPU has
// finished earlier work. A query still in flight cannot be reused, so one
// given up while busy goes to its kind's busy list; the graphics service
// polls those every frame and moves the finished ones into the kind's free
// pool, from which objects take their next query. Device loss empties the
// pools; after the reset every live object acquires a query again.

#include <cstdint>

class IDirect3DQuery9;

class GpuQuery
{
public:
    enum Kind : int32_t
    {
        KIND_OCCLUSION = 0,
        KIND_EVENT = 1,
        KIND_NONE = 2,
    };
    enum State : int32_t
    {
        STATE_ISSUED = 1,
        STATE_WAITED = 2,
        STATE_IDLE = 3,
    };

    // Reference count 1, idle, in the live list, with a query when one can
    // be had.
    static GpuQuery* Create(int32_t kind);
    void AddRef() { ++m_refs; }
    void Release();

    // Takes a query from the free pool or makes one; false when none.
    bool Acquire();
    // Marks the end of the work to watch.
    void Issue();
    // The occlusion count (kind 0) once finished, else 0. With done given the
    // call does not wait; without it, it waits in 1 ms sleeps while the
    // device is usable.
    uint32_t GetResult(bool* done);

    // Once per frame: finished busy queries go to their free pool.
    static void PollBusyQueries();
    // Before a device reset: every query is released.
    static void DeviceLost();
    // After the reset: every live object acquires a query, in list order.
    static void AcquireAll();

    int32_t GetKind() const { return m_kind; }
    int32_t GetState() const { return m_state; }
    IDirect3DQuery9* GetQuery() const { return m_query; }
    static uint32_t LiveCount();
    static uint32_t FreeCount(int32_t kind);
    static uint32_t BusyCount(int32_t kind);

private:
    explicit GpuQuery(int32_t kind) : m_kind(kind) {}
    ~GpuQuery();
    GpuQuery(const GpuQuery&) = delete;
    GpuQuery& operator=(const GpuQuery&) = delete;
    void DropQuery();

    int32_t m_refs = 1;
    int32_t m_kind;
    IDirect3DQuery9* m_query = nullptr;
    int32_t m_state = STATE_IDLE;
    uint32_t m_index = 0;
};
