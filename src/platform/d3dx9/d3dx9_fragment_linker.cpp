/*
 * Turns HLSL source into a buffer of top-level items, then joins chosen fragment functions into
 * one vertex or pixel program. GatherHlslFragments preprocesses and parses the source and packs
 * the items; AddFragments unpacks and checks them; LinkShader writes an entry function that calls
 * the fragments in the order given, wiring parameters by semantic, and hands the text to the HLSL
 * compiler. The linker keeps fragments apart from the shared declarations of the buffer they came
 * in, tied by a unit index. Buffers must be added before a link can name their fragments.
 */
#include "platform/d3dx9/d3dx9_fragment_linker.h"

#include "platform/d3d9/d3d9_unknown.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_hlsl_source.h"
#include "platform/d3dx9/d3dx9_shader_internal.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

const GUID IID_ID3DXFragmentLinker = {0x1a2c0cc2, 0xe5b6, 0x4ebc, {0x9e, 0x8d, 0x39, 0x0e, 0x05, 0x78, 0x11, 0x6b}};

namespace {

// Gathered fragments, little endian: u32 magic "ZPFG", u32 size of the whole
// buffer, u32 version (1), u32 item count; then per item: u8 kind (0 shared,
// 1 fragment), three zero bytes, u32 line, and three texts (file, key, item
// text) each as u32 length and bytes; every item padded to 4 bytes.
constexpr uint32_t kFragmentMagic = 0x4746505Au; // "ZPFG"
// ReadGathered accepts this version alone, so a change to the layout in WriteGathered needs a new
// number here and a matching reader.
constexpr uint32_t kFragmentVersion = 1;
// No gathered file comes near this; a larger size is a broken buffer.
constexpr uint32_t kFragmentMaxSize = 16u << 20;

// One top-level piece of preprocessed source, either a fragment function or a declaration that
// fragments may share.
struct GatheredItem
{
    bool fragment = false;
    // Line of the item's first token in its file, so that errors after linking still point at the
    // source it came from.
    uint32_t line = 1;
    std::string file;
    // Identity used to spot duplicates: the bare function name for a fragment, the result of
    // ItemKey for a shared item.
    std::string key;
    std::string text;
};

// Shifts the value out low byte first, so the layout does not depend on the machine: the magic
// 0x4746505A goes out as 5A 50 46 47.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Writes the length first and no terminator, which is what Reader::Text expects.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> WriteGathered(const std::vector<GatheredItem>& items)
{
    std::vector<uint8_t> out;
    PutU32(out, kFragmentMagic);
    // Holds the place of the total size, which is known only once every item is written; bytes 4
    // to 7 are filled in at the end.
    PutU32(out, 0);
    PutU32(out, kFragmentVersion);
    PutU32(out, uint32_t(items.size()));
    for (const GatheredItem& item : items)
    {
        out.push_back(item.fragment ? 1 : 0);
        out.insert(out.end(), 3, 0);
        PutU32(out, item.line);
        PutText(out, item.file);
        PutText(out, item.key);
        PutText(out, item.text);
        // Pads relative to the start of the buffer, as Reader::Align does. An item with a 4-byte
        // file, 1-byte key and 10-byte text takes 8 + 8 + 5 + 14 = 35 bytes, so one zero follows
        // it.
        while (out.size() % 4)
            out.push_back(0);
    }
    uint32_t size = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(size >> (8 * i));
    return out;
}

// Bounds-checked cursor over borrowed bytes, which must outlive it. Each read returns false when
// too little is left. Callers must stop at the first false, since a failed read may already have
// moved the position.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool U32(uint32_t& v)
    {
        // Subtracting instead of adding to the position avoids overflow; it relies on the position
        // not having passed the size.
        if (m_size - m_at < 4)
            return false;
        const uint8_t* p = m_data + m_at;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_at += 4;
        return true;
    }
    bool U8(uint8_t& v)
    {
        if (m_at >= m_size)
            return false;
        v = m_data[m_at++];
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t length = 0;
        // The length comes from the buffer itself, so it is held against the bytes left before
        // anything is copied.
        if (!U32(length) || length > m_size - m_at)
            return false;
        text.assign(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length;
        return true;
    }
    bool Align()
    {
        // Steps over padding without looking at its value. If the buffer ends before the next
        // multiple of 4, the item is incomplete and the read fails.
        while (m_at % 4)
            if (m_at++ >= m_size)
                return false;
        return m_at <= m_size;
    }
    bool AtEnd() const { return m_at == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Unpacks what WriteGathered made. No length is passed in, so the data must hold at least the 16
// header bytes, and the size stored there bounds all later reads. On false, items may already hold
// some entries, and the caller has to drop them.
bool ReadGathered(const DWORD* data, std::vector<GatheredItem>& items)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    Reader header(bytes, 16);
    uint32_t magic = 0, size = 0, version = 0, count = 0;
    if (!header.U32(magic) || !header.U32(size) || !header.U32(version) || !header.U32(count))
        return false;
    if (magic != kFragmentMagic || version != kFragmentVersion || size < 16 || size > kFragmentMaxSize)
        return false;
    Reader in(bytes, size);
    // Reads the four header words again only to move the full-size reader past them to the first
    // item.
    in.U32(magic);
    in.U32(size);
    in.U32(version);
    in.U32(count);
    if (count > size / 16)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        GatheredItem item;
        uint8_t kind = 0, pad = 0;
        // The short-circuit order is the layout order: each call consumes its field, so the
        // operands cannot be rearranged.
        if (!in.U8(kind) || kind > 1 || !in.U8(pad) || !in.U8(pad) || !in.U8(pad) || !in.U32(item.line) ||
            !in.Text(item.file) || !in.Text(item.key) || !in.Text(item.text) || !in.Align())
            return false;
        item.fragment = kind == 1;
        items.push_back(std::move(item));
    }
    // Bytes left over after the last item mean the count and the size disagree, so the buffer is
    // refused.
    return in.AtEnd();
}

std::string Placed(const GatheredItem& item)
{
    std::string file = item.file;
    for (char& c : file)
        if (c == '"' || c == '\n' || c == '\r')
            c = '_';
    return "#line " + std::to_string(item.line) + " \"" + file + "\"\n" + item.text + "\n";
}

// Brings a semantic to one spelling for map lookups: upper case, with the trailing number always
// written out. "texcoord" and "TEXCOORD0" both give "TEXCOORD0", and "TexCoord01" gives
// "TEXCOORD1".
std::string SemanticKey(const std::string& semantic)
{
    std::string upper;
    for (char c : semantic)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    size_t p = upper.size();
    while (p > 0 && std::isdigit(static_cast<unsigned char>(upper[p - 1])))
        --p;
    unsigned index = p < upper.size() ? unsigned(std::strtoul(upper.c_str() + p, nullptr, 10)) : 0;
    return upper.substr(0, p) + std::to_string(index);
}

// A semantic that starts with "r_" in either case, with at least one more character, only carries
// values between fragments. Link neither takes it as a program input nor gives it as an output.
bool IsInternal(const std::string& semantic)
{
    return semantic.size() > 2 && (semantic[0] == 'r' || semantic[0] == 'R') && semantic[1] == '_';
}

// Equal spelling is enough, which covers names DescribeHlslType does not know. Different spellings
// match only when both are known and agree in base, rows, columns and matrix form.
bool SameType(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    HlslTypeInfo x = DescribeHlslType(a);
    HlslTypeInfo y = DescribeHlslType(b);
    return x.base != HlslTypeInfo::Unknown && x.base == y.base && x.rows == y.rows && x.columns == y.columns &&
           x.matrix == y.matrix;
}

// A fragment function ready to link. Its address is the handle callers hold, so it must not move
// once it is in the linker.
struct Fragment
{
    std::string name;
    // Index into m_units of the shared declarations that came in the same buffer.
    size_t unit = 0;
    GatheredItem item;
    // The parsed signature; Link reads its parameters to wire the call.
    HlslFunctionDecl decl;
};

class FragmentLinker final : public D3DUnknown<ID3DXFragmentLinker>
{
public:
    // Holds a reference on the device for the linker's lifetime. A null device is accepted, and
    // GetDevice then succeeds with null.
    explicit FragmentLinker(IDirect3DDevice9* device) : m_device(device)
    {
        if (m_device != nullptr)
            m_device->AddRef();
    }
    ~FragmentLinker()
    {
        if (m_device != nullptr)
            m_device->Release();
    }

