// Pictures of a run: snapshot captions outside the HUD, film strips, and the plot's text, lanes
// and bounded summary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "sim/core/temp_dir.h"
#include "sim/pics/draw.h"
#include "sim/pics/hud_picture.h"
#include "sim/scenario_file/scenario_file.h"
#include "quillon_version.h"

namespace fs = std::filesystem;

namespace {

// cairo and fontconfig cache fonts for the whole process: let go of them at the end, so leak
// checkers see a clean exit.
class PictureCaches : public ::testing::Environment {
public:
  void TearDown() override { releasePictureCaches(); }
};
// gtest takes ownership of the environment and calls its TearDown after every test has run. The
// pointer is kept only so that registration happens during static initialisation, before the tests
// start.
const auto* const pictureCaches = ::testing::AddGlobalTestEnvironment(new PictureCaches);

// A six-second drive with the script key bound to F5. The key is tapped at 0.5 s, then Shift+W is
// held from 2.0 s to 2.5 s. The film strip and plot tests check their captions and marks against
// these times.
const char* const drive = R"(duration = 6
ini = """
[CONFIGURATION]
activateKeyScript=F5
maxVel=300
useWKey=1
"""
[[vehicle]]
name = "car"
speed = 20
cruiseSpeed = 20
[player]
vehicle = "car"
throttle = true
[[event]]
at = 0.5
keyTap = "F5"
[[event]]
at = 2.0
keyDown = ["SHIFT", "W"]
[[event]]
at = 2.5
keyUp = ["SHIFT", "W"]
)";

fs::path scratch(const std::string& name) {
  // Static, so the folder is made on the first call and shared by every test in the process. Each
  // test passes its own file name so that outputs don't overwrite one another.
  static const TempDir folder(TempDir::StayOutside, "quillon-pics-test");
  return folder.file(name);
}

std::string readFile(const fs::path& path) {
  // Binary mode keeps the bytes as written. A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In cairo's image formats each pixel is one native-endian 32-bit word. After the mask, the low
// byte is blue, then green, then red.
std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t value;
  std::memcpy(&value, row + 4 * x, 4);
  return value & 0xFFFFFF; // RGB24 leaves the top byte undefined
}

struct SvgText {
  std::string kind, words;
  double x = 0, y = 0, size = 0, length = 0;
};

std::vector<SvgText> svgTexts(const std::string& svg) {
  // Attributes must appear in this order: class, x, y and font-size adjacent, then textLength
  // later in the tag. A text element laid out otherwise, or one holding '<', is skipped silently.
  // The regex is static, so it is compiled only once.
  static const std::regex element("<text class=\"([^\"]*)\" x=\"([^\"]*)\" y=\"([^\"]*)\" "
                                  "font-size=\"([^\"]*)\"[^>]*textLength=\"([^\"]*)\"[^>]*>"
                                  "([^<]*)</text>");
  std::vector<SvgText> texts;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
       it != std::sregex_iterator(); ++it)
    texts.push_back({(*it)[1], (*it)[6], std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), std::stod((*it)[5])});
  return texts;
}

// Runs a scenario and draws its plot as SVG; the SVG's text.
std::string plotSvg(const std::string& toml, const std::string& name) {
  // The name becomes the scenario's file name, which the plot's title repeats (e.g. "marks: speed
  // and boost reserve"), and also the SVG's name in the scratch folder.
  const Scenario scenario = parseScenario(toml, name + ".toml");
  PlotSummary summary(scenario);
  const RunResult result =
      runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &summary});
  // This is EXPECT, not ASSERT, because the helper returns a value. A failed run is reported, but
  // the plot is still written and read back.
  EXPECT_TRUE(result.setupError.empty() && result.pluginError.empty()) << result.setupError;
  std::string error;
  const fs::path path = scratch(name + ".svg");
  // held and reached tell the plot which expectations to mark as held or failed.
  EXPECT_TRUE(writePlot(path.string(), summary, result.held, result.reached, error)) << error;
  return readFile(path);
}

} // namespace

