#pragma once
// Reference counting and QueryInterface for an object behind one interface,
// shared by the gl back end's objects and the D3DX objects: Answers says
// which ids the object takes besides IUnknown (its own and those it derives
// from); the object is freed when its count reaches 0.

#include "platform/d3d9/d3d9.h"

#include <atomic>

template <class Interface>
class CountedUnknown : public Interface
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_INVALIDARG;
        if (riid == IID_IUnknown || Answers(riid))
        {
            this->AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual bool Answers(REFIID riid) const = 0;

private:
    std::atomic<ULONG> m_references{1};
};