    bool AnswersAlso(REFIID riid) const override { return riid == IID_ID3DXFragmentLinker; }

    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        *device = m_device;
        // The caller receives its own reference and has to release it.
        if (m_device != nullptr)
            m_device->AddRef();
        return D3D_OK;
    }
    UINT GetNumberOfFragments() override { return UINT(m_fragments.size()); }
    D3DXHANDLE GetFragmentHandleByIndex(UINT index) override
    {
        return index < m_fragments.size() ? Handle(m_fragments[index]) : nullptr;
    }
    D3DXHANDLE GetFragmentHandleByName(const char* name) override
    {
        if (name == nullptr)
            return nullptr;
        for (const Fragment& f : m_fragments)
            if (f.name == name)
                return Handle(f);
        return nullptr;
    }
    HRESULT GetFragmentDesc(D3DXHANDLE handle, D3DXFRAGMENT_DESC* desc) override
    {
        const Fragment* f = Find(handle);
        if (f == nullptr || desc == nullptr)
            return D3DERR_INVALIDCALL;
        // Points into the linker's own record, so the name stays valid only while the linker
        // lives.
        desc->Name = f->name.c_str();
        desc->Target = 0;
        return D3D_OK;
    }

    // Adds a whole buffer or nothing: new entries are built in local lists, and the members change
    // only after every item has passed. A fragment name already in the linker fails the call, so a
    // buffer that holds fragments cannot be added twice.
    HRESULT AddFragments(const DWORD* data) override
    {
        std::vector<GatheredItem> items;
        if (data == nullptr || !ReadGathered(data, items))
            return D3DERR_INVALIDCALL;
        std::vector<Fragment> added;
        std::vector<GatheredItem> shared;
        // The index the shared list will have once it is pushed below. That push happens even for
        // an empty list, so every stored index stays valid.
        size_t unit = m_units.size();
        for (GatheredItem& item : items)
        {
            if (!item.fragment)
            {
                shared.push_back(std::move(item));
                continue;
            }
            Fragment f;
            f.name = item.key;
            f.unit = unit;
            std::string error;
            HlslProgramSource parsed;
            // Parses each fragment again to recover its signature, which the buffer does not
            // carry. The text must hold exactly one function, and its name must equal the stored
            // key.
            if (!ParseHlslSource(Placed(item), item.file, parsed, error) || parsed.functions.size() != 1 ||
                parsed.functions[0].name != f.name || GetFragmentHandleByName(f.name.c_str()) != nullptr)
                return D3DERR_INVALIDCALL;
            // The lookup above sees only fragments already in the linker, so names repeated inside
            // this buffer are caught here.
            for (const Fragment& other : added)
                if (other.name == f.name)
                    return D3DERR_INVALIDCALL;
            f.decl = parsed.functions[0];
            f.item = std::move(item);
            added.push_back(std::move(f));
        }
        m_units.push_back(std::move(shared));
        for (Fragment& f : added)
            m_fragments.push_back(std::move(f));
        return D3D_OK;
    }

