// The quillon-sim command as users run it: exit codes, messages and the files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output; // stdout and stderr together
};

class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quillon-cli-test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& text = {}) {
    const fs::path path = dir_ / name;
    if (!text.empty()) std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static Outcome run(const std::string& arguments) {
    const std::string command = std::string(QUILLON_SIM_PATH) + " " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    char chunk[4096];
    std::size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
      outcome.output.append(chunk, got);
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  fs::path dir_;
};

} // namespace

TEST_F(CliTest, BadScenarioIsExitTwoWithFileAndLine) {
  const std::string path = file("bad.toml", "duration = 2\nspeeed = 3\n");
  const Outcome outcome = run("run " + path);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output, path + ":2: unknown key \"speeed\" in the scenario\n");
}

TEST_F(CliTest, FailedExpectationIsExitOneAndSaysWhere) {
  const std::string path =
      file("fail.toml", "duration = 1\n[[expect]]\nat = 0.5\nmodActive = true\n");
  const std::string snapshot = file("at-half.png");
  const Outcome outcome = run("run --quiet --snapshot 0.5=" + snapshot + " " + path); // file last
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(fs::exists(snapshot));
  EXPECT_NE(outcome.output.find("FAILED " + path +
                                ":2: at 0.500 s (frame 30): expected modActive true, got false"),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("fail: FAILED, 0 of 1 expectation held"), std::string::npos)
      << outcome.output;
}

TEST_F(CliTest, DemoWritesTimelineTraceTablePlotAndSnapshot) {
  const std::string trace = file("out/trace.jsonl"), csv = file("out/frames.csv");
  const std::string plot = file("out/plot.svg"), snapshot = file("pics/hud.png");
  const Outcome outcome = run("run --trace " + trace + " --csv " + csv + " --plot " + plot +
                              " --snapshot 3.0=" + snapshot);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  for (const char* line :
       {"switched ON, banner \"QUILLON ACTIVATED", "boosting for", "switched OFF", "demo: ok",
        "plot: ", "snapshot at 3.000 s (frame 180): "})
    EXPECT_NE(outcome.output.find(line), std::string::npos) << line;
  EXPECT_EQ(read(trace).rfind("{\"frame\":1,\"tick\":3600016,\"native\":\"PLAYER_PED_ID\","
                              "\"hash\":\"0xD80958FC74E988A6\",\"args\":[],\"result\":1}\n",
                              0),
            0u);
  EXPECT_EQ(read(csv).rfind(
                "frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText\n0,", 0),
            0u);
  EXPECT_NE(read(plot).find("<svg"), std::string::npos);
  EXPECT_EQ(read(snapshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(CliTest, BadOptionsAreExitTwo) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"run --snapshot 25=x.png",
       "--snapshot 25=x.png: 25 s is past the end of the run (20.000 s)"},
      {"run --snapshot x.png", "--snapshot x.png: write TIME=FILE.png"},
      {"run --plot x.jpg", "--plot x.jpg: the plot is written as .svg or .png"},
      {"run --plugin /nonexistent.so", "no plug-in at /nonexistent.so"},
      {"run --frobnicate", "--frobnicate"},
      {"", "A subcommand is required"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << c.arguments;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << "\n"
                                                                 << outcome.output;
  }
}
