// What the X server shows of the program's windows once the repaint pacer has taken painting over
// from the framework's per-window timers: changes reach the screen, uncovered parts come back,
// new windows appear, and the pacer rests when nothing changes. Pixels are read back from the X
// server, so what is checked is what an operator sees.
#include <gtest/gtest.h>
#include "MainComponentAccess.h"
#include "TestSupport.h"
#include "app/HoverTooltips.h"
#include "app/RepaintPacer.h"
#include "ui/main/MainComponent.h"

using namespace zentrel::app;

namespace
{
    bool screenShows (juce::Point<int> at, juce::Colour colour, int timeoutMs = 3000)
    {
        return zentrel::test::waitUntil ([&] { return zentrel::test::screenPixel (at.x, at.y) == colour.getARGB(); }, timeoutMs);
    }

    // A window of one colour.
    struct Swatch : juce::Component
    {
        Swatch (juce::Colour c, juce::Rectangle<int> area) : colour (c)
        {
            setOpaque (true);
            setBounds (area);
            addToDesktop (0);
            setVisible (true);
        }
        ~Swatch() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

        void show (juce::Colour c)
        {
            colour = c;
            repaint();
        }

        juce::Colour colour;
    };

    struct CountingClient : RepaintPacer::FrameClient
    {
        void onFrame (double) override { ++frames; }
        int frames = 0;
    };
}

TEST (RepaintPacer, WindowsShowTheirChangesAndThePacerRestsBetween)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    auto& pacer = RepaintPacer::get();
    pacer.takeOverWindowRefresh();
    ASSERT_TRUE (pacer.hasTakenOverWindowRefresh());

    const juce::Colour red (0xffd01010), green (0xff10b020), blue (0xff1020d0);
    const juce::Point<int> inside { 120, 110 };

    Swatch window (red, { 50, 50, 200, 120 });
    EXPECT_TRUE (screenShows (inside, red)) << "a new window is painted";
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return pacer.isResting(); }, 3000)) << "nothing changes: no frames";

    window.show (green);
    EXPECT_TRUE (screenShows (inside, green)) << "a change from rest reaches the screen";

    // A window over it and gone again: the uncovered part is painted back, though nothing in the
    // window asked for a repaint.
    {
        Swatch cover (blue, { 80, 70, 150, 90 });
        EXPECT_TRUE (screenShows (inside, blue));
        zentrel::test::waitUntil ([&] { return pacer.isResting(); }, 3000);
    }
    EXPECT_TRUE (screenShows (inside, green)) << "an uncovered part comes back";

    // Changes in quick succession while frames run: the last one shows.
    for (auto c : { red, blue, red, green, blue })
    {
        window.show (c);
        zentrel::test::pumpMessages (5);
    }
    EXPECT_TRUE (screenShows (inside, blue));

    // A change of displays reads the real refresh rates again; the pacer keeps the windows'
    // own timers stopped, and painting goes on.
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    window.show (red);
    EXPECT_TRUE (screenShows (inside, red));
    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        EXPECT_LT (display.verticalFrequencyHz.value_or (0.0), 0.0);

    // A frame client gets frames for as long as it is registered, and no longer.
    CountingClient client;
    zentrel::test::waitUntil ([&] { return pacer.isResting(); }, 3000);
    pacer.addFrameClient (client);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return client.frames >= 5; }, 3000));
    EXPECT_FALSE (pacer.isResting());
    pacer.removeFrameClient (client);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return pacer.isResting(); }, 3000));
    const int framesThen = client.frames;
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (client.frames, framesThen);
}

// A window put up while the pacer rests (nothing moved, no repaint asked of a watched window)
// is painted all the same, and so is a component that leaves the desktop for a parent.
TEST (RepaintPacer, WindowsMadeAtRestAndMovedIntoAParentArePainted)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    auto& pacer = RepaintPacer::get();
    pacer.takeOverWindowRefresh();

    const juce::Colour grey (0xff404040), orange (0xffe08020);
    Swatch host (grey, { 300, 50, 200, 150 });
    ASSERT_TRUE (screenShows ({ 400, 125 }, grey));
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return pacer.isResting(); }, 3000));

    auto later = std::make_unique<Swatch> (orange, juce::Rectangle<int> { 50, 250, 100, 80 });
    EXPECT_TRUE (screenShows ({ 100, 290 }, orange));

    // The watcher it carried from the desktop paints it as a child too.
    later->removeFromDesktop();
    later->setBounds (10, 10, 60, 40);
    host.addAndMakeVisible (*later);
    EXPECT_TRUE (screenShows ({ 330, 80 }, orange));
    host.removeChildComponent (later.get());
}

// Tooltips come while the pointer is used over the window; the polling tooltip window is gone
// once the pointer has rested.
TEST (HoverTooltips, ComeWithThePointerAndGoWhenItRests)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    RepaintPacer::get().takeOverWindowRefresh();

    Swatch window (juce::Colours::darkgrey, { 600, 300, 300, 200 });
    juce::TextButton button ("Play");
    button.setTooltip ("Plays the cue");
    button.setBounds (50, 50, 200, 100);
    window.addAndMakeVisible (button);
    HoverTooltips tooltips (window, 2500);
    ASSERT_TRUE (screenShows ({ 620, 320 }, juce::Colours::darkgrey));
    // Tips show only in the program that has the focus.
    window.setWantsKeyboardFocus (true);
    window.toFront (true);
    window.grabKeyboardFocus();
    ASSERT_TRUE (zentrel::test::waitUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    EXPECT_FALSE (tooltips.isActive());

    auto visibleTip = [&]() -> juce::TooltipWindow* {
        for (auto* child : window.getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child); tip != nullptr && tip->isVisible())
                return tip;
        return nullptr;
    };

    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start ("xdotool mousemove 740 390 sleep 0.1 mousemove 760 400"));
    xdotool.waitForProcessToFinish (5000);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return tooltips.isActive(); }, 3000));
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return visibleTip() != nullptr; }, 3000)) << "the tip shows after the pointer rests on the button";
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return ! tooltips.isActive(); }, 6000));
    EXPECT_EQ (visibleTip(), nullptr);
}

// While the engine has work, the main window's tick rides on the pacer's frames (no timer of its
// own); its duties still run on time, and once nothing moves it rests on its slow timer again.
TEST (RepaintPacer, TheMainTickRidesOnFramesWhileSomethingMoves)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    RepaintPacer::get().takeOverWindowRefresh();

    auto mc = std::make_unique<zentrel::ui::MainComponent>();
    parts (*mc).engine.startVolumeSync();
    EXPECT_TRUE (mc->isTickingFrequently());
    EXPECT_FALSE (mc->isTimerRunning());

    mc->showStatusMessage ("Configuration saved", 300);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return parts (*mc).statusLabel.getText() != "Configuration saved"; }, 3000));
    EXPECT_TRUE (zentrel::test::waitUntil ([&] {
        return mc->isTimerRunning() && mc->getTimerInterval() == zentrel::ui::MainComponent::restingTimerIntervalMs;
    },
                                           5000));
    EXPECT_FALSE (mc->isTickingFrequently());
}
