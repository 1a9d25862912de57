#pragma once
// The transport's own end-to-end check: users on one back end create a lobby,
// find it, join it, chat, exchange numbered peer messages both ways, hand the
// lobby over when its owner leaves, and leave. Each step reports ok or why it
// failed; the check stops at the first failure.

#include <cstdint>
#include <functional>
#include <string>

struct NetSelfTestOptions
{
    std::string backend = "hub"; // "hub" or "xmpp"
    std::string server;          // xmpp: "[domain@]host[:port]"
    uint32_t stepTimeoutMs = 10000;
    uint32_t peerMessages = 100;
};

using NetSelfTestReport = std::function<void(const std::string& step, bool ok, const std::string& reason)>;

// True when every step passed.
bool RunNetSelfTest(const NetSelfTestOptions& options, const NetSelfTestReport& report);
