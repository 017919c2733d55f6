// plugin/entry.cpp - load and unload: DllMain on Windows, constructor/destructor on Linux.
#include "host/host.h"
#include "plugin/keyboard.h"
#include "plugin/plugin.h"

namespace {

void attachPlugin(void* module) { // registers the script and the keyboard handler
  scriptRegister(module, scriptMain);
  keyboardHandlerRegister(onKeyboardMessage);
}

void detachPlugin() { // unregisters both
  scriptUnregister(scriptMain);
  keyboardHandlerUnregister(onKeyboardMessage);
}

} // namespace

#ifdef _WIN32
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) attachPlugin(instance);
  if (reason == DLL_PROCESS_DETACH) detachPlugin();
  return TRUE;
}
#else
extern "C" void* __dso_handle; // this module's own handle, as the instance handle is on Windows

__attribute__((constructor)) static void onLoad() { attachPlugin(&__dso_handle); }
__attribute__((destructor)) static void onUnload() { detachPlugin(); }
#endif