    // The linker keeps no linked programs between calls, so there is nothing to drop.
    HRESULT ClearCache() override { return D3D_OK; }

    HRESULT LinkShader(const char* profile, DWORD flags, const D3DXHANDLE* handles, UINT count, ID3DXBuffer** buffer,
                       ID3DXBuffer** errorMessages) override
    {
        ProgramRecord record;
        std::string messages;
        bool ok = Link(profile, flags, handles, count, record, messages);
        // A failed link always carries some text, even when the failing step gave none.
        if (!ok && messages.empty())
            messages = "link: error: the fragments do not link\n";
        return FinishCompile(ok, record, messages, buffer, errorMessages, nullptr);
    }

private:
    static D3DXHANDLE Handle(const Fragment& f) { return reinterpret_cast<D3DXHANDLE>(&f); }

    // Tries the handle as the address of a record first, then as a name. A handle that matches no
    // address is read as text, so it must point at a terminated string; a handle from another
    // linker does not qualify.
    const Fragment* Find(D3DXHANDLE handle) const
    {
        if (handle == nullptr)
            return nullptr;
        for (const Fragment& f : m_fragments)
            if (Handle(f) == handle)
                return &f;
        for (const Fragment& f : m_fragments)
            if (f.name == handle)
                return &f;
        return nullptr;
    }