TEST(SnapshotTest, CaptionStripLiesBelowAnUnchangedHud) {
  HudFrame hud;
  hud.width = 320;
  hud.height = 180;
  hud.time = 4.4;
  hud.frame = 264;
  hud.output.rects.push_back({0.5f, 0.9f, 0.3f, 0.05f, 0, 255, 1, 255});
  hud.output.feedPosts.push_back("QUILLON ~r~DEACTIVATED\n~w~THANKS");
  DrawnText low; // runs past the HUD's bottom edge: none of it may reach the caption
  low.text = "LOW TEXT";
  low.y = 0.97f;
  low.style.scaleY = 0.8f;
  hud.output.texts.push_back(low);

  const fs::path path = scratch("snapshot.png");
  std::string error;
  ASSERT_TRUE(writeSnapshot(path.string(), hud, error)) << error;
  cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
  cairo_surface_t* screen = renderHud(hud);
  // Pending drawing must be flushed before the surface's bytes are read directly.
  cairo_surface_flush(screen);
  ASSERT_EQ(cairo_image_surface_get_width(picture), 320);
  ASSERT_EQ(cairo_image_surface_get_height(picture), 180 + captionHeight);
  int differing = 0;
  // The top 180 rows must match a direct render pixel for pixel, so adding the caption neither
  // moves nor redraws the HUD.
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x)
      differing += pixel(picture, x, y) != pixel(screen, x, y);
  EXPECT_EQ(differing, 0);
  // The strip's colour is sampled near its right end, away from the short caption, which is
  // counted as pixels of another colour.
  const std::uint32_t strip = pixel(picture, 318, 181);
  int lettering = 0;
  for (int y = 180; y < 180 + captionHeight; ++y)
    for (int x = 0; x < 320; ++x) {
      lettering += pixel(picture, x, y) != strip;
      // The low byte is blue. Near-white HUD text has blue above 0xF0, so none of it may show in
      // the strip.
      EXPECT_LE(pixel(picture, x, y) & 0xFF, 0xF0u) << "the HUD's white text reached the strip";
    }
  EXPECT_GT(lettering, 100); // "4.400 s, frame 264"
  EXPECT_EQ(hudCaption(hud), "4.400 s, frame 264");
  cairo_surface_destroy(screen);
  cairo_surface_destroy(picture);
}

TEST(FilmstripTest, TakesEveryStepAndCaptionsEachFrame) {
  const Scenario scenario = parseScenario(drive, "drive.toml");
  FilmstripAsk ask;
  std::string error;
  // FROM:TO:STEP of 0.5:2.5:0.5 gives 0.5, 1.0, 1.5, 2.0 and 2.5 s, which is five pictures with
  // both ends included. At 60 frames a second, 1.0 s is frame 60.
  ASSERT_TRUE(parseFilmstrip("0.5:2.5:0.5=" + scratch("strip.png").string(), scenario, ask, error))
      << error;
  FilmstripCollector strip(scenario, ask);
  runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &strip});
  ASSERT_EQ(strip.framesTaken(), 5u);
  EXPECT_EQ(hudCaption(strip.frames()[1]), "1.000 s, frame 60");
  EXPECT_FALSE(strip.frames()[1].output.feedPosts.empty()); // the switch-on banner
  EXPECT_FALSE(strip.frames()[3].output.rects.empty());     // boosting at 2.0 s: the gauge
  ASSERT_TRUE(strip.write(error)) << error;

  // Three across, two down; five frames with their caption strips, the sixth place empty.
  cairo_surface_t* picture = cairo_image_surface_create_from_png(ask.path.c_str());
  const int tileWidth = 640, tileHeight = 360, gap = 8, top = 30 + gap;
  // Three tiles of 640 plus gaps make the width 8 + 3 × 648 = 1952.
  ASSERT_EQ(cairo_image_surface_get_width(picture), gap + 3 * (tileWidth + gap));
  ASSERT_EQ(cairo_image_surface_get_height(picture), top + 2 * (tileHeight + captionHeight + gap));
  const std::uint32_t background = pixel(picture, 2, 2);
  for (int place = 0; place < 6; ++place) {
    // Places run row by row. x and y point at the top-left of the caption strip under each tile;
    // place 4 gives x = 8 + 648 = 656 and y = 38 + (368 + captionHeight) + 360.
    const int x = gap + (place % 3) * (tileWidth + gap);
    const int y = top + (place / 3) * (tileHeight + captionHeight + gap) + tileHeight;
    int lettering = 0;
    for (int dx = 0; dx < 150; ++dx)
      lettering += pixel(picture, x + dx, y + captionHeight / 2) != pixel(picture, x + 1, y + 1);
    // An empty place shows the page background there. A filled place shows its strip, whose colour
    // must differ from the background.
    EXPECT_EQ(pixel(picture, x + 1, y + 1) == background, place == 5) << "place " << place;
    EXPECT_EQ(lettering > 5, place < 5) << "place " << place;
  }
  cairo_surface_destroy(picture);
}

