#pragma once
// What every object of the back end shares: Direct3D 9's reference counting
// and interface queries (D3DUnknown), references held by the device, and
// the notice line the back end writes when it refuses something.

#include "platform/d3d9/d3d9_unknown.h"


// Where the back end says why it refused a device or a program: the platform
// notice sink (platform_notice.h).
void GlNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Owns one reference to an interface; releases it when replaced or destroyed.
template <class T>
class GlRef
{
public:
    GlRef() = default;
    explicit GlRef(T* object) : m_object(object) {}
    GlRef(const GlRef&) = delete;
    GlRef& operator=(const GlRef&) = delete;
    ~GlRef() { Reset(); }
    // Takes a new reference to object.
    void Set(T* object)
    {
        if (object)
            object->AddRef();
        Reset();
        m_object = object;
    }
    // Takes over a reference the caller owned.
    void Adopt(T* object)
    {
        Reset();
        m_object = object;
    }
    void Reset()
    {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
