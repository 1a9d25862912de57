#pragma once
// Runs network back ends side by side: pumps their callbacks, hands every
// event and peer packet to the test, until a condition holds or time is up.

#include "platform/steam/steam_net.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs the back ends' callbacks until done() holds or ms have passed; every
// event goes to onEvent with its back end's index, every packet to onPacket;
// each of extra runs once a round (raw clients of a test).
struct Pumped
{
    std::vector<SteamNetBackend*> backends;
    std::function<void(size_t, const SteamNetEvent&)> onEvent = [](size_t, const SteamNetEvent&) {};
    std::function<void(size_t, uint64_t, const std::string&)> onPacket = [](size_t, uint64_t, const std::string&) {};
    std::vector<std::function<void()>> extra;

    bool Until(const std::function<bool()>& done, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            for (size_t i = 0; i < backends.size(); ++i)
            {
                backends[i]->RunCallbacks();
                SteamNetEvent event;
                while (backends[i]->NextEvent(event))
                    onEvent(i, event);
                uint32_t size = 0;
                while (backends[i]->IsP2PPacketAvailable(size))
                {
                    std::string bytes(size, '\0');
                    uint32_t read = 0;
                    uint64_t from = 0;
                    backends[i]->ReadP2PPacket(bytes.data(), size, read, from);
                    bytes.resize(read);
                    onPacket(i, from, bytes);
                }
            }
            for (const auto& run : extra)
                run();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};
