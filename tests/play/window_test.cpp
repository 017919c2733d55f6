// quillon-sim play in a real window on a real X server (Xvfb, started here): keys typed with
// xdotool reach the plug-in, the window grabbed from the server shows the HUD exactly as a
// snapshot of the same frame draws it, and the recorded drive replays to the same trace.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/core/child_process.h"
#include "sim/core/temp_dir.h"
#include "sim/play/recording.h"
#include "sim/scenario_file/scenario_file.h"
#include "testkit/shell.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto patience = 60s; // a loaded machine is slow, never this slow

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started in the background, its output in a file.
class Child {
public:
  // Descriptors without close-on-exec are inherited.
  Child(const std::vector<std::string>& args, const fs::path& output)
      : pid_(startChild(args, {.output = output, .errorsToOutput = true}).pid) {}
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitChild(pid_);
    }
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int number) const { kill(pid_, number); }
  // The exit code, or -1 when it has not ended in time (or ended by a signal).
  int wait(std::chrono::seconds limit = patience) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         status_ < 0 && std::chrono::steady_clock::now() < end;) {
      if (const ChildEnd ended = waitChild(pid_, ChildWait::JustLook); ended.ended)
        status_ = ended.signal ? 1000 : ended.exitCode;
      else
        std::this_thread::sleep_for(50ms);
    }
    return status_ < 0 || status_ == 1000 ? -1 : status_;
  }

private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Polls until `ready` gives a non-empty answer, for at most `limit`.
template <class Ready> std::string waitFor(Ready ready, std::chrono::seconds limit = patience) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(100ms))
    if (std::string answer = ready(); !answer.empty()) return answer;
  return {};
}

// The GL libraries and drivers a process has loaded, one a line; none for a window that cairo
// and SDL's software renderer draw.
std::string glLibraries(pid_t pid) {
  std::istringstream maps(read("/proc/" + std::to_string(pid) + "/maps"));
  std::string found;
  for (std::string line; std::getline(maps, line);) {
    const std::string file = fs::path(line.substr(line.find_last_of(' ') + 1)).filename();
    if ((file.starts_with("libGL") || file.starts_with("libEGL") || file.ends_with("_dri.so")) &&
        found.find(file) == std::string::npos)
      found += file + "\n";
  }
  return found;
}

// A 24-bit picture as cairo loads it from a PNG.
struct Picture {
  explicit Picture(const fs::path& path)
      : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  std::uint32_t pixel(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_t* surface;
};

// A world that boosts: a car at cruising speed, the settings file there from the start, and the
// screen large enough for the gauge, which is laid out in pixels.
const char* const scenarioText = R"(name = "window test"
resolution = [1280, 720]
ini = """
[CONFIGURATION]
activateKeyScript=F5
maxVel=300
screenEffect=1
soundEffect=1
useWKey=1
"""

[[vehicle]]
name = "sedan"
speed = 20.0
cruiseSpeed = 20.0

[[vehicle]]
name = "bike"
kind = "bike"
speed = 10.0

[player]
vehicle = "sedan"
)";

class PlayWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    xvfbFolder_ = new TempDir(TempDir::StayOutside, "quillon-play-xvfb");
    const fs::path log = xvfbLog();
    // -noreset: by default the server resets when its last client leaves, and a play started
    // in that moment cannot open the display.
    xvfb_ = new Child({XVFB_PATH, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                       "1600x1000x24", "-nolisten", "tcp", "-noreset"},
                      log);
    close(pipeFds[1]);
    ASSERT_TRUE(xvfb_->started());
    // The number comes as a line, maybe in pieces; Xvfb stops if the pipe closes before its end.
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (!number.ends_with('\n') && poll(&ready, 1, 60000) == 1 && ::read(pipeFds[0], &c, 1) == 1)
      number += c;
    close(pipeFds[0]);
    ASSERT_TRUE(number.ends_with('\n')) << "Xvfb did not start: " << read(log);
    display_ = ":" + std::to_string(std::atoi(number.c_str()));
    setenv("DISPLAY", display_.c_str(), 1);
    // No session bus, as on a machine without a desktop: nothing tries to start one.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  static void TearDownTestSuite() {
    if (xvfb_) {
      xvfb_->signal(SIGTERM); // it removes its lock and socket files on the way out
      xvfb_->wait(10s);
    }
    delete xvfb_;
    xvfb_ = nullptr;
    delete xvfbFolder_;
    xvfbFolder_ = nullptr;
  }
  static fs::path xvfbLog() { return xvfbFolder_->file("xvfb.log"); }

  void SetUp() override {
    ASSERT_FALSE(display_.empty());
    dir_.write("world.toml", scenarioText); // the test's own folder, its working directory
  }

  // From the test's world, or without a file: from the demo's.
  std::unique_ptr<Child> startPlay(const std::vector<std::string>& options,
                                   bool fromTheWorld = true) {
    std::vector<std::string> args = {QUILLON_SIM_PATH, "play"};
    if (fromTheWorld) args.push_back((dir_.path() / "world.toml").string());
    args.insert(args.end(), options.begin(), options.end());
    return std::make_unique<Child>(args, dir_.path() / "play.out");
  }
  // The play window's id, once it is there and has the keyboard.
  std::string window() {
    const std::string id = waitFor([] {
      const Outcome found =
          runShell(std::string(XDOTOOL_PATH) + " search --name '^quillon-sim play'");
      return found.exitCode == 0 ? found.output.substr(0, found.output.find('\n')) : "";
    });
    if (!id.empty()) {
      xdotool("windowfocus --sync " + id);
      xdotool("mousemove --window " + id + " 20 20");
    }
    return id;
  }
  bool titleSays(const std::string& id, const std::string& words) {
    return !waitFor([&] {
              const Outcome name = runShell(std::string(XDOTOOL_PATH) + " getwindowname " + id);
              return name.output.find(words) != std::string::npos ? "yes" : "";
            }).empty();
  }
  static void xdotool(const std::string& arguments) {
    runShell(std::string(XDOTOOL_PATH) + " " + arguments);
  }
  std::string playOutput() const { return read(dir_.path() / "play.out"); }

  static Child* xvfb_;
  static TempDir* xvfbFolder_; // the server's log; it outlives every test's own folder
  static std::string display_;
  TempDir dir_{TempDir::Enter, "quillon-play"};
};

Child* PlayWindowTest::xvfb_ = nullptr;
TempDir* PlayWindowTest::xvfbFolder_ = nullptr;
std::string PlayWindowTest::display_;

} // namespace

TEST_F(PlayWindowTest, TypedDriveShowsTheHudAndReplaysToTheSameTrace) {
  const fs::path recording = dir_.path() / "drive.toml", liveTrace = dir_.path() / "live.jsonl";
  auto play = startPlay({"--record", "drive.toml", "--expect-end", "--trace", "live.jsonl"});
  const std::string id = window();
  ASSERT_FALSE(id.empty()) << playOutput();

  xdotool("keydown F5 sleep 0.1 keyup F5"); // switch on
  ASSERT_TRUE(titleSays(id, "Quillon ON")) << playOutput();
  // A GL driver's threads race as the renderer is made and destroyed (llvmpipe's, seen by TSan).
  EXPECT_EQ(glLibraries(play->pid()), "");
  xdotool("key v"); // into the bike, and back into the car
  xdotool("key v");
  // Boost, and pause while the HUD shows it: once a frame has boosted, however slow frames are.
  xdotool("keydown shift+w");
  ASSERT_TRUE(titleSays(id, "boosting")) << playOutput();
  xdotool("key p");
  ASSERT_TRUE(titleSays(id, "paused")) << playOutput();
  const fs::path shot = dir_.path() / "window.png";
  ASSERT_EQ(
      runShell(std::string(IMPORT_PATH) + " -window " + id + " png24:" + shot.string()).exitCode,
      0);
  xdotool("keyup w keyup shift key Escape");
  ASSERT_EQ(play->wait(), 0) << playOutput();

  // The recording holds the typed keys and replays, its end state included.
  const std::string recorded = read(recording);
  for (const char* line :
       {"keyDown = \"F5\"", "keyDown = \"SHIFT\"", "keyDown = \"W\"", "throttle = true",
        "switchTo = \"bike\"", "switchTo = \"sedan\"", "[[expect]]"})
    EXPECT_NE(recorded.find(line), std::string::npos) << line << " in\n" << recorded;
  const Scenario scenario = parseScenario(recorded, recording.string());
  const double lastFrame = scenario.timeOf(scenario.frameCount() - 1);
  const fs::path snapshot = dir_.path() / "snapshot.png",
                 replayTrace = dir_.path() / "replay.jsonl";
  const Outcome replay = runShell(std::string(QUILLON_SIM_PATH) + " run -q " + recording.string() +
                                  " --trace " + replayTrace.string() + " --snapshot " +
                                  frameTimeText(scenario, lastFrame) + "=" + snapshot.string());
  EXPECT_EQ(replay.exitCode, 0) << replay.output << recorded;
  const std::string live = read(liveTrace);
  EXPECT_NE(live.find("QUILLON ACTIVATED"), std::string::npos); // the key reached the plug-in
  EXPECT_TRUE(live == read(replayTrace)) << "the replay's trace differs from the drive's";

  // The HUD at the top of the window, at its own size, is the snapshot's picture (above its
  // caption) pixel for pixel.
  const Picture window(shot), hud(snapshot);
  ASSERT_TRUE(window.ok() && hud.ok());
  const int width = scenario.screenWidth, height = scenario.screenHeight;
  ASSERT_TRUE(window.width() >= width && window.height() >= height);
  ASSERT_TRUE(hud.width() >= width && hud.height() >= height);
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      differing += window.pixel(x, y) != hud.pixel(x, y);
  EXPECT_EQ(differing, 0) << "of " << width * height << " pixels";
}

