// Classes the kernel's registry knows by name before their own subsystems
// exist: the network service, as the least that the kernel relies on (it asks
// for phase 2); the start entity and the FX manager live with the game core.
// Each stand-in goes when the class of its subsystem registers the name.
// "TestClass" and "TestClass0" show the registration pattern; nothing creates
// them.

#include "kernel/zp_cpu.h"

namespace {

class ZP_NET_STEAM final : public ZP_MEL_SERVICE
{
public:
    uint32_t GetFlags() override { return 4; }
};

class TestClass0 final : public ZP_MEL_OBJECT
{
};

// Counts its steps; drawing a rectangle with the "default" technique comes
// with the graphics service.
class TestClass final : public ZP_MEL_OBJECT
{
public:
    int32_t Process(int32_t) override { return int32_t(++m_calls); }

private:
    uint32_t m_calls = 0;
};

ZP_MEL_REGISTER_CLASS(ZP_NET_STEAM, "ZP_NET_STEAM");
ZP_MEL_REGISTER_CLASS(TestClass, "TestClass");
ZP_MEL_REGISTER_CLASS(TestClass0, "TestClass0");

} // namespace
