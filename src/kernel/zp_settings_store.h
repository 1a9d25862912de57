#pragma once
// What the kernel needs of the settings variables and of the script compiler
// that keeps them: variables by name and kind, the settings files, running a
// script file and binding native functions. The kernel never includes the
// script library: the script library implements this and registers its
// process-wide store at start-up (RegisterProcessSettings); a kernel made
// without a store of its own uses that one (g_settingsStore, zp_globals.h).

#include "kernel/zp_string.h"

#include <cstdint>
#include <string>

struct ZP_SCRIPT_NATIVE_FUNCTION;

// Load flags of LoadSettingsFile.
constexpr int32_t SETTINGS_LOAD_USER_SETTABLE = 1; // mark the variables named as user-settable
constexpr int32_t SETTINGS_LOAD_SAVE = 2;          // mark them for saving
constexpr int32_t SETTINGS_LOAD_STRICT = 4;        // only user-settable variables and new "lResCounter_" names
constexpr int32_t SETTINGS_LOAD_LOG = 8;           // log each assignment

// Expands "$(Name)" references in a settings file name.
using SettingsNameExpander = void (*)(CString& out, const char* name);

enum class SettingKind
{
    Int,
    Float,
    String,
};

class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // A variable of that kind that is no array (arrays are read element by
    // element); false when it is missing, of another kind or an array. A name
    // with points is a path through record members.
    virtual bool ReadInt(const char* name, int32_t& value) = 0;
    virtual bool ReadFloat(const char* name, float& value) = 0;
    // The text stays the store's until the variable changes.
    virtual bool ReadString(const char* name, const char*& value) = 0;
    virtual bool WriteInt(const char* name, int32_t value) = 0;
    virtual bool WriteFloat(const char* name, float value) = 0;
    virtual bool WriteString(const char* name, const char* text) = 0;
    // Element `index` of a variable of that kind; false when there is none.
    virtual bool ReadIntAt(const char* name, int32_t index, int32_t& value) = 0;
    virtual bool ReadFloatAt(const char* name, int32_t index, float& value) = 0;
    virtual bool ReadStringAt(const char* name, int32_t index, const char*& value) = 0;
    // The text "$(name)" stands for: an int as "%d", a float as "%.0f", a
    // string cut to EXPAND_MAX_TEXT; empty, with a warning, when the variable
    // is missing or of another kind.
    virtual std::string ExpansionText(const char* name) = 0;

    virtual bool HasVariable(const char* name) = 0;
    // A new variable of count elements; userFlag makes it the user's
    // (settable by the user's own file and saved back into it). An existing
    // one of the same kind and size is kept; another fails with a log line.
    virtual bool CreateVariable(const char* name, SettingKind kind, int32_t count, uint8_t userFlag) = 0;
    // A variable of one element with both flags off; a name already taken
    // keeps its variable (a warning when the kind differs).
    virtual bool DeclareVariable(const char* name, SettingKind kind) = 0;
    // Binds the caller's variable as the setting of that name.
    virtual bool BindSetting(const char* name, SettingKind kind, void* storage) = 0;

    // The built-in classes of the variables.
    virtual void RegisterBuiltinKinds() = 0;
    // Reads one settings file; false when it cannot be loaded.
    virtual bool LoadSettingsFile(const char* fileName, int32_t loadFlags) = 0;
    // Whether the last load read its file whole (no NUL byte, broken comment
    // or string, or bad include cut it short).
    virtual bool LastSettingsLoadWhole() const = 0;
    // Writes the variables marked for saving; a failed save keeps the old file.
    virtual bool SaveSettingsFile(const char* fileName) = 0;
    // Null uses file names as they are.
    virtual void SetFileNameExpander(SettingsNameExpander expander) = 0;
    // The user folder, where includes of the settings files may also lead.
    virtual void SetIncludeUserFolder(const char* folder) = 0;

    // Compiles the file and runs its "main"; false when either fails.
    virtual bool RunScriptFile(const char* fileName) = 0;
    virtual bool BindScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function) = 0;
    // Commands one call of a script may run before it stops with an error;
    // 0 lets it run for ever.
    virtual void SetScriptStepLimit(uint64_t steps) = 0;
    // Forgets what the last script run left (stack, code, functions).
    virtual void ClearScriptRunState() = 0;
};

// Makes the store the process-wide one and binds the settings of the kernel's
// own code that registered before it.
void RegisterProcessSettings(SettingsStore* store);

// A setting of the kernel's own code, bound to the process store once it is
// registered (the script library registers it before main).
class KernelSettingRegistrar
{
public:
    KernelSettingRegistrar(const char* name, int32_t& storage);
    KernelSettingRegistrar(const char* name, float& storage);
    KernelSettingRegistrar(const char* name, CString& storage);
};

#define ZP_KERNEL_SETTING_JOIN2(a, b) a##b
#define ZP_KERNEL_SETTING_JOIN(a, b) ZP_KERNEL_SETTING_JOIN2(a, b)
// Registers a variable of the kernel as the setting of its own name.
#define ZP_KERNEL_SETTING(variable) \
    static KernelSettingRegistrar ZP_KERNEL_SETTING_JOIN(s_kernelSetting_, __COUNTER__)(#variable, variable)
