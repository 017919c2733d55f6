// sim/sweep/main.cpp - quillon-sweep: writes the sweep's scenarios, and runs them through the
// Linux build and the DLL (under Wine) with every output compared.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "sim/core/output_file.h"
#include "sim/core/user_path.h"
#include "sim/sweep/compare.h"
#include "sim/sweep/generator.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct GenerateOptions {
  std::uint64_t seed = 1;
  int count = 10;
  UserPath corpus; // a folder of quillon.ini files
  bool oddMaxVel = false;
  UserPath out;
};

// random-SEED.toml for each seed, ini-NAME.toml (and a copy of the file) for each corpus file,
// maxvel-N.toml for each odd value; the scenarios' names, or none if a file could not be written.
std::optional<std::vector<std::string>> generate(const GenerateOptions& o) {
  std::vector<std::pair<std::string, std::string>> files;
  OutputPlan plan; // a corpus file is never written over, were the folder the corpus's
  for (int i = 0; i < o.count; ++i)
    files.emplace_back("random-" + std::to_string(o.seed + i) + ".toml",
                       randomScenario(o.seed + i));
  if (!o.corpus.empty())
    for (const fs::directory_entry& entry : fs::directory_iterator(o.corpus.file())) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.starts_with(".")) continue;
      files.emplace_back(name, readFile(entry.path())); // copied beside its scenario
      plan.reads("the corpus file", (fs::path(o.corpus.typed()) / name).string());
      files.emplace_back("ini-" + entry.path().stem().string() + ".toml",
                         iniFileScenario(name, name));
    }
  if (o.oddMaxVel)
    for (std::size_t i = 0; i < oddMaxVelValues().size(); ++i)
      files.emplace_back("maxvel-" + std::to_string(i) + ".toml",
                         iniScenario("maxVel=" + oddMaxVelValues()[i],
                                     "[CONFIGURATION]\nmaxVel=" + oddMaxVelValues()[i] + "\n"));
  std::vector<std::string> names;
  std::error_code code;
  fs::create_directories(o.out.file(), code);
  // Each named from where the user stands, as the folder was.
  auto outPath = [&](const std::string& name) { return (fs::path(o.out.typed()) / name).string(); };
  for (const auto& file : files)
    plan.writes("the sweep's file", outPath(file.first));
  std::string error;
  if (!plan.check(error)) {
    std::fprintf(stderr, "quillon-sweep: %s\n", error.c_str());
    return std::nullopt;
  }
  for (const auto& [name, text] : files) {
    OutputFile out;
    if (out.open(outPath(name), error)) {
      out.stream() << text;
      out.commit(error);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "quillon-sweep: %s\n", error.c_str());
      return std::nullopt;
    }
    if (name.ends_with(".toml")) names.push_back(name);
  }
  return names;
}

struct CompareOptions {
  UserPath linux, windows;
  std::string wine = "wine64"; // a program looked up in PATH, or a path
};

int compare(const GenerateOptions& g, const CompareOptions& c) {
  const auto scenarios = generate(g);
  if (!scenarios) return 2;
  // Wine is a program looked up in PATH unless a folder is named, as a shell would.
  const std::string wine =
      c.wine.find('/') == std::string::npos ? c.wine : UserPath(c.wine).fileText();
  const SweepSide sides[2] = {{"linux", {c.linux.fileText()}},
                              {"windows", {wine, c.windows.fileText()}}};
  const SweepTally tally = compareBuilds(g.out.file(), *scenarios, sides);
  std::printf("%s: %d scenarios, %llu frames compared, %d different outputs (CPU time: Linux "
              "%.1f s, Windows %.1f s); outputs in %s\n",
              tally.differences ? "FAIL" : "PASS", tally.scenarios,
              static_cast<unsigned long long>(tally.frames), tally.differences, tally.seconds[0],
              tally.seconds[1], g.out.typed().c_str());
  return tally.differences ? 1 : 0;
}

void generateOptions(CLI::App* command, GenerateOptions& g) {
  command->add_option("--seed", g.seed, "first seed of the random drives")->capture_default_str();
  command->add_option("--count", g.count, "how many random drives")->capture_default_str();
  command->add_option("--corpus", g.corpus, "a folder of quillon.ini files, one drive each")
      ->check(CLI::ExistingDirectory);
  command->add_flag("--odd-maxvel", g.oddMaxVel, "one drive per odd maxVel value");
  command->add_option("folder", g.out, "where the scenario files (and outputs) go")->required();
}

} // namespace

int main(int argc, char** argv) {
  CLI::App app{"Scenarios that compare the Linux build with the DLL"};
  app.require_subcommand(1);
  GenerateOptions g;
  CLI::App* gen = app.add_subcommand("generate", "write the sweep's scenario files into a folder");
  generateOptions(gen, g);
  CompareOptions c;
  CLI::App* run = app.add_subcommand(
      "run", "write them, run each through both builds and compare every output");
  generateOptions(run, g);
  run->add_option("--linux", c.linux, "the Linux quillon-sim")->required();
  run->add_option("--windows", c.windows, "quillon-sim.exe")->required();
  run->add_option("--wine", c.wine, "what runs quillon-sim.exe")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (*run) return compare(g, c);
  const auto written = generate(g);
  if (!written) return 2;
  std::printf("%zu scenarios in %s\n", written->size(), g.out.typed().c_str());
  return 0;
}
