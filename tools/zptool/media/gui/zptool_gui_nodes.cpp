// zptool gui nodes: a node-graph editor on the null device, built and
// queried by a script.
//
//   block NAME CLASS X Y [ORDER]   a new block (it becomes the current one)
//   out NAME OUTPUT | in NAME INPUT
//   param NAME TYPE PNAME V...     TYPE float|float2|float3|float4|string|bool
//   link OUTPUT BLOCK INPUT        on the current block, by names
//   collapse | panel | resolve
//   edit ID "TEXT"                 the panel's edit of that id commits TEXT
//   tree                           the window table
//   write                          the graph's text, alone on stdout
//
// A bad line stops the run with "line N: reason".

#include "zptool_gui.h"
#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "gui/gui_manager.h"
#include "gui/zp_wndnodes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One word of a script line. The quoted flag keeps what the text alone can't show: edit needs it
// to tell a proper text from a bare word, and an empty quoted text from nothing.
struct NodeWord
{
    std::string text;
    bool quoted = false;
};

// Words split at blanks; "..." is one word (\" and \\ escape inside).
bool SplitWords(const std::string& line, std::vector<NodeWord>& out, std::string& error)
{
    // Words are appended to out without clearing it, so the caller passes an empty vector. An
    // empty or blank row gives no words and still succeeds. Carriage returns count as blanks, so
    // rows ending in CR LF split the same way.
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')
        {
            ++i;
            continue;
        }
        NodeWord w;
        // A quote opens a text only at the start of a word: a"b is one bare word with the quote
        // kept in it. The closing quote ends the word even with no blank after it, so "a"b gives
        // two words, a and b.
        if (line[i] == '"')
        {
            w.quoted = true;
            ++i;
            while (i < line.size() && line[i] != '"')
            {
                // The backslash is dropped and the next character taken as it stands, so \" does
                // not end the text and \n is just n. A backslash that is the last character of the
                // row stays, and the text then ends as unterminated.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                w.text += line[i++];
            }
            if (i >= line.size())
            {
                error = "unterminated text";
                return false;
            }
            ++i;
        }
        else
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w.text += line[i++];
        out.push_back(std::move(w));
    }
    return true;
}

// Runs one script line against the editor. It holds references and a window index and nothing of
// its own, so what one line leaves for the next, such as the current block, lives in the editor.
class NodeScript
{
public:
    // The editor and the window index must name the same window: messages go out by the index,
    // while block lookups and panel fields are read straight from the editor object.
    NodeScript(GuiManager& gui, ZPWNDNODES& editor, int32_t window) : m_gui(gui), m_editor(editor), m_window(window) {}

    // False with the reason in error.
    bool Line(const std::vector<NodeWord>& a, std::string& error);

private:
    intptr_t Send(uint32_t m, intptr_t w, intptr_t l) { return m_gui.SendMessageByIndex(m_window, m, w, l); }
    NodeBlock* Block(const std::string& name, std::string& error)
    {
        NodeBlock* b = m_editor.FindByName(name.c_str());
        if (!b)
            error = "unknown block '" + name + "'";
        return b;
    }
    void Tree();

    GuiManager& m_gui;
    ZPWNDNODES& m_editor;
    int32_t m_window;
};

void NodeScript::Tree()
{
    // Slot 0 is skipped, and so are slots with no window, so the printed numbers can have gaps.
    for (uint32_t i = 1; i < m_gui.GetCapacity(); ++i)
    {
        ZPWND* w = m_gui.GetWindowPtrByIndex(int32_t(i));
        if (!w)
            continue;
        std::printf("%u %u class \"%s\" type \"%s\" parent %d shown %d marked %d level %d id %d rect %d %d %d %d "
                    "text \"%s\"\n",
                    i, i, w->className.GetText(), w->typeName.GetText(), int(w->parent), int(w->shown),
                    int(w->destroyMarked), int(w->level), int(w->id), int(w->windowRect.left),
                    int(w->windowRect.top), int(w->windowRect.right), int(w->windowRect.bottom), w->text.GetText());
    }
}