    // The line number needs no adjusting, because AddFragments parsed the text behind its #line
    // directive.
    static std::string Where(const Fragment& f, const HlslDeclarator& p)
    {
        return f.item.file + "(" + std::to_string(p.line) + ")";
    }

    // What a semantic currently stands for while the entry function is being written.
    struct Value
    {
        std::string type;
        // HLSL that reads the value: "zp_in.i0" for a program input, "zp_v0" for a local.
        std::string expression;
        std::string semantic; // as written by its producer
        std::string producer; // fragment name, empty for a program input
    };

    // Builds the linked source in one string: shared declarations, fragment bodies, the input and
    // output structs, then an entry function that calls the fragments in list order. Returns false
    // with a message at the first problem. Given A(float4 p : POSITION, out float4 q : r_x) and
    // B(float4 q : r_x, out float4 c : POSITION), the calls become A(zp_in.i0, zp_v0) and B(zp_v0,
    // zp_v1), and the single output o0 : POSITION takes zp_v1.
    bool Link(const char* profile, DWORD flags, const D3DXHANDLE* handles, UINT count, ProgramRecord& record,
              std::string& messages)
    {
        ProgramStage stage;
        if (profile == nullptr || !ParseShaderProfile(profile, stage))
        {
            messages = std::string("link: error: unknown profile '") + (profile ? profile : "") + "'\n";
            return false;
        }
        if (count == 0 || handles == nullptr)
        {
            messages = "link: error: no fragments to link\n";
            return false;
        }
        if (count > kMaxLinkedFragments)
        {
            messages = "link: error: " + std::to_string(count) + " fragments; at most " +
                       std::to_string(kMaxLinkedFragments) + " link into one program\n";
            return false;
        }
        std::vector<const Fragment*> list;
        for (UINT i = 0; i < count; ++i)
        {
            const Fragment* f = Find(handles[i]);
            if (f == nullptr)
            {
                messages = "link: error: unknown fragment '" +
                           std::string(handles[i] != nullptr ? "#" + std::to_string(i) : "(null)") + "'\n";
                return false;
            }
            list.push_back(f);
        }

        // Shared items of every unit that gives a fragment, each once.
        std::string text;
        std::map<std::string, const GatheredItem*> declared;
        std::vector<bool> unitDone(m_units.size(), false);
        for (const Fragment* f : list)
        {
            if (unitDone[f->unit])
                continue;
            unitDone[f->unit] = true;
            for (const GatheredItem& item : m_units[f->unit])
            {
                auto found = declared.find(item.key);
                if (found != declared.end())
                {
                    // Buffers gathered from sources with a common header repeat its declarations.
                    // The same key with the same text is kept once; the same key with different
                    // text would give fragments conflicting definitions, so the link stops.
                    if (found->second->text != item.text)
                    {
                        messages = item.file + "(" + std::to_string(item.line) + "): error: '" + item.key +
                                   "' is declared differently in " + found->second->file + "(" +
                                   std::to_string(found->second->line) + ")\n";
                        return false;
                    }
                    continue;
                }
                declared[item.key] = &item;
                text += Placed(item);
            }
        }
        // A fragment may be listed more than once: it is defined once but called at each place in
        // the list. Definitions follow the shared items because they may use them.
        std::map<std::string, bool> defined;
        for (const Fragment* f : list)
            if (!defined[f->name])
            {
                defined[f->name] = true;
                text += Placed(f->item);
            }

        std::map<std::string, Value> values; // by semantic key
        std::vector<Value> inputs;
        // Semantic keys in order of first use, each once; this fixes the order of the output
        // members.
        std::vector<std::string> keysInOrder;
        std::string body;
        std::string locals;
        unsigned next = 0;
        for (const Fragment* f : list)
        {
            std::string call = "    " + f->name + "(";
            std::string before; // inout values copied in just before the call
            bool firstArgument = true;
            for (const HlslDeclarator& p : f->decl.parameters)
            {
                if (p.Has("uniform"))
                {
                    messages = Where(*f, p) + ": error: uniform parameter '" +
                               p.name + "' of fragment '" + f->name + "'\n";
                    return false;
                }
                bool out = p.Has("out") || p.Has("inout");
                bool in = !p.Has("out");
                std::string key = SemanticKey(p.semantic);
                std::string argument;
                if (in)
                {
                    auto found = values.find(key);
                    // Nothing has given this semantic yet, so it becomes a program input with the
                    // first reader's type. Later readers of the same key share that input until a
                    // fragment writes it.
                    if (found == values.end())
                    {
                        if (IsInternal(p.semantic))
                        {
                            messages = Where(*f, p) + ": error: '" + f->name +
                                       "' reads " + p.semantic + " before any fragment writes it\n";
                            return false;
                        }
                        Value input{p.type, "zp_in.i" + std::to_string(inputs.size()), p.semantic, ""};
                        inputs.push_back(input);
                        found = values.emplace(key, input).first;
                        keysInOrder.push_back(key);
                    }
                    // Only reads are checked. A fragment that writes a semantic may change its
                    // type, and later readers are held against the new one.
                    if (!SameType(found->second.type, p.type))
                    {
                        messages = Where(*f, p) + ": error: type clash on " +
                                   p.semantic + ": '" + f->name + "' takes " + p.type + ", " +
                                   (found->second.producer.empty() ? std::string("the input is ")
                                                                   : "'" + found->second.producer + "' gives ") +
                                   found->second.type + "\n";
                        return false;
                    }
                    argument = found->second.expression;
                }
                if (out)
                {
                    // Every written parameter gets a new local, so an inout parameter works on a
                    // copy and the program input itself is not assigned.
                    std::string local = "zp_v" + std::to_string(next++);
                    // An inout local is declared right before the call, since its starting value
                    // may come from an earlier call. A plain out local needs no value and goes to
                    // the top of the function.
                    if (in)
                        before += "    " + p.type + " " + local + " = " + argument + ";\n";
                    else
                        locals += "    " + p.type + " " + local + ";\n";
                    // Must run before the assignment below, which creates the entry; otherwise new
                    // keys would be missing from the output order.
                    if (values.find(key) == values.end())
                        keysInOrder.push_back(key);
                    // The newest writer replaces the older value, so later fragments and the final
                    // output see its result.
                    values[key] = Value{p.type, local, p.semantic, f->name};
                    argument = local;
                }
                call += (firstArgument ? "" : ", ") + argument;
                firstArgument = false;
            }
            body += before + call + ");\n";
        }

        std::string outputs;
        std::string copies;
        unsigned outCount = 0;
        for (const std::string& key : keysInOrder)
        {
            const Value& v = values[key];
            // Inputs that no fragment wrote are not passed on as outputs, and internal semantics
            // end with the last call.
            if (v.producer.empty() || IsInternal(v.semantic))
                continue;
            std::string member = "o" + std::to_string(outCount++);
            outputs += "    " + v.type + " " + member + " : " + v.semantic + ";\n";
            copies += "    zp_out." + member + " = " + v.expression + ";\n";
        }
        if (outCount == 0)
        {
            messages = "link: error: the fragments give no output\n";
            return false;
        }
        std::string inputStruct;
        // Member numbers must match the "zp_in.i" names handed out above, which were taken from
        // the size of this same list.
        for (size_t i = 0; i < inputs.size(); ++i)
            inputStruct += "    " + inputs[i].type + " i" + std::to_string(i) + " : " + inputs[i].semantic + ";\n";
        std::string entry = stage == ProgramStage::Vertex ? "vs_main" : "ps_main";
        // Errors in the generated code are reported under the name "link" instead of the last
        // fragment's file.
        text += "#line 1 \"link\"\n";
        // Without inputs the struct and the entry's parameter are both left out, so no empty
        // struct is declared.
        if (!inputs.empty())
            text += "struct zp_link_input\n{\n" + inputStruct + "};\n";
        text += "struct zp_link_output\n{\n" + outputs + "};\n";
        text += "zp_link_output " + entry + "(" + (inputs.empty() ? "" : "zp_link_input zp_in") + ")\n{\n";
        text += "    zp_link_output zp_out;\n" + locals + body + copies + "    return zp_out;\n}\n";

        // No macros or include handler are passed: the items were already preprocessed when they
        // were gathered.
        HlslCompileRequest request;
        request.source = text;
        request.sourceName = "link";
        request.entry = entry;
        request.profile = profile;
        request.flags = flags;
        return CompileHlsl(request, record, messages);
    }