TEST(FilmstripTest, BadValuesNameTheOptionValue) {
  const Scenario scenario = parseScenario(drive, "drive.toml");
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"3:1:0.5=s.png", "--filmstrip 3:1:0.5=s.png: FROM (3 s) is after TO (1 s)"},
      {"0:2:0=s.png", "--filmstrip 0:2:0=s.png: STEP must be above 0"},
      {"0:2:-1=s.png", "--filmstrip 0:2:-1=s.png: STEP must be above 0"},
      {"0:2:0.001=s.png",
       "--filmstrip 0:2:0.001=s.png: STEP 0.001 s is shorter than a frame (16.6667 ms)"},
      {"4:9:1=s.png", "--filmstrip 4:9:1=s.png: 9 s is past the end of the run (6.000 s)"},
      {"-1:2:1=s.png", "--filmstrip -1:2:1=s.png: -1 s is before the start"},
      {"0:2:1=s.jpg", "--filmstrip 0:2:1=s.jpg: the film strip is written as .png"},
      {"0:5:0.1=s.png", "--filmstrip 0:5:0.1=s.png: 51 pictures; a film strip holds at most 36 "
                        "(a larger STEP or a shorter span)"},
      {"0:2=s.png", "--filmstrip 0:2=s.png: write FROM:TO:STEP=FILE.png, e.g. --filmstrip "
                    "2:6:0.5=strip.png"},
      {"0:2:x=s.png", "--filmstrip 0:2:x=s.png: write FROM:TO:STEP=FILE.png, e.g. --filmstrip "
                      "2:6:0.5=strip.png"},
      {"0:2:1=", "--filmstrip 0:2:1=: write FROM:TO:STEP=FILE.png, e.g. --filmstrip "
                 "2:6:0.5=strip.png"},
  };
  for (const auto& c : cases) {
    // A fresh ask for each case, so nothing carries over from the previous value.
    FilmstripAsk ask;
    std::string error;
    EXPECT_FALSE(parseFilmstrip(c.value, scenario, ask, error)) << c.value;
    EXPECT_EQ(error, c.message);
  }
}

TEST(PlotTest, SvgKeepsItsWordsAsTextAndMarksEachExpectation) {
  const std::string svg = plotSvg(std::string(drive) + R"([[event]]
at = 4.0
removeIni = true
[[expect]]
at = 1.0
modActive = true
[[expect]]
from = 3.0
to = 3.5
reserve = [90, 100]
)",
                                  "marks");
  // If two texts have the same words, the later one's kind wins.
  std::map<std::string, std::string> found; // words -> kind
  for (const SvgText& text : svgTexts(svg))
    found[text.words] = text.kind;
  EXPECT_EQ(found["marks: speed and boost reserve"], "title");
  EXPECT_EQ(found["line 27 held"], "expect held");
  EXPECT_EQ(found["line 30 failed"], "expect failed"); // the boost drained it to 40
  EXPECT_EQ(found["keys SHIFT+W down"], "action");
  EXPECT_EQ(found["quillon.ini removed"], "action");
  EXPECT_EQ(found["read"], "ini");
  EXPECT_EQ(found["missing"], "ini");
  bool banner = false, status = false;
  for (const auto& [words, kind] : found) {
    banner = banner || (kind == "banner" && words.starts_with("QUILLON ACTIVATED | [v " QUILLON_VERSION_SHORT "]"));
    status = status || (kind == "status" && words.starts_with("-= File quillon.ini not found"));
  }
  EXPECT_TRUE(banner && status) << svg;
}

