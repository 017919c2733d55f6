// tests/play/server_test.cpp - the play page's server against a real WebSocket page on
// loopback: which frames a page that keeps up gets, and which one that falls behind gets.
#include "sim/play/server.h"

#include <utility> // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;

// A page on a thread of its own: it opens the drive's socket, waits for `read`, then reads every
// message up to "end".
std::vector<std::string> pageReads(std::uint16_t port, std::string token,
                                   const std::atomic<bool>& read) {
  asio::io_context io;
  beast::websocket::stream<asio::ip::tcp::socket> socket(io);
  socket.next_layer().connect({asio::ip::address_v4::loopback(), port});
  socket.handshake("127.0.0.1", "/ws?token=" + token);
  while (!read)
    std::this_thread::sleep_for(1ms);
  std::vector<std::string> got;
  for (beast::flat_buffer in; got.empty() || got.back() != "end"; in.clear()) {
    socket.read(in);
    got.push_back(beast::buffers_to_string(in.data()));
  }
  return got;
}

// A server with one page driving it, polled as the drive polls it between frames.
class DrivenPage {
public:
  DrivenPage() {
    std::string error;
    const std::string token = newPageToken();
    server = PageServer::listen(0, token, "<!DOCTYPE html>", {}, error);
    if (!server) throw std::runtime_error(error);
    page_ = std::async(std::launch::async, pageReads, server->port(), token, std::cref(read_));
    pollUntil([&] { return server->connected(); });
  }
  ~DrivenPage() { // a page still waiting ends with the server
    read_ = true;
    server.reset();
  }

  // Lets the page read, sends "end" and returns what the page got before it.
  std::vector<std::string> pageGot() {
    read_ = true;
    server->send("end");
    pollUntil([&] { return page_.wait_for(0s) == std::future_status::ready; });
    std::vector<std::string> got = page_.get();
    got.pop_back();
    return got;
  }

  std::unique_ptr<PageServer> server;

private:
  template <class Done> void pollUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < end)
      server->poll(1ms);
    if (!done()) throw std::runtime_error("the page did not get there in a minute");
  }

  std::atomic<bool> read_ = false;
  std::future<std::vector<std::string>> page_;
};

std::string frame(int n, std::size_t size = 0) {
  std::string text = "frame " + std::to_string(n);
  text.resize(std::max(size, text.size()), ' ');
  return text;
}

// Frames sent at once, as a drive catching up after a slow moment sends them: the first is being
// written while the rest wait, and only past maxWaitingFrames do the oldest waiting ones go.
TEST(PageServer, FramesSentAtOnceReachThePageUpToTheBound) {
  constexpr int bound = PageServer::maxWaitingFrames;
  const struct {
    int sent, dropped; // dropped: the oldest waiting, after the one being written
  } cases[] = {{1, 0}, {bound, 0}, {bound + 1, 1}, {bound + 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("sent " + std::to_string(c.sent));
    DrivenPage driven;
    for (int n = 0; n < c.sent; ++n)
      driven.server->send(frame(n), true);
    driven.server->send("burst");
    std::vector<std::string> want{frame(0)};
    for (int n = 1 + c.dropped; n < c.sent; ++n)
      want.push_back(frame(n));
    want.push_back("burst");
    EXPECT_EQ(driven.pageGot(), want);
    EXPECT_EQ(driven.server->dropped(), static_cast<std::uint64_t>(c.dropped));
  }
}

// A page that stops reading while frames keep coming, one a poll as a drive sends them, misses
// older ones and then gets the newest, in order, with nothing but frames lost.
TEST(PageServer, APageThatFallsBehindMissesOlderFramesNotTheNewest) {
  DrivenPage driven;
  const int sent = 2000; // 125 MB of frames: more than the loopback socket's buffers hold
  for (int n = 0; n < sent; ++n) {
    driven.server->send(frame(n, 64 * 1024), true);
    driven.server->poll(0us);
  }
  driven.server->send("after the frames");
  const std::vector<std::string> got = driven.pageGot();
  ASSERT_GE(got.size(), 2u);
  EXPECT_GT(driven.server->dropped(), 0u);
  EXPECT_EQ(got.size() - 1 + driven.server->dropped(), static_cast<std::uint64_t>(sent));
  EXPECT_EQ(got.back(), "after the frames");
  EXPECT_EQ(got[got.size() - 2], frame(sent - 1, 64 * 1024));
  int last = -1;
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    const int n = std::stoi(got[i].substr(6));
    EXPECT_GT(n, last) << "frames out of order";
    last = n;
  }
}

} // namespace
