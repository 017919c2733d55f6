// sim/play/server.h - the play page's server: on 127.0.0.1 only, the page, and one WebSocket
// to the page that drives, each only for a request that carries the drive's token in its URL.
// Nothing runs on a thread of its own: the drive runs the network's work between its frames.
// Errors: listen() returns null with `error` set; a request without the token, or for a second
// driving page, is answered 403 or 409 and closed; a broken connection ends as a page closing.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class PageServer {
public:
  struct Events {
    std::function<void()> connected;                   // a page now drives
    std::function<void(std::string_view)> message;     // a text message from it
    std::function<void()> closed;                      // it closed, or its connection broke
  };
  // Listens on 127.0.0.1:port (0: any free port) for requests carrying `token`; `page` is the
  // HTML document served at "/".
  static std::unique_ptr<PageServer> listen(std::uint16_t port, std::string token,
                                            std::string page, Events events, std::string& error);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const;
  std::string address() const; // http://127.0.0.1:PORT/?token=TOKEN
  bool connected() const;      // a page drives

  // Does the network's work that is ready, then waits up to `wait` for more and does it.
  void poll(std::chrono::microseconds wait);
  // A text message to the driving page (none: dropped), after those before it. A droppable one
  // (a frame) is let go when the page is so far behind that newer ones wait behind it: once
  // maxWaitingFrames wait, the oldest of them not yet being written goes.
  void send(std::string message, bool droppable = false);
  // Frames that may wait for the page: a page further behind misses frames, not time. More than
  // a drive runs at once after a slow moment, so a page that keeps up misses none.
  static constexpr std::size_t maxWaitingFrames = 12;
  std::uint64_t dropped() const; // droppable messages let go so far
  // Sends what is queued, closes the page's WebSocket and stops taking connections; waits up
  // to `patience` for the page to see it.
  void close(std::chrono::milliseconds patience);

  struct Impl; // the connections' own, in server.cpp

private:
  explicit PageServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 32 hex digits from the system's random source: who may drive.
std::string newPageToken();
