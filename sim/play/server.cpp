// sim/play/server.cpp - the play page's HTTP and WebSocket server, with Boost.Beast on one
// io_context that the drive polls between frames.
#include "sim/play/server.h"

#include <utility> // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <random>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How long an HTTP connection has to deliver its whole request; start() sets the deadline, and
// answer() clears it for an upgrade whose socket moves on to the WebSocket and its own timeouts.
constexpr auto requestPatience = std::chrono::seconds(30);

// A request target split for answer(): the path before any '?', and the value of a "token=" item,
// left empty when the query has none.
struct Target {
  std::string path, token;
};

// "/ws?token=abc&x=1" -> {"/ws", "abc"}.
Target parseTarget(std::string_view target) {
  // Items are split on '&' with no percent-decoding, so the token must appear as its raw
  // characters; when "token=" comes twice, the later one wins. Without a '?', substr(0, npos)
  // makes the whole target the path.
  Target parsed;
  const std::size_t query = target.find('?');
  parsed.path = std::string(target.substr(0, query));
  if (query == std::string_view::npos) return parsed;
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    if (item.starts_with("token=")) parsed.token = std::string(item.substr(6));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return parsed;
}

// The same length and bytes, looked at whole whatever differs first.
bool sameToken(const std::string& given, const std::string& token) {
  // Only the length can end the check early; otherwise every byte pair is XORed into `differs`, so
  // the loop always runs the token's full length.
  if (given.size() != token.size()) return false;
  unsigned char differs = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    differs |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differs == 0;
}

// Declared ahead so that Impl can hold the driving socket and lost() can take its pointer.
class PageSocket;

} // namespace

// State shared by every session and socket. The io_context runs only inside PageServer::poll. The
// work guard keeps it from running out of work, so run_for waits out its time instead of returning
// at once.
struct PageServer::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::string token, page;
  Events events;
  // The one accepted page. It is null before a page connects and again once that page is lost.
  std::shared_ptr<PageSocket> driver;
  // Set to false when the driver is lost, on close() and on destruction. The accept loop then
  // stops, upgrades get 409, and a handshake that finishes later is let go.
  bool accepting = true;
  std::uint64_t dropped = 0;

  void accept();
  void lost(const PageSocket* socket);
};

namespace {

// The page that drives: messages in as they come, ours out one write at a time.
class PageSocket : public std::enable_shared_from_this<PageSocket> {
public:
  PageSocket(tcp::socket socket, PageServer::Impl& server)
      : ws_(std::move(socket)), server_(server) {}

  // The server-suggested timeouts govern idle and handshake limits. Only the first handshake to
  // finish becomes the driver; a later one returns without reading, so its last shared_ptr goes
  // and its socket closes. The connected event runs before the first read.
  void accept(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error || !self->server_.accepting || self->server_.driver) return;
      self->server_.driver = self;
      if (self->server_.events.connected) self->server_.events.connected();
      self->read();
    });
  }

  // Example: with maxWaitingFrames 12, 12 droppable messages waiting and the front being written,
  // the loop starts after the front and erases the oldest droppable one. That leaves 11, and the
  // push makes 12 again. Non-droppable messages are never erased and keep their order.
  void send(std::string message, bool droppable) {
    // After close(), nothing more is queued, so the close frame follows only what was already
    // waiting.
    if (closing_) return;
    if (droppable) {
      std::size_t waiting = 0;
      for (const Out& out : outbox_)
        waiting += out.droppable;
      // The oldest waiting frame goes (not one being written: the front while writing).
      for (auto it = outbox_.begin() + (writing_ ? 1 : 0);
           waiting >= PageServer::maxWaitingFrames && it != outbox_.end();)
        if (it->droppable) {
          it = outbox_.erase(it);
          --waiting;
          ++server_.dropped;
        } else {
          ++it;
        }
    }
    outbox_.push_back({std::move(message), droppable});
    // Only one async_write may be in flight on the stream. Later messages are started from
    // write()'s completion handler.
    if (!writing_) write();
  }

  // While a write is in flight, the close frame waits until write()'s handler has drained the
  // outbox, so queued messages reach the page first.
  void close() {
    closing_ = true;
    if (!writing_) closeNow();
  }
  // True once lost() has run, whether the connection failed or the close finished; close() on the
  // server polls until this holds.
  bool done() const { return closed_; }

private:
  struct Out {
    std::string text;
    bool droppable;
  };

  // Each message is read whole into in_ and consumed before the next read. Messages that arrive
  // after closing_ are read but not passed on, which keeps reads going until an error, including
  // the page's own close, ends them in lost().
  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->lost();
      const std::string text = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      if (self->server_.events.message && !self->closing_) self->server_.events.message(text);
      self->read();
    });
  }

  // The buffer points into the front string. While a write is in flight, send() erases only after
  // the front, and a deque's push_back keeps element references valid, so the string stays put.
  void write() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front().text),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      if (error) return self->lost();
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty())
                        self->write();
                      else if (self->closing_)
                        self->closeNow();
                    });
  }

  // closeSent_ keeps a second close frame from being sent. Whatever the close's outcome, its
  // handler counts the socket as lost.
  void closeNow() {
    if (closeSent_) return;
    closeSent_ = true;
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->lost(); });
  }

  // closed_ makes this run once per socket. The server acts only if this socket is its driver.
  void lost() {
    if (closed_) return;
    closed_ = true;
    outbox_.clear();
    server_.lost(this);
  }

  websocket::stream<beast::tcp_stream> ws_;
  PageServer::Impl& server_;
  beast::flat_buffer in_;
  std::deque<Out> outbox_;
  bool writing_ = false, closing_ = false, closeSent_ = false, closed_ = false;
};

