// Reads any input as a run of steps on the game's message box inside a game
// core and a GUI manager: messages of any signature with any arguments (wrong
// letters, missing or surplus arguments), opening, answer clicks by any
// window id, frames, closing. Bad messages give log lines, never a crash;
// the box has windows exactly while it is open, and an answer is 0 to 3.

#include "fuzz_registry.h"
#include "fuzz_temp_dir.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVMessageBox.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_screen_messages {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A screen of the virtual size with the cursor at the corner.
class QuietDisplay final : public GuiDisplay
{
public:
    void GetScreenRect(RECT& out) override { out = RECT{0, 0, 1280, 1024}; }
    void GetCursorPixels(int32_t& x, int32_t& y) override { x = y = 0; }
    void SetGuiScaling(bool, float) override {}
    Transform Get2DTransform() override { return transform; }
    void Set2DTransform(const Transform& t) override { transform = t; }
    void SetTextureLoadOption(int32_t) override {}
    int32_t BeginTechnique(const char*) override { return 0; }
    void EndTechnique(const char*, int32_t) override {}
    void SetLinearFiltering() override {}
    void BeginScene() override {}
    void EndScene() override {}
    void ResetCursorTexture(const char*) override {}
    Transform transform;
};

// Every box layout the box types name, with all answer buttons.
constexpr const char* kLayoutFiles[] = {"MRVMsgBox_OK.rs", "MRVMsgBox_YESNO.rs", "MRVMsgBox_YESNOCANCEL.rs",
                                        "MRVMsgBox_AUTOCLOSEL.rs", "MRVMsgBox_BUYSTEALCANCEL.rs"};
constexpr const char* kLayout =
    "window { class \"zpwndstd\"; id 10007; pos 400, 392, 480, 240; noparent; makewindow;\n"
    " window { class \"text\"; id 10004; pos 0, 0, 480, 36; }\n"
    " window { class \"zpwndstd\"; id 10006; pos 20, 52, 96, 96; }\n"
    " window { class \"text\"; id 10005; pos 132, 52, 328, 112; multiline; }\n"
    " window { class \"button\"; id 10000; pos 30, 180, 80, 40; }\n"
    " window { class \"button\"; id 10001; pos 120, 180, 80, 40; }\n"
    " window { class \"button\"; id 10002; pos 210, 180, 80, 40; }\n"
    " window { class \"button\"; id 10003; pos 300, 180, 80, 40; }\n"
    " window { class \"button\"; id 10008; pos 390, 180, 80, 40; }\n"
    "}\n";

void CheckedResult(int32_t answer)
{
    Check(answer >= 0 && answer <= 3);
}

// The input, read a byte at a time (0 past the end).
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    std::string Text()
    {
        const size_t length = Byte() % 24;
        std::string out;
        for (size_t i = 0; i < length && More(); ++i)
            out.push_back(char(Byte()));
        return out;
    }
};

struct World
{
    QuietLog quiet;
    ObjectRegistry ids;
    FuzzTempDir folder{"screen_messages"};
    ZP_INPUT input;
    GuiManager gui;
    QuietDisplay display;
    std::unique_ptr<GMMRVCORE> core;
    GMMRV_MESSAGE_BOX_INTERFACE* box = nullptr;

    World()
    {
        g_objectRegistry = &ids;
        g_input = &input;
        g_gui = &gui;
        const std::string system = folder.Path() + "/system";
        Check(mkdir(system.c_str(), 0700) == 0);
        for (const char* name : kLayoutFiles)
        {
            FILE* file = std::fopen((system + "/" + name).c_str(), "wb");
            Check(file != nullptr);
            std::fputs(kLayout, file);
            std::fclose(file);
        }
        Check(chdir(folder.Path().c_str()) == 0);
        gui.RegisterInputActions();
        gui.SetDisplay(&display);
        core = std::make_unique<GMMRVCORE>();
        core->Screens().InitInterfaces();
        box = dynamic_cast<GMMRV_MESSAGE_BOX_INTERFACE*>(core->Screens().GetInterfaceByName("MessageBoxInterface"));
        Check(box != nullptr);
    }
};

constexpr char kLetters[] = "bulspfdnx";
constexpr uint32_t kMostLetters = 8;

// A message of random letters; each argument given is one of a bool, a
// number, a text, a null pointer or the checked result function, whatever
// its letter says (the packing logs what does not fit).
void SendMessage(World& world, Reader& in)
{
    const uint32_t letters = in.Byte() % (kMostLetters + 1);
    std::string signature;
    for (uint32_t i = 0; i < letters; ++i)
        signature.push_back(kLetters[in.Byte() % (sizeof kLetters - 1)]);
    const uint32_t count = in.Byte() % (letters + 2);
    std::vector<MessageValue> values(count ? count : 1);
    std::vector<std::string> texts(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A result function is the asker's code, not outside data: a 'p'
        // argument is null or the checked function.
        uint32_t kind = in.Byte() % 5;
        if (i < letters && signature[i] == 'p')
            kind = kind & 1 ? 3 : 4;
        switch (kind)
        {
        case 0: zpmessage_detail::Pack(signature.c_str(), letters, i, bool(in.Byte() & 1), values.data()); break;
        case 1: zpmessage_detail::Pack(signature.c_str(), letters, i, in.Word(), values.data()); break;
        case 2:
            texts[i] = in.Text();
            zpmessage_detail::Pack(signature.c_str(), letters, i, texts[i].c_str(), values.data());
            break;
        case 3: zpmessage_detail::Pack(signature.c_str(), letters, i, nullptr, values.data()); break;
        default:
            zpmessage_detail::Pack(signature.c_str(), letters, i, reinterpret_cast<void*>(&CheckedResult),
                                   values.data());
            break;
        }
    }
    MESSAGE message(MessageArgs{signature.c_str(), values.data(), count});
    const int32_t answer = world.box->OnMessage(message);
    Check(answer == 0 || answer == 1);
}

constexpr int32_t kControls[] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 0, -1};

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size > 0x1000)
        return 0;
    Reader in{data, size};
    GMMRVCORE& core = *world.core;
    while (in.More())
    {
        switch (in.Byte() % 8)
        {
        case 0:
        case 1: SendMessage(world, in); break;
        case 2: core.ShowInterface("MessageBoxInterface", (in.Byte() & 1) != 0); break;
        case 3:
        {
            const int32_t control = kControls[in.Byte() % (sizeof kControls / sizeof kControls[0])];
            core.Screens().OnInterfaceCommand(int32_t(in.Byte()), in.Byte() % 4, control, 0);
            break;
        }
        case 4: core.Screens().UpdateInterfaces(); break;
        case 5: world.gui.Update(); break;
        case 6:
        {
            const std::string picture = in.Text();
            const std::string tooltip = in.Text();
            world.box->SetPicture(picture.c_str(), tooltip.c_str());
            break;
        }
        default:
            if (in.Byte() & 1)
                core.CloseAllInterfaces(nullptr);
            else
                core.Screens().CloseInterface("MessageBoxInterface");
            break;
        }
        Check(world.box->isOpen == (world.box->windows.GetCount() > 0));
    }
    // The next input starts from a closed box with plain contents.
    core.Screens().CloseInterface("MessageBoxInterface");
    world.gui.Update();
    auto reset = PackMessage("ssuu", "", "", 1u, 0u);
    MESSAGE plain(reset.Args());
    Check(world.box->OnMessage(plain) == 1);
    world.box->SetPicture(nullptr, nullptr);
    return 0;
}

} // namespace fuzz_screen_messages

ZP_FUZZ_TARGET(fuzz_screen_messages)