    IDirect3DDevice9* m_device;
    // Shared items, one list per added buffer. Lists are only appended, so the unit index in a
    // Fragment stays right.
    std::vector<std::vector<GatheredItem>> m_units;
    // A deque because push_back leaves existing elements where they are; with a vector, growth
    // would break the handles already given out.
    std::deque<Fragment> m_fragments;
};

// Names a shared item so that Link can tell a repeat from a conflict. "float a, b;" gives
// "variable a b". Parameter types are part of a function's key, so overloads stay apart: f(float
// x) gives "function f(float,)", and its prototype the same with ";" added, so both are kept.
std::string ItemKey(const HlslProgramSource& s, const HlslItem& item, std::string_view text)
{
    switch (item.kind)
    {
    case HlslItem::Variables:
    {
        std::string key = "variable";
        for (size_t g : item.variables)
            key += " " + s.globals[g].name;
        return key;
    }
    case HlslItem::Struct:
        return "struct " + s.structs[item.index].name;
    case HlslItem::Function:
    {
        const HlslFunctionDecl& f = s.functions[item.index];
        std::string key = "function " + f.name + "(";
        for (const HlslDeclarator& p : f.parameters)
            key += p.type + ",";
        return key + ")" + (f.hasBody ? "" : ";");
    }
    default:
        // Anything else is its own key, so only identical texts meet and no conflict can arise.
        return std::string(text.substr(item.begin, item.end - item.begin));
    }
}

} // namespace

