#include "platform/d3d9/d3d9_query.h"

#include <algorithm>
#include <cstring>

namespace {

// Types whose work lies between a BEGIN and an END; the others take END only.
bool TakesBegin(D3DQUERYTYPE type)
{
    return type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMPDISJOINT;
}

} // namespace

DWORD QueryDataSize(D3DQUERYTYPE type)
{
    switch (type)
    {
    case D3DQUERYTYPE_EVENT:
    case D3DQUERYTYPE_OCCLUSION:
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: return 4;
    case D3DQUERYTYPE_TIMESTAMP:
    case D3DQUERYTYPE_TIMESTAMPFREQ: return 8;
    default: return 0;
    }
}

HRESULT FrontQuery::Issue(DWORD flags)
{
    if (flags == D3DISSUE_BEGIN && TakesBegin(type_))
    {
        const HRESULT hr = BeginWork();
        if (SUCCEEDED(hr))
            phase_ = Phase::Building;
        return hr;
    }
    if (flags != D3DISSUE_END)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = EndWork(phase_ == Phase::Building);
    // A refused END leaves nothing watched and nothing to wait for.
    phase_ = SUCCEEDED(hr) ? Phase::Issued : Phase::Unissued;
    return hr;
}

HRESULT FrontQuery::GetData(void* data, DWORD size, DWORD flags)
{
    if (DeviceLost())
        return D3DERR_DEVICELOST;
    // Either a buffer big enough for the answer or none at all (only asks
    // whether the query has finished).
    if ((data == nullptr) != (size == 0) || (data != nullptr && size < GetDataSize()))
        return D3DERR_INVALIDCALL;
    if (phase_ == Phase::Unissued || phase_ == Phase::Building)
        return D3DERR_INVALIDCALL;
    if (phase_ == Phase::Issued)
    {
        uint64_t value = 0;
        const HRESULT hr = PollWork((flags & D3DGETDATA_FLUSH) != 0, value);
        if (hr != S_OK)
            return hr;
        value_ = value;
        phase_ = Phase::Answered;
    }
    if (data != nullptr)
        WriteValue(data);
    return S_OK;
}

void FrontQuery::WriteValue(void* data) const
{
    const uint64_t value = type_ == D3DQUERYTYPE_EVENT ? uint64_t(TRUE) : value_;
    if (QueryDataSize(type_) == 8)
    {
        std::memcpy(data, &value, 8);
        return;
    }
    const DWORD word = DWORD(std::min<uint64_t>(value, 0xFFFFFFFFu));
    std::memcpy(data, &word, 4);
}
