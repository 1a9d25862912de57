// Builds, links, edits and removes node-graph blocks in any order, with
// presses and drags at any points and panel commits of any texts: the
// writer's text is always zero-terminated at its length, every input source
// it follows is a live block, and nothing reads a removed block.

#include "fuzz_registry.h"
#include "gui/zp_wndnodes.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_gui_node_graph {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t Take(const uint8_t*& at, const uint8_t* end, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(at < end ? *at++ : 0) << (8 * i);
    return value;
}

std::string Text(const uint8_t*& at, const uint8_t* end)
{
    const uint32_t length = Take(at, end, 1) % 24;
    std::string text;
    for (uint32_t i = 0; i < length && at < end; ++i)
        text += char(*at++ ? at[-1] : 'x');
    return text;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x1000)
        return 0;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    {
        ZPWNDNODES editor;
        editor.clientRect = RECT{0, 0, 640, 480};
        auto send = [&](uint32_t m, intptr_t w, intptr_t l) { return editor.WindowProc(m, w, l); };
        auto pick = [&]() -> NodeBlock* {
            if (editor.blocks.empty())
                return nullptr;
            return editor.blocks[Take(at, end, 1) % editor.blocks.size()];
        };
        while (at < end)
        {
            const uint32_t op = Take(at, end, 1) % 14;
            if (op == 0 && editor.blocks.size() < 64)
            {
                const std::string name = Text(at, end);
                send(NODES_NEW_BLOCK, reinterpret_cast<intptr_t>(name.c_str()), 0);
                send(NODES_SET_POS, int32_t(Take(at, end, 1)) * 4, int32_t(Take(at, end, 1)) * 2);
            }
            else if ((op == 1 || op == 2) && !editor.blocks.empty())
            {
                const ZPUID uid = pick()->uid;
                const std::string name = Text(at, end);
                NodeBlock* b = nullptr;
                for (NodeBlock* c : editor.blocks)
                    if (c->uid == uid)
                        b = c;
                if (b && b->inputs.size() + b->outputs.size() < 16)
                    send(op == 1 ? NODES_ADD_OUTPUT : NODES_ADD_INPUT, reinterpret_cast<intptr_t>(&uid),
                         reinterpret_cast<intptr_t>(name.c_str()));
            }
            else if (op == 3 && !editor.blocks.empty())
            {
                const ZPUID uid = pick()->uid;
                send(NODES_REMOVE_BLOCK, reinterpret_cast<intptr_t>(&uid), 0);
            }
            else if (op == 4 && !editor.blocks.empty())
            {
                const ZPUID uid = pick()->uid;
                send(NODES_SET_ORDER, reinterpret_cast<intptr_t>(&uid), intptr_t(Take(at, end, 4)));
            }
            else if (op == 5 && !editor.blocks.empty())
            {
                const ZPUID uid = pick()->uid;
                NodeParam p;
                p.type = int32_t(Take(at, end, 1) % 8);
                p.name = Text(at, end).c_str();
                p.text = Text(at, end).c_str();
                p.values[0] = float(int8_t(Take(at, end, 1)));
                send(NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&uid), reinterpret_cast<intptr_t>(&p));
            }
            else if (op == 6)
            {
                NodeLinkNames link{Text(at, end).c_str(), Text(at, end).c_str(), Text(at, end).c_str()};
                send(NODES_ADD_LINK, 0, reinterpret_cast<intptr_t>(&link));
            }
            else if (op == 7)
                send(NODES_RESOLVE, 0, 0);
            else if (op == 8)
            {
                char* text = nullptr;
                uint32_t length = 0;
                send(NODES_WRITE, reinterpret_cast<intptr_t>(&text), reinterpret_cast<intptr_t>(&length));
                Check(length == 0 || (text && std::strlen(text) <= length && text[length] == 0));
                std::free(text);
            }
            else if (op == 9)
                send(NODES_SHOW_PANEL, 0, 0);
            else if (op == 10)
            {
                const uint32_t pickId = Take(at, end, 1);
                const intptr_t id = pickId == 0 ? 99999 : 100000 + intptr_t(pickId % 64);
                const std::string text = Text(at, end);
                NodePanelCallback(0, 15, id, reinterpret_cast<intptr_t>(text.c_str()));
            }
            else if (op == 11)
            {
                const uint32_t m = 2000 + Take(at, end, 1) % 6;
                send(m, intptr_t(Take(at, end, 2) % 700), intptr_t(Take(at, end, 2) % 500));
            }
            else if (op == 12)
                send(NODES_COLLAPSE, 0, Take(at, end, 1) & 1);
            else if (op == 13)
                editor.Layout();
            // Every input source the editor would follow is a live block.
            for (NodeBlock* b : editor.blocks)
                for (const NodeInput& in : b->inputs)
                    if (NodeBlock* from = NodeBlockOf(in.source))
                    {
                        bool live = false;
                        for (NodeBlock* c : editor.blocks)
                            live = live || c == from;
                        Check(live);
                    }
        }
    }
    return 0;
}

} // namespace fuzz_gui_node_graph

ZP_FUZZ_TARGET(fuzz_gui_node_graph)
