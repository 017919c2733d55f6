// sim/core/fiber.h - a stack of its own for the script, switched to and from cooperatively.
// Errors: nothing here fails.
#pragma once
#include <cstddef>
#include <memory>

// The script runs on the fiber until it yields back; a fiber that never finishes is simply
// dropped, as the game drops a script it stops.
class Fiber {
public:
  using Entry = void (*)(void* argument);
  Fiber(Entry entry, void* argument, std::size_t stackSize = 1 << 20);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  void resume();      // from the host: run the fiber until it yields
  void yieldToHost(); // from inside the fiber
  bool isRunning() const { return running_; }

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
  bool running_ = false;
};
