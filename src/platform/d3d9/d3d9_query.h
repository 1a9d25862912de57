#pragma once
// A query object's rules, once for every back end: the size of each type's
// answer, the Issue marks each type takes, and what GetData answers with a
// bad buffer, before the first Issue, between a BEGIN and its END, and after
// an answer. A back end adds only its GPU work: start and end what it
// watches, and tell whether it has finished and with what value.
//
// GetData answers only what an END issued: before the first END, and
// between a BEGIN (occlusion and disjoint queries only) and its END, it is
// refused, as there is nothing it could ever answer. END issues the query,
// with or without a BEGIN (an occlusion query ended without one counts
// nothing); GetData then answers S_FALSE until the back end has finished,
// then S_OK with the value (an event TRUE), and keeps answering that value
// until the next mark. While the device is lost GetData answers
// D3DERR_DEVICELOST, whatever else holds.

#include "platform/d3d9/d3d9_unknown.h"

#include <cstdint>

// Bytes of a query type's answer; 0 for a type no back end answers.
DWORD QueryDataSize(D3DQUERYTYPE type);

class FrontQuery : public D3DUnknown<IDirect3DQuery9>
{
public:
    D3DQUERYTYPE GetType() override { return type_; }
    DWORD GetDataSize() override { return QueryDataSize(type_); }
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

protected:
    explicit FrontQuery(D3DQUERYTYPE type) : type_(type) {}

    // BEGIN: start watching (again, when already building).
    virtual HRESULT BeginWork() = 0;
    // END: the end of the work watched; begun tells whether a BEGIN came first.
    virtual HRESULT EndWork(bool begun) = 0;
    // Whether the work of the last END is finished: S_OK with its value,
    // S_FALSE while it is not; any other result is the answer as it stands.
    virtual HRESULT PollWork(bool flush, uint64_t& value) = 0;
    // Whether the query's device is lost.
    virtual bool DeviceLost() = 0;

private:
    enum class Phase
    {
        Unissued,
        Building,
        Issued,
        Answered,
    };
    void WriteValue(void* data) const;

    D3DQUERYTYPE type_;
    Phase phase_ = Phase::Unissued;
    uint64_t value_ = 0;
};
