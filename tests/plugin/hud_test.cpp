// The gauge's layout and the status text, as drawn through the natives.

#include "testkit/plugin_test.h"

class HudTest : public PluginTest {
protected:
  void boostOneFrame() {
    host().sendKey(keyShift, true);
    host().sendKey(keyW, true);
    frames(1);
  }
};

TEST_F(HudTest, GaugeFrameAndFillFollowTheReportedResolution) {
  struct Case {
    std::int32_t width, height;
  };
  for (const Case& c : {Case{1280, 720}, Case{1920, 1080}, Case{800, 600}}) {
    SCOPED_TRACE(c.width);
    TearDown();
    SetUp();
    world.screenWidth = c.width;
    world.screenHeight = c.height;
    startSwitchedOn();
    boostLevel() = 42.0f;
    frames(1); // refill-only pass: one gauge
    ASSERT_EQ(world.frame.rects.size(), 2u);
    const DrawnRect& frame = world.frame.rects[0];
    const DrawnRect& fill = world.frame.rects[1];
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    // Both share the left edge at 250 px and the top edge just under 650 px.
    EXPECT_FLOAT_EQ(frame.x - frame.width / 2, 250.0f / w);
    EXPECT_FLOAT_EQ(fill.x - fill.width / 2, 250.0f / w);
    EXPECT_FLOAT_EQ(frame.width * w, 100.0f);
    EXPECT_FLOAT_EQ(fill.width * w, 42.0f);
    EXPECT_NEAR(frame.y - frame.height / 2, 650.0f / h + 0.00278f, 1e-6);
    EXPECT_NEAR(fill.y - fill.height / 2, 650.0f / h + 0.00278f, 1e-6);
    EXPECT_GT(frame.height, fill.height); // larger margin and title scale
    EXPECT_EQ(std::tie(frame.red, frame.green, frame.blue, frame.alpha),
              std::make_tuple(0, 0, 1, 255));
    EXPECT_EQ(std::tie(fill.red, fill.green, fill.blue, fill.alpha),
              std::make_tuple(0, 255, 1, 255));
  }
}

TEST_F(HudTest, EmptyReserveDrawsAZeroWidthFill) {
  startSwitchedOn();
  boostLevel() = 0.0f;
  frames(1);
  ASSERT_EQ(world.frame.rects.size(), 2u);
  EXPECT_EQ(world.frame.rects[1].width, 0.0f);
}

// Every tool reads the gauge and the status line out of the draw calls by their style: each call
// the plug-in makes has to be a part the reading knows.
TEST_F(HudTest, EveryDrawCallIsAKnownPartOfTheHud) {
  const auto parts = [&] {
    std::vector<HudPart> found;
    for (const DrawnRect& rect : world.frame.rects)
      found.push_back(hudPart(rect));
    for (const DrawnText& text : world.frame.texts)
      found.push_back(hudPart(text));
    return found;
  };
  startSwitchedOn();
  boostLevel() = 42.0f;
  frames(1); // refill-only pass: one gauge
  EXPECT_EQ(parts(), (std::vector{HudPart::GaugeFrame, HudPart::GaugeFill, HudPart::GaugeCaption,
                                  HudPart::GaugeCaption}));
  EXPECT_FLOAT_EQ(lastFrame().gaugeFill.value_or(-1.0f), 42.0f);
  TearDown();
  SetUp();
  start(nullptr);
  frames(3); // inside the missing-file loop
  EXPECT_EQ(parts(), std::vector{HudPart::StatusText});
  EXPECT_EQ(lastFrame().statusText, missingFileMessage);
}

TEST_F(HudTest, ZeroResolutionDrawsNoGaugeButStillBoosts) {
  for (auto [width, height] : {std::pair{0, 720}, std::pair{1280, 0}, std::pair{0, 0}}) {
    TearDown();
    SetUp();
    world.screenWidth = width;
    world.screenHeight = height;
    startSwitchedOn();
    boostOneFrame();
    EXPECT_TRUE(world.frame.rects.empty());
    EXPECT_TRUE(world.frame.texts.empty());
    EXPECT_EQ(world.frame.speedsSet.size(), 1u);
  }
}