TEST(PlotTest, ActionLabelsNeverOverlapInACrowd) {
  std::string toml = std::string(drive);
  // Sixty events run from 3.0 s to 5.95 s. Even i sets speed 10+i; odd i taps NUMPAD of i%10, so
  // i=1 taps NUMPAD1 at 3.05 s.
  for (int i = 0; i < 60; ++i) // a tap or a speed change every 50 ms from 3 s on
    toml += "[[event]]\nat = " + std::to_string(3.0 + i * 0.05) +
            (i % 2 ? "\nkeyTap = \"NUMPAD" + std::to_string(i % 10) + "\"\n"
                   : "\nspeed = " + std::to_string(10 + i) + "\n");
  std::vector<SvgText> labels;
  for (const SvgText& text : svgTexts(plotSvg(toml, "crowd")))
    if (text.kind == "action") labels.push_back(text);
  ASSERT_GT(labels.size(), 40u);
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const SvgText &a = labels[i], &b = labels[j];
      // y is the baseline, so a label covers y − size up to y vertically and x up to x +
      // textLength horizontally. Two labels are apart if they are separated on either axis.
      const bool apart = a.x + a.length <= b.x || b.x + b.length <= a.x || a.y <= b.y - b.size ||
                         b.y <= a.y - a.size;
      EXPECT_TRUE(apart) << "\"" << a.words << "\" overlaps \"" << b.words << "\"";
    }
}

TEST(PlotSummaryTest, KeepsAFixedNumberOfPointsForADayLongRun) {
  // 86,400 s at 60 frames a second gives 5,184,000 frames.
  const Scenario day = parseScenario("duration = 86400\n", "day.toml"); // 5,184,000 frames
  PlotSummary summary(day);
  World world;
  PluginFrame sample;
  sample.speed = 20.0f;
  const std::uint64_t spike = 4000000;
  TimelineEntry action;
  action.playerAction = true;
  action.text = std::string(200, 'a');
  for (std::uint64_t frame = 0; frame < day.frameCount(); ++frame) {
    sample.frame = frame;
    // The reserve cycles from 0 to 99 every 100 frames, so any bucket covering at least 100 frames
    // sees both ends.
    sample.boostLevel = static_cast<float>(frame % 100);
    sample.speed = frame == spike ? 90.0f : 20.0f;
    // For 60 frames in every 1000, the status text is different on each frame. This loads the text
    // store with distinct strings.
    sample.statusText = frame % 1000 < 60 ? "status " + std::to_string(frame) : "";
    action.time = day.timeOf(frame);
    summary.onFrame(sample, world, {});
    // An action comes every 600 frames (10 s), so 8,640 actions in all, each with 200 characters
    // of text.
    if (frame % 600 == 0) summary.onEntry(action);
  }
  EXPECT_LE(summary.keptPoints(), PlotSummary::maxBuckets);
  EXPECT_LE(summary.keptTextBytes(), PlotSummary::maxBuckets * 3 * PlotSummary::maxTextLength);
  EXPECT_EQ(summary.framesSeen(), day.frameCount());
  // A one-frame spike still shows, and every bucket spans the reserve's whole swing.
  EXPECT_EQ(summary.topSpeed(), 90.0f);
  std::size_t holder = 0;
  // This finds the first bucket that ends after the spike's time. The bucket after it must keep
  // 20, showing that the peak stays in its own bucket.
  while (summary.bucketEnd(holder) <= day.timeOf(spike))
    ++holder;
  EXPECT_EQ(summary.buckets()[holder].speed.high, 90.0f);
  EXPECT_EQ(summary.buckets()[holder + 1].speed.high, 20.0f);
  EXPECT_EQ(summary.buckets()[7].reserve.low, 0.0f);
  EXPECT_EQ(summary.buckets()[7].reserve.high, 99.0f);
}

// An SVG with half a character in it is not XML.
TEST(PlotSummaryTest, CutTextsStayWholeUtf8) {
  // U+0160 is two bytes in UTF-8, so the string is four bytes. A cut at 2 would split that letter,
  // so it keeps only "a". A cut at 3 keeps the letter whole, and a cut at 9 keeps the whole
  // string.
  const std::string text = "a\u0160b"; // the middle letter takes two bytes
  EXPECT_EQ(cutText(text, 2), "a");
  EXPECT_EQ(cutText(text, 3), "a\u0160");
  EXPECT_EQ(cutText(text, 9), text);
}