// Splits preprocessed source into items and packs them for AddFragments. Either output pointer may
// be null. Both are cleared first, so a failure leaves no buffer in fragments, while messages can
// come back even on success.
HRESULT GatherHlslFragments(const HlslCompileRequest& request, ID3DXBuffer** fragments, ID3DXBuffer** errorMessages)
{
    if (fragments != nullptr)
        *fragments = nullptr;
    if (errorMessages != nullptr)
        *errorMessages = nullptr;
    std::string messages;
    std::string text;
    HlslCompileRequest pre = request;
    // Replaces any entry and profile in the caller's request. Nothing is compiled at this step;
    // the real profile arrives with LinkShader.
    pre.entry = "main";
    pre.profile = "vs_2_0";
    HlslProgramSource source;
    std::string error;
    bool ok = PreprocessHlsl(pre, text, messages);
    if (ok && !ParseHlslSource(text, request.sourceName, source, error))
    {
        messages += error + "\n";
        ok = false;
    }
    std::vector<GatheredItem> items;
    // Stops after the first item that fails, so all messages for that item are reported but later
    // items are not looked at.
    for (size_t i = 0; ok && i < source.items.size(); ++i)
    {
        const HlslItem& item = source.items[i];
        const HlslToken& first = source.tokens.tokens[item.firstToken];
        // Effect-file declarations (fragment declarations of the compile_fragment
        // form, techniques) name nothing a linked program needs.
        if (item.kind == HlslItem::Variables && !item.variables.empty())
        {
            const std::string& type = source.globals[item.variables[0]].type;
            if (type == "vertexfragment" || type == "pixelfragment")
                continue;
        }
        // rfind with position 0 is a prefix test, so any first token that begins with "technique"
        // is skipped.
        if (item.kind == HlslItem::Other && (first.text.rfind("technique", 0) == 0 || first.text == "pass"))
            continue;
        GatheredItem g;
        g.line = uint32_t(first.line);
        g.file = source.tokens.files[size_t(first.file)];
        g.text = text.substr(item.begin, item.end - item.begin);
        g.key = ItemKey(source, item, text);
        // The "fsh_" prefix alone makes a function a fragment; other functions travel as shared
        // helpers.
        if (item.kind == HlslItem::Function && source.functions[item.index].name.rfind("fsh_", 0) == 0)
        {
            const HlslFunctionDecl& f = source.functions[item.index];
            g.fragment = true;
            g.key = f.name;
            std::string where = g.file + "(" + std::to_string(f.line) + "): error: fragment '" + f.name + "'";
            // A prototype is dropped, since the definition is gathered as an item of its own and
            // AddFragments refuses a second entry of the same name.
            if (!f.hasBody)
                continue;
            if (f.returnType != "void")
            {
                messages += where + " must return void and give its results through out parameters\n";
                ok = false;
            }
            for (const HlslDeclarator& p : f.parameters)
                if (!p.Has("uniform") && p.semantic.empty())
                {
                    messages += where + ": parameter '" + p.name + "' has no semantic\n";
                    ok = false;
                }
            // Compares names only, so two overloads of a fragment also count as defined twice.
            for (const GatheredItem& other : items)
                if (other.fragment && other.key == g.key)
                {
                    messages += where + " is defined twice\n";
                    ok = false;
                }
        }
        items.push_back(std::move(g));
    }
    if (errorMessages != nullptr && !messages.empty())
        *errorMessages = MakeTextBuffer(messages);
    if (!ok)
        return E_FAIL;
    if (fragments != nullptr)
        *fragments = MakeBytesBuffer(WriteGathered(items));
    return D3D_OK;
}

// Wraps plain arguments into a compile request. A null source returns before the output pointers
// are touched.
HRESULT D3DXGatherFragments(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                            DWORD flags, ID3DXBuffer** fragments, ID3DXBuffer** errorMessages)
{
    if (srcData == nullptr)
        return D3DERR_INVALIDCALL;
    HlslCompileRequest request;
    request.source = SourceText(srcData, srcDataLen);
    request.macros = defines;
    request.include = include;
    request.flags = flags;
    return GatherHlslFragments(request, fragments, errorMessages);
}

// Makes an empty linker, to be filled through AddFragments. The unnamed UINT has no effect.
HRESULT D3DXCreateFragmentLinker(IDirect3DDevice9* device, UINT, ID3DXFragmentLinker** linker)
{
    if (linker == nullptr)
        return D3DERR_INVALIDCALL;
    *linker = new FragmentLinker(device);
    return D3D_OK;
}