// Needs at least one word, since a[0] is read unchecked; RunGuiNodes skips empty rows before
// calling. A false return comes with its reason in error.
bool NodeScript::Line(const std::vector<NodeWord>& a, std::string& error)
{
    const std::string& op = a[0].text;
    // The limits count the command word too: "link OUTPUT BLOCK INPUT" is count(4, 4).
    auto count = [&](size_t low, size_t high) {
        if (a.size() < low || a.size() > high)
        {
            error = "wrong number of words for " + op;
            return false;
        }
        return true;
    };
    auto integer = [&](size_t i, int32_t& out) {
        if (!ToolParseInt(a[i].text, -2147483647 - 1, 2147483647, out))
        {
            error = "not a number: " + a[i].text;
            return false;
        }
        return true;
    };
    if (op == "block")
    {
        if (!count(5, 6))
            return false;
        int32_t x = 0, y = 0;
        uint32_t order = 0;
        if (!integer(3, x) || !integer(4, y))
            return false;
        if (a.size() == 6)
        {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(a[5].text.c_str(), &end, 0);
            // The end pointer catches trailing characters, as in 12x. A leading minus has to be
            // refused by hand because strtoull accepts it and wraps modulo 2^64. Base 0 reads 0x10
            // as 16 and 010 as 8. Values above 0xFFFFFFFF would be cut by the cast to 32 bits.
            if (a[5].text.empty() || *end || a[5].text[0] == '-' || v > 0xFFFFFFFFull)
            {
                error = "not an order: " + a[5].text;
                return false;
            }
            order = uint32_t(v);
        }
        auto* b = reinterpret_cast<NodeBlock*>(Send(NODES_NEW_BLOCK, reinterpret_cast<intptr_t>(a[1].text.c_str()), 0));
        if (!b)
        {
            error = "no block made";
            return false;
        }
        // The id is copied to a local, so the address sent below doesn't point into the block that
        // the handler is changing.
        const ZPUID uid = b->uid;
        Send(NODES_SET_CLASS, reinterpret_cast<intptr_t>(&uid), reinterpret_cast<intptr_t>(a[2].text.c_str()));
        // Unlike the messages around it, this one carries no block id. What ties it to this block
        // is that a new block becomes the current one.
        Send(NODES_SET_POS, x, y);
        Send(NODES_SET_ORDER, reinterpret_cast<intptr_t>(&uid), intptr_t(order));
        return true;
    }
    if (op == "out" || op == "in")
    {
        if (!count(3, 3))
            return false;
        NodeBlock* b = Block(a[1].text, error);
        if (!b)
            return false;
        const ZPUID uid = b->uid;
        Send(op == "out" ? NODES_ADD_OUTPUT : NODES_ADD_INPUT, reinterpret_cast<intptr_t>(&uid),
             reinterpret_cast<intptr_t>(a[2].text.c_str()));
        return true;
    }
    if (op == "param")
    {
        // The position in this table is used directly as the NODE_ type number, so the order must
        // match those constants.
        static const char* const types[] = {"float", "float2", "float3", "float4", "string", "bool"};
        if (!count(4, 8))
            return false;
        NodeBlock* b = Block(a[1].text, error);
        if (!b)
            return false;
        int32_t type = -1;
        for (int32_t t = 0; t < 6; ++t)
            if (a[2].text == types[t])
                type = t;
        if (type < 0)
        {
            error = "unknown parameter type '" + a[2].text + "'";
            return false;
        }
        const size_t values = a.size() - 4;
        // The float types sit at 0 to 3, so the type number plus one is the count of values:
        // float3 is 2 and wants 3. A string or bool wants one value but may have none, which gives
        // an empty text or leaves the flag at its default. The limit of 8 words leaves room for
        // the four values of float4.
        const size_t wanted = type <= NODE_FLOAT4 ? size_t(type) + 1 : 1;
        if (values != wanted && !(values == 0 && type >= NODE_STRING))
        {
            error = "parameter " + a[3].text + " wants " + std::to_string(wanted) + " values";
            return false;
        }
        NodeParam p;
        p.name = a[3].text.c_str();
        p.type = type;
        if (type == NODE_STRING)
            p.text = values ? a[4].text.c_str() : "";
        else
            for (size_t i = 0; i < values; ++i)
            {
                float v = 0.0f;
                // A bad number returns before the message is sent, so the block never gets a
                // half-filled parameter.
                if (!ToolParseFloat(a[4 + i].text, v))
                {
                    error = "not a number: " + a[4 + i].text;
                    return false;
                }
                if (type == NODE_BOOL)
                    p.flag = v != 0.0f;
                else
                    p.values[i] = v;
            }
        const ZPUID uid = b->uid;
        Send(NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&uid), reinterpret_cast<intptr_t>(&p));
        return true;
    }
    if (op == "link")
    {
        if (!count(4, 4))
            return false;
        if (!m_editor.Current())
        {
            error = "no block to link from";
            return false;
        }
        // The names are pointers into the words of this line, and the struct is on the stack; both
        // hold for the length of the send.
        NodeLinkNames link{a[1].text.c_str(), a[2].text.c_str(), a[3].text.c_str()};
        Send(NODES_ADD_LINK, 0, reinterpret_cast<intptr_t>(&link));
        return true;
    }
    if (op == "collapse" || op == "panel" || op == "resolve" || op == "tree" || op == "write")
    {
        if (!count(1, 1))
            return false;
        if (op == "collapse")
            Send(NODES_COLLAPSE, 0, 1);
        else if (op == "panel")
            Send(NODES_SHOW_PANEL, 0, 0);
        else if (op == "resolve")
            Send(NODES_RESOLVE, 0, 0);
        else if (op == "tree")
            Tree();
        else
        {
            char* text = nullptr;
            uint32_t length = 0;
            // The message fills in the text pointer and its length through the two addresses. The
            // text is then ours to free, and freeing the initial null is harmless. Writing by
            // length needs no terminator.
            Send(NODES_WRITE, reinterpret_cast<intptr_t>(&text), reinterpret_cast<intptr_t>(&length));
            if (length)
                std::fwrite(text, 1, length, stdout);
            std::free(text);
        }
        return true;
    }
    if (op == "edit")
    {
        int32_t id = 0;
        if (!count(3, 3) || !integer(1, id))
            return false;
        if (!a[2].quoted)
        {
            error = "not a text: " + a[2].text;
            return false;
        }
        int32_t editor = -1;
        // Fields whose editor window is gone are passed over. The loop doesn't stop at a match, so
        // if several live fields share the id, the last one is used.
        for (const PanelField& f : m_editor.panel.fields)
            if (f.id == id && m_gui.IsWindowByIndex(f.editor))
                editor = f.editor;
        if (editor < 0)
        {
            error = "no panel edit of id " + a[1].text;
            return false;
        }
        ZPUID uid;
        m_gui.GetWindowUid(&uid, editor);
        // The window's text is set first, then its callback is called directly with the same text
        // and the field's id as the commit. An editor without a callback just has its text
        // changed.
        m_gui.SetText(&uid, a[2].text.c_str());
        if (WindowCallback cb = m_gui.GetCallbackByIndex(editor))
            cb(editor, 15, id, reinterpret_cast<intptr_t>(a[2].text.c_str()));
        return true;
    }
    error = "unknown command '" + op + "'";
    return false;
}

} // namespace

