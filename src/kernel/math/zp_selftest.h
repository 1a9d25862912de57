#pragma once
// Self tests that register themselves during static initialisation. Nothing
// runs them on its own; SelfTest::RunAll is there for a test build or a debug
// command.

#include "kernel/zp_heap.h"

#include <cstdint>

class SelfTest
{
public:
    SelfTest();
    virtual ~SelfTest();
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    virtual bool Run() = 0;

    // The registry is a process-wide set ordered by address, made on the first
    // registration and freed when the last test leaves. Registering twice or
    // unregistering an unknown test changes nothing.
    static void Register(SelfTest* test);
    static void Unregister(SelfTest* test);
    static uint32_t RegisteredCount();
    static bool IsRegistered(const SelfTest* test);
    // Runs every registered test in registry order; returns how many failed.
    static uint32_t RunAll();
};
