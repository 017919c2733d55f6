// sim/win/dll_host.cpp - quillon-sim.exe's host: the stand-in ScriptHookV.dll beside it, the
// plug-in DLL loaded as the game loads it, the clocks it imports answered from the run's virtual
// clock through its import table, and its globals found through the symbol file the build
// writes beside it, as a debugger finds them.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/core/driven_host.h"
#include "sim/core/hook_misuse.h"
#include "sim/core/user_path.h"
#include "sim/win/clock_imports.h"
#include "sim/win/standin_host_dll.h"

namespace fs = std::filesystem;

namespace {

// The run's virtual clock in milliseconds, never wrapping; every patched clock import reads it.
std::atomic<std::uint64_t> virtualClock{0};
// The wall clock at a virtual clock of 0 (2026-01-01 00:00 UTC), in 100 ns steps since 1601.
constexpr std::uint64_t wallClockAtZero = 134116992000000000ull;

DWORD WINAPI virtualTickCount() {
  return static_cast<DWORD>(virtualClock.load(std::memory_order_relaxed));
}
ULONGLONG WINAPI virtualTickCount64() { return virtualClock.load(std::memory_order_relaxed); }
void WINAPI virtualSystemTime(FILETIME* time) {
  const std::uint64_t now = wallClockAtZero + virtualClock.load(std::memory_order_relaxed) * 10000;
  time->dwLowDateTime = static_cast<DWORD>(now);
  time->dwHighDateTime = static_cast<DWORD>(now >> 32);
}
BOOL WINAPI virtualPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = static_cast<LONGLONG>(virtualClock.load(std::memory_order_relaxed));
  return TRUE;
}
BOOL WINAPI virtualPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000; // the counter counts milliseconds
  return TRUE;
}

struct ClockImport {
  const char* name;
  void* answer;
};
const ClockImport clockImports[] = {
#define QUILLON_CLOCK(name, answer) {#name, reinterpret_cast<void*>(&answer)},
    QUILLON_CLOCK_IMPORTS(QUILLON_CLOCK)
#undef QUILLON_CLOCK
};

// Windows' own words for an error (as UTF-8, whatever the system's language), with the file it
// is about in place of "%1".
std::string windowsReason(DWORD code, const std::string& file) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0,
                                      nullptr);
  std::string reason = length ? utf8Text(fs::path(std::wstring(text, length)))
                              : "Windows error " + std::to_string(code);
  LocalFree(text);
  while (!reason.empty() && std::strchr(" \r\n.", reason.back()))
    reason.pop_back();
  if (const std::size_t insert = reason.find("%1"); insert != std::string::npos)
    reason.replace(insert, 2, file);
  return reason + " (error " + std::to_string(code) + ")";
}

// A loaded image's parts, by their offset from its base.
template <class T> T* at(const void* image, std::uintptr_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(image) + offset);
}
const IMAGE_NT_HEADERS& headersOf(const void* image) {
  return *at<const IMAGE_NT_HEADERS>(image, static_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
}

// Calls visit(dll name, descriptor) for every DLL the image imports from.
template <class Visit> void forEachImportedDll(const void* image, Visit visit) {
  const IMAGE_DATA_DIRECTORY& imports =
      headersOf(image).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* dll = at<const IMAGE_IMPORT_DESCRIPTOR>(image, imports.VirtualAddress); dll->Name;
       ++dll)
    visit(at<const char>(image, dll->Name), *dll);
}

bool importsFrom(const void* image, const char* dllName) {
  bool found = false;
  forEachImportedDll(image, [&](const char* name, const IMAGE_IMPORT_DESCRIPTOR&) {
    found = found || _stricmp(name, dllName) == 0;
  });
  return found;
}

// Points the module's import table entries for kernel32's clocks at the virtual clock.
void answerClockImports(HMODULE module) {
  forEachImportedDll(module, [&](const char* dll, const IMAGE_IMPORT_DESCRIPTOR& descriptor) {
    if (_stricmp(dll, "kernel32.dll") != 0) return;
    auto* name = at<const IMAGE_THUNK_DATA>(module, descriptor.OriginalFirstThunk);
    auto* slot = at<IMAGE_THUNK_DATA>(module, descriptor.FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const char* imported = reinterpret_cast<const char*>(
          at<const IMAGE_IMPORT_BY_NAME>(module, name->u1.AddressOfData)->Name);
      for (const ClockImport& clock : clockImports) {
        if (std::strcmp(imported, clock.name) != 0) continue;
        DWORD protection = 0;
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
        slot->u1.Function = reinterpret_cast<ULONG_PTR>(clock.answer);
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      }
    }
  });
}

fs::path thisProgramsFolder() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, std::size(path));
  return fs::path(std::wstring(path, length)).parent_path();
}

class DllHost final : public DrivenHost {
public:
  // The world lives in the hook, so the hook comes first; load() reports if it could not.
  explicit DllHost(const HostOptions& options) : options_(options) {
    virtualClock.store(clockAt(options_, 0));
    loadHook();
  }
  ~DllHost() override {
    if (plugin_) FreeLibrary(plugin_); // its detach unregisters its script and handler
    if (hookModule_) FreeLibrary(hookModule_);
  }