int RunGuiNodes(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("gui");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return ToolFail("cannot read '%s'", options.words[0].c_str());
    ToolEngine session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(1024, 768);
    if (!session.OpenService("null", 1024, 768))
        return 1;
    int code = 0;
    {
        // The manager on its display, as a stage of the engine.
        GraphicsGuiDisplay display;
        // The engine keeps a pointer to this local display, so the Gui stage has to be stopped and
        // the option cleared before the block ends.
        session.Engine().Options().guiDisplay = &display;
        session.Engine().Start(EngineStage::Gui);
        GuiManager* gui = session.Engine().Gui();
        const int32_t window = gui->CreateWindow("nodes", "", 0, 0, 0, 640, 512, 0);
        auto* editor = dynamic_cast<ZPWNDNODES*>(gui->GetWindowPtrByIndex(window));
        // On this failure the loop below is skipped by its own editor test, and the stage is still
        // shut down in the normal way.
        if (!editor)
            code = ToolFail("cannot make a node-graph editor");
        const std::string text(bytes.begin(), bytes.end());
        size_t start = 0;
        // The counter also moves on for blank and comment rows, so "line N" matches the file. A
        // last row without a newline ends at the text's size, and start then lies past the end and
        // stops the loop.
        for (int line = 1; editor && start < text.size(); ++line)
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string row = text.substr(start, end - start);
            start = end + 1;
            std::vector<NodeWord> words;
            std::string error;
            bool ok = SplitWords(row, words, error);
            if (ok && (words.empty() || words[0].text[0] == '#'))
                continue;
            NodeScript script(*gui, *editor, window);
            if (ok)
                ok = script.Line(words, error);
            if (!ok)
            {
                // Output of the earlier lines is pushed out before the failure is reported.
                // Leaving by break rather than return lets the shutdown below run.
                std::fflush(stdout);
                code = ToolFail("line %d: %s", line, error.c_str());
                break;
            }
        }
        std::fflush(stdout);
        session.Engine().StopFrom(EngineStage::Gui);
        session.Engine().Options().guiDisplay = nullptr;
    }
    session.Close();
    return code;
}
