#pragma once
// Holds one reference to a Direct3D object and lets it go at the end of the
// scope; &held (or held.Out()) is where a Create call writes the object.

template <class T>
struct Held
{
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T** Out() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};
