// sim/sweep/main.cpp - quillon-sweep: writes the sweep's scenarios.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/sweep/generator.h"

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct GenerateOptions {
  std::uint64_t seed = 1;
  int count = 10;
  std::string corpus; // a folder of quillon.ini files
  bool oddMaxVel = false;
  std::string out;
};

// random-SEED.toml for each seed, ini-NAME.toml for each corpus file, maxvel-N.toml for each
// odd value; returns how many.
int generate(const GenerateOptions& o) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < o.count; ++i)
    files.emplace_back("random-" + std::to_string(o.seed + i) + ".toml",
                       randomScenario(o.seed + i));
  if (!o.corpus.empty())
    for (const fs::directory_entry& entry : fs::directory_iterator(o.corpus))
      if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
        files.emplace_back("ini-" + entry.path().stem().string() + ".toml",
                           iniScenario(entry.path().filename().string(), readFile(entry.path())));
  if (o.oddMaxVel)
    for (std::size_t i = 0; i < oddMaxVelValues().size(); ++i)
      files.emplace_back("maxvel-" + std::to_string(i) + ".toml",
                         iniScenario("maxVel=" + oddMaxVelValues()[i],
                                     "[CONFIGURATION]\nmaxVel=" + oddMaxVelValues()[i] + "\n"));
  fs::create_directories(o.out);
  for (const auto& [name, text] : files)
    if (!writeFile(fs::path(o.out) / name, text)) {
      std::fprintf(stderr, "quillon-sweep: cannot write %s\n", (fs::path(o.out) / name).c_str());
      return -1;
    }
  return static_cast<int>(files.size());
}

} // namespace

int main(int argc, char** argv) {
  CLI::App app{"Scenarios for comparing the Linux build with the DLL"};
  app.require_subcommand(1);
  GenerateOptions g;
  CLI::App* gen = app.add_subcommand("generate", "write the sweep's scenario files into a folder");
  gen->add_option("--seed", g.seed, "first seed of the random drives")->capture_default_str();
  gen->add_option("--count", g.count, "how many random drives")->capture_default_str();
  gen->add_option("--corpus", g.corpus, "a folder of quillon.ini files, one drive each")
      ->check(CLI::ExistingDirectory);
  gen->add_flag("--odd-maxvel", g.oddMaxVel, "one drive per odd maxVel value");
  gen->add_option("folder", g.out, "where the files go")->required();
  CLI11_PARSE(app, argc, argv);
  if (*gen) {
    const int written = generate(g);
    if (written < 0) return 2;
    std::printf("%d scenarios in %s\n", written, g.out.c_str());
  }
  return 0;
}