  bool load(const std::string& pluginPath) override;
  bool reload(const std::string& pluginPath) override {
    if (plugin_) FreeLibrary(plugin_); // its detach unregisters its script and handler
    plugin_ = nullptr;
    symbols_.clear();
    if (hook_) hook_->dropPlugin();
    error_.clear();
    return load(pluginPath);
  }
  bool runFrame() override;
  void sendKey(std::uint32_t virtualKey, bool down) override { hook_->sendKey(virtualKey, down); }
  World& world() override { return hook_ ? hook_->world() : noWorld_; }
  NativeDispatcher& natives() override { return hook_->natives(); }
  std::uint64_t frame() const override { return frame_; }
  std::uint32_t tickCount() const override { return virtualTickCount(); }
  void* pluginSymbol(const char* name) const override {
    const auto symbol = symbols_.find(name);
    return symbol == symbols_.end() ? nullptr : at<void>(plugin_, symbol->second);
  }
  const std::string& error() const override {
    return error_.empty() && hook_ ? hook_->natives().error() : error_;
  }

private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool loadHook();
  bool checkIsPlugin(const fs::path& path);
  bool readSymbols(const fs::path& path);

  HostOptions options_;
  HMODULE hookModule_ = nullptr, plugin_ = nullptr;
  StandInHostDll* hook_ = nullptr;
  std::map<std::string, std::uintptr_t, std::less<>> symbols_; // offsets from the plug-in's base
  std::uint64_t frame_ = 0;
  std::string error_;
  World noWorld_; // the runner's world when the hook could not be loaded
};

// The stand-in ScriptHookV.dll beside quillon-sim.exe, fresh for this run. Loaded first, so the
// plug-in's imports bind to it wherever the plug-in lies.
bool DllHost::loadHook() {
  const fs::path path = thisProgramsFolder() / "ScriptHookV.dll";
  hookModule_ = LoadLibraryW(path.c_str());
  if (!hookModule_)
    return fail("cannot load the stand-in " + utf8Text(path) + ": " +
                windowsReason(GetLastError(), utf8Text(path)));
  const auto access = reinterpret_cast<StandInHostDllAccess>(
      reinterpret_cast<void*>(GetProcAddress(hookModule_, "standInHostDll")));
  if (!access)
    return fail(utf8Text(path) + " is not the stand-in hook: it exports no standInHostDll");
  hook_ = access();
  hook_->unload();
  return true;
}

// Mapped as an image without running any of its code: a DLL for this machine that imports from
// the hook, as a plug-in does.
bool DllHost::checkIsPlugin(const fs::path& path) {
  const HMODULE mapped = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!mapped)
    return fail("cannot load " + utf8Text(path) + ": " +
                windowsReason(GetLastError(), utf8Text(path)));
  const void* image = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(mapped) & ~3);
  const bool plugin = importsFrom(image, "ScriptHookV.dll");
  FreeLibrary(mapped);
  if (!plugin)
    return fail(utf8Text(path) + " imports nothing from ScriptHookV.dll, so it is no plug-in of the "
                                "script hook");
  return true;
}

// The symbol file beside the plug-in (quillon.asi -> quillon.sym): its first line names the
// build it belongs to by check sum and image size, then a global and its offset a line.
bool DllHost::readSymbols(const fs::path& path) {
  const fs::path symbolFile = fs::path(path).replace_extension(".sym");
  std::ifstream file(symbolFile);
  if (!file)
    return fail("no symbol file " + utf8Text(symbolFile) + " beside the plug-in: quillon-sim.exe " +
                "finds the plug-in's state through the one the build writes beside quillon.asi");
  const IMAGE_OPTIONAL_HEADER& image = headersOf(plugin_).OptionalHeader;
  std::string line;
  bool matched = false;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string name, value, more;
    if (line.empty() || line[0] == '#' || !(words >> name >> value)) continue;
    if (name == "image") {
      matched = words >> more && std::stoul(value, nullptr, 16) == image.CheckSum &&
                std::stoul(more, nullptr, 16) == image.SizeOfImage;
      if (!matched) break;
    } else {
      symbols_[name] = std::stoull(value, nullptr, 16);
    }
  }
  if (!matched)
    return fail(utf8Text(symbolFile) + " was written for another build of " + utf8Text(path) +
                " (its check sum and image size differ)");
  return true;
}

bool DllHost::load(const std::string& pluginPath) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); // no dialog boxes
  const fs::path path = fs::absolute(utf8Path(pluginPath));
  if (!error_.empty() || !checkIsPlugin(path)) return false;
  plugin_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!plugin_)
    return fail("cannot load " + utf8Text(path) + ": " +
                windowsReason(GetLastError(), utf8Text(path)));
  if (std::string misuse =
          loadMisuse(utf8Text(path), hook_->scriptCount(), hook_->scriptModule() == plugin_);
      !misuse.empty())
    return fail(std::move(misuse));
  answerClockImports(plugin_);
  return readSymbols(path);
}

bool DllHost::runFrame() {
  if (!error().empty()) return false;
  const std::uint64_t clock = clockAt(options_, frame_);
  virtualClock.store(clock, std::memory_order_relaxed);
  NativeDispatcher& natives = hook_->natives();
  natives.frame = frame_;
  natives.tick = static_cast<std::uint32_t>(clock);
  natives.interrupted = runInterrupted;
  const bool ok = hook_->runFrame(options_.frameMs / 1000.0, static_cast<std::uint32_t>(clock));
  ++frame_;
  return ok;
}

} // namespace

std::unique_ptr<DrivenHost> makeDrivenHost(const HostOptions& options) {
  return std::make_unique<DllHost>(options);
}
