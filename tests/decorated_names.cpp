// The hook's eight entry points declared with the Windows types it exports them with; an
// MSVC-targeting compiler gives the decorated names the import library must bind to.
struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
typedef unsigned long DWORD;
typedef unsigned short WORD;
typedef unsigned char BYTE;
typedef int BOOL;
typedef void (*KeyboardHandler)(DWORD key, WORD repeats, BYTE scanCode, BOOL isExtended,
                                BOOL isWithAlt, BOOL wasDownBefore, BOOL isUpNow);

__declspec(dllimport) void scriptRegister(HMODULE module, void (*script)());
__declspec(dllimport) void scriptUnregister(void (*script)());
__declspec(dllimport) void keyboardHandlerRegister(KeyboardHandler handler);
__declspec(dllimport) void keyboardHandlerUnregister(KeyboardHandler handler);
__declspec(dllimport) void scriptWait(DWORD milliseconds);
__declspec(dllimport) void nativeInit(unsigned long long hash);
__declspec(dllimport) void nativePush64(unsigned long long value);
__declspec(dllimport) unsigned long long* nativeCall();

void useAll() {
  scriptRegister(nullptr, nullptr);
  scriptUnregister(nullptr);
  keyboardHandlerRegister(nullptr);
  keyboardHandlerUnregister(nullptr);
  scriptWait(0);
  nativeInit(0);
  nativePush64(0);
  nativeCall();
}