TEST_F(HudTest, StatusTextStyleAndCallOrder) {
  start(nullptr);
  frames(3); // inside the missing-file loop
  const std::vector<std::string> expected = {"END_TEXT_COMMAND_DISPLAY_TEXT",
                                             "SET_TEXT_FONT",
                                             "SET_TEXT_SCALE",
                                             "SET_TEXT_COLOUR",
                                             "SET_TEXT_WRAP",
                                             "SET_TEXT_CENTRE",
                                             "SET_TEXT_DROPSHADOW",
                                             "SET_TEXT_EDGE",
                                             "BEGIN_TEXT_COMMAND_DISPLAY_TEXT",
                                             "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME",
                                             "END_TEXT_COMMAND_DISPLAY_TEXT"};
  EXPECT_EQ(lastFrameCalls(), expected);
  ASSERT_EQ(world.frame.texts.size(), 1u);
  const DrawnText& text = world.frame.texts[0];
  EXPECT_EQ(text.x, 0.5f);
  EXPECT_EQ(text.y, 0.5f);
  EXPECT_EQ(text.style.font, 4);
  EXPECT_EQ(text.style.scaleX, 0.55f);
  EXPECT_EQ(text.style.scaleY, 0.55f);
  EXPECT_TRUE(text.style.centre);
  EXPECT_EQ(text.style.wrapEnd, 1.0f);
  EXPECT_EQ(std::tie(text.style.red, text.style.green, text.style.blue, text.style.alpha),
            std::make_tuple(255, 255, 255, 255));
  EXPECT_EQ(text.style.edge[0], 1);
  EXPECT_EQ(text.style.edge[4], 205);
}

// The status text is set by the missing-file loop and drawn again by boost steps for 2.5 s. The
// frames are a millisecond apart, so the last frame that shows it is the 2,499th ms exactly.
TEST_F(HudTest, StatusTextLastsTwoAndAHalfSecondsAcrossTheClockWrap) {
  start(nullptr, {.frameMs = 1.0, .startTick = 0xFFFFFFFFu - 1500});
  host().sendKey(keyF5, false); // a stale release: F5 neither held nor just up after the wrap
  frames(1001);                 // one missing-file loop: the text is last set in its final frame
  const std::uint32_t lastSet = host().natives().log.back().tick;
  writeIni("[CONFIGURATION]\nmaxVel=300\ninfiniteNitro=1\nuseWKey=0\n");
  frames(1); // the probe reads it
  modActive() = true;
  std::uint32_t lastShown = 0;
  bool drawnAfterWrap = false;
  for (int i = 0; i < 3000; ++i) {
    if (i % 1000 == 0) host().sendKey(keyShift, true);
    world.vehicle(car)->speed = 20.0f;
    frames(1);
    const bool drawn = !lastFrame().statusText.empty();
    const std::uint32_t elapsed = host().tickCount() - lastSet;
    if (drawn) lastShown = elapsed;
    drawnAfterWrap |= drawn && host().tickCount() < lastSet;
    EXPECT_EQ(drawn, elapsed < 2500u) << "at " << elapsed << " ms";
  }
  EXPECT_TRUE(drawnAfterWrap);
  EXPECT_EQ(lastShown, 2499u);
}

// Before any text is set nothing may be drawn, not even an empty status line, also in the 2.5 s
// before the clock wraps, where a text set at tick 0 would still show.
TEST_F(HudTest, NothingDrawnBeforeTheFirstStatusTextWhateverTheClock) {
  startSwitchedOn(defaultIni, {.startTick = 0xFFFFFFFFu - 2400});
  for (int i = 0; i < 200; ++i) {
    world.vehicle(car)->speed = 20.0f;
    boostLevel() = 100.0f;
    host().sendKey(keyShift, true);
    host().sendKey(keyW, true);
    frames(1);
    ASSERT_EQ(world.frame.speedsSet.size(), 1u) << "frame " << i; // a boost step each frame
    for (const DrawnText& text : world.frame.texts)
      EXPECT_NE(hudPart(text), HudPart::StatusText) << "frame " << i;
  }
}

TEST_F(HudTest, DeadPlayerGetsNoGauge) {
  startSwitchedOn();
  world.playerDead = true;
  boostOneFrame();
  EXPECT_TRUE(world.frame.rects.empty());
  EXPECT_TRUE(world.frame.speedsSet.empty());
}