// One request: the page, the WebSocket's upgrade, or a refusal; then the connection closes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
  HttpSession(tcp::socket socket, PageServer::Impl& server)
      : stream_(std::move(socket)), server_(server) {}

  // On any read error, timeout included, no handler is queued, so the session's last shared_ptr
  // goes and its socket closes.
  void start() {
    stream_.expires_after(requestPatience);
    http::async_read(stream_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (!error) self->answer();
                     });
  }

private:
  // The token is checked before anything else, so a request without it gets only the 403 and never
  // a 404 or the page.
  void answer() {
    const Target target = parseTarget(request_.target());
    if (!sameToken(target.token, server_.token))
      return respond(http::status::forbidden, "text/plain",
                     "quillon-sim play: this address needs the token the drive printed\n");
    if (websocket::is_upgrade(request_)) {
      if (target.path != "/ws") return respond(http::status::not_found, "text/plain", "");
      if (server_.driver || !server_.accepting)
        return respond(http::status::conflict, "text/plain",
                       "quillon-sim play: another page drives this drive\n");
      // release_socket hands the connection to the WebSocket, so this session ends without closing
      // it.
      stream_.expires_never();
      auto socket = std::make_shared<PageSocket>(stream_.release_socket(), server_);
      socket->accept(std::move(request_));
      return;
    }
    // Only GET "/" serves the page; any other path or method gets an empty 404.
    if (target.path != "/" || request_.method() != http::verb::get)
      return respond(http::status::not_found, "text/plain", "");
    respond(http::status::ok, "text/html; charset=utf-8", server_.page);
  }

  // One response per connection: keep-alive is off, the browser is told to store nothing, and
  // after the write the sending side is shut down whatever the write's result.
  void respond(http::status status, const char* type, const std::string& body) {
    response_.result(status);
    response_.version(request_.version());
    response_.set(http::field::content_type, type);
    response_.set(http::field::cache_control, "no-store");
    response_.keep_alive(false);
    response_.body() = body;
    response_.prepare_payload();
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      });
  }

  beast::tcp_stream stream_;
  PageServer::Impl& server_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

} // namespace

// The loop re-arms after every accept, failed ones included. Closing the acceptor completes the
// pending accept, and with accepting false the handler returns without re-arming.
void PageServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (!accepting) return;
    if (!error) std::make_shared<HttpSession>(std::move(socket), *this)->start();
    accept();
  });
}

// The loss of a socket that never became the driver changes nothing. The driver's loss ends
// accepting for good, then fires closed.
void PageServer::Impl::lost(const PageSocket* socket) {
  if (driver.get() != socket) return;
  driver.reset();
  accepting = false; // a drive has one page: when it goes, so does the drive
  if (events.closed) events.closed();
}

PageServer::PageServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Intake stops first, then the driver reference is dropped. With the work guard released, stop()
// leaves any pending handlers unrun.
PageServer::~PageServer() {
  impl_->accepting = false;
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->driver.reset();
  impl_->work.reset();
  impl_->io.stop();
}

std::unique_ptr<PageServer> PageServer::listen(std::uint16_t port, std::string token,
                                               std::string page, Events events,
                                               std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->token = std::move(token);
  impl->page = std::move(page);
  impl->events = std::move(events);
  beast::error_code fault;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), port);
  impl->acceptor.open(loopback.protocol(), fault);
  // Not SO_REUSEADDR: on Windows it would let another program take a port that is in use.
  if (!fault) impl->acceptor.bind(loopback, fault);
  if (!fault) impl->acceptor.listen(asio::socket_base::max_listen_connections, fault);
  if (fault) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + fault.message();
    return nullptr;
  }
  impl->accept();
  return std::unique_ptr<PageServer>(new PageServer(std::move(impl)));
}

// Read back from the acceptor, so with port 0 this is the port the system chose.
std::uint16_t PageServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string PageServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + impl_->token;
}

bool PageServer::connected() const { return impl_->driver != nullptr; }

// io_context::stop() and running out of work leave the context stopped, and it needs restart()
// before it runs again. poll() does only the ready work; with the work guard held, run_for then
// waits the whole `wait`.
void PageServer::poll(std::chrono::microseconds wait) {
  if (impl_->io.stopped()) impl_->io.restart();
  impl_->io.poll();
  if (wait.count() > 0) impl_->io.run_for(wait);
}

void PageServer::send(std::string message, bool droppable) {
  if (impl_->driver) impl_->driver->send(std::move(message), droppable);
}

std::uint64_t PageServer::dropped() const { return impl_->dropped; }

// The driver is copied because lost() resets impl_->driver during polling, and done() must still
// be asked. Polling goes in 10 ms steps until the close finishes or `patience` runs out.
void PageServer::close(std::chrono::milliseconds patience) {
  impl_->accepting = false;
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  const std::shared_ptr<PageSocket> driver = impl_->driver;
  if (!driver) return;
  driver->close();
  for (auto end = std::chrono::steady_clock::now() + patience;
       !driver->done() && std::chrono::steady_clock::now() < end;)
    poll(std::chrono::milliseconds(10));
}

// Four 32-bit draws of eight hex digits each, lowest nibble first, make 32 digits.
std::string newPageToken() {
  std::random_device random;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i)
    for (std::uint32_t word = random(), n = 0; n < 8; ++n, word >>= 4)
      token += digits[word & 15];
  return token;
}