// Each ending names its files another way from the folder play runs in (its working directory):
// bare, in a subfolder, and through the parent (back into the same folder, so nothing is left
// outside the test's own).
TEST_F(PlayWindowTest, EveryWayOfEndingWritesTheRecording) {
  fs::create_directories(dir_.path() / "sub");
  const std::string parent = "../" + dir_.path().filename().string() + "/";
  const struct {
    const char* how;
    int signal; // 0: the Esc key
    std::string folder;
  } endings[] = {{"Esc", 0, ""}, {"Ctrl+C", SIGINT, "sub/"}, {"SIGTERM", SIGTERM, parent}};
  for (const auto& ending : endings) {
    const std::string recording = ending.folder + ending.how + ".toml";
    const std::string trace = ending.folder + ending.how + ".jsonl";
    auto play = startPlay({"--record", recording, "--expect-end", "--trace", trace});
    const std::string id = window();
    ASSERT_FALSE(id.empty()) << ending.how << ": " << playOutput();
    xdotool("key i"); // the settings file goes
    if (ending.signal)
      play->signal(ending.signal);
    else
      xdotool("key Escape");
    EXPECT_EQ(play->wait(), 0) << ending.how << ": " << playOutput();
    EXPECT_NE(playOutput().find("recorded: " + recording + " "), std::string::npos)
        << playOutput();
    // Where the user meant it; it may hold no call yet, if the drive ended on its first frame.
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / trace)) << trace;
    const Outcome replay = runShell(std::string(QUILLON_SIM_PATH) + " run -q " +
                                    (dir_.path() / recording).string());
    EXPECT_EQ(replay.exitCode, 0) << ending.how << ": " << replay.output << read(recording);
  }
}

// Without a scenario file the player finds quillon.ini as the release installs it: the F5 the
// help line offers works at once.
TEST_F(PlayWindowTest, WithoutAFileTheShippedSettingsAreInPlace) {
  auto play = startPlay({}, false);
  const std::string id = window();
  ASSERT_FALSE(id.empty()) << playOutput();
  xdotool("keydown F5 sleep 0.1 keyup F5");
  EXPECT_TRUE(titleSays(id, "Quillon ON")) << playOutput();
  xdotool("key Escape");
  EXPECT_EQ(play->wait(), 0) << playOutput();
}

TEST_F(PlayWindowTest, WithoutADisplayPlaySaysSoAndExitsTwo) {
  const Outcome outcome =
      runShell("env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " + std::string(QUILLON_SIM_PATH) +
               " play " + (dir_.path() / "world.toml").string());
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.output.find("no display"), std::string::npos) << outcome.output;
  EXPECT_EQ(runShell("env -u DISPLAY " + std::string(QUILLON_SIM_PATH) + " run -q " +
                     (dir_.path() / "world.toml").string())
                .exitCode,
            0); // the other commands need none
}
