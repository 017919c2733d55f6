// sim/win/session.h - one scenario run: the stand-in hook and quillon.asi loaded as the game
// loads them, frames in real time at about 60 a second, and the checks made on what was drawn.
// Errors: each check prints one line and returns whether it held; any miss fails the program.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/win/standin_host_dll.h"

// A frame on the real clock: what this program sees of quillon.asi, which exports no globals.
struct FrameRecord {
  std::uint32_t tickBefore = 0, tickAfter = 0; // GetTickCount around the frame's script step
  FrameOutput output;
};

class Session {
public:
  explicit Session(std::string scenario);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool loadHook();     // ScriptHookV.dll beside this program
  bool loadPlugin();   // quillon.asi beside this program; its attach must register both callbacks
  void unloadPlugin(); // its detach must unregister both
  World& world() { return hook_->world(); }

  void run(int frames);
  // Runs until a frame satisfies the test; that frame's index, or -1 after maxFrames.
  int runUntil(const std::function<bool(const FrameRecord&)>& test, int maxFrames);
  void press(std::uint32_t virtualKey) { hook_->sendKey(virtualKey, true); }
  void release(std::uint32_t virtualKey) { hook_->sendKey(virtualKey, false); }

  int frameCount() const { return static_cast<int>(frames_.size()); }
  const FrameRecord& frame(int index) const { return frames_.at(index); }
  const FrameRecord& lastFrame() const { return frames_.back(); }

  bool check(bool ok, const std::string& what); // prints one line; the run fails on any miss
  int finish();                                 // prints the verdict; the process exit code

private:
  std::string scenario_;
  HMODULE hookModule_ = nullptr, plugin_ = nullptr;
  StandInHostDll* hook_ = nullptr;
  std::vector<FrameRecord> frames_;
  std::chrono::steady_clock::time_point started_, nextFrame_;
  int checks_ = 0, failures_ = 0;
  bool stopped_ = false; // the hook reported an error: no more frames
};
