#include <gtest/gtest.h>
#include "TestSupport.h"

#include "playback/LevelMeter.h"
#include "playback/SystemVolume.h"
#include "app/VolumeWidgets.h"
#include "playback/PlaybackEngine.h"
#include "ui/main/PlaybackPresentation.h"

#include <thread>

using namespace zentrel::app;
using namespace zentrel::playback;
using namespace zentrel::ui;

using namespace zentrel;

namespace
{
    // Fills every block with fixed per-channel values.
    struct ConstantSource : juce::AudioSource
    {
        std::vector<float> values;
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (info.buffer->getWritePointer (ch, info.startSample),
                                                   values[(size_t) juce::jmin (ch, (int) values.size() - 1)], info.numSamples);
        }
    };

    void render (juce::AudioSource& source, int channels, int samples = 512)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }
}

TEST (LevelMeasuring, PeaksAreSignedMaximaOfEachChannel)
{
    LevelMeter meter;
    ConstantSource tone;
    LevelMeasuringAudioSource measuring (&tone, &meter);

    const struct { std::vector<float> values; int channels; float left, right; } cases[] = {
        { { 0.5f, 0.25f }, 2, 0.5f, 0.25f },
        { { 0.7f }, 1, 0.7f, 0.7f },          // mono drives both sides
        { { -0.9f, -0.2f }, 2, 0.0f, 0.0f },  // only negative samples: nothing above the reset value
    };

    for (auto& c : cases)
    {
        meter.peakLeft = 0.0f;
        meter.peakRight = 0.0f;
        tone.values = c.values;
        render (measuring, c.channels);
        EXPECT_FLOAT_EQ (meter.peakLeft.load(), c.left);
        EXPECT_FLOAT_EQ (meter.peakRight.load(), c.right);
    }

    // Several blocks between two ticks: the tick sees the largest.
    meter.peakLeft = 0.0f;
    tone.values = { 0.3f };
    render (measuring, 2);
    tone.values = { 0.6f };
    render (measuring, 2);
    tone.values = { 0.1f };
    render (measuring, 2);
    EXPECT_FLOAT_EQ (meter.peakLeft.load(), 0.6f);

    LevelMeasuringAudioSource empty (nullptr, &meter);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    buffer.setSample (0, 0, 1.0f);
    empty.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (LevelMeter, LevelHoldAndRelease)
{
    LevelMeter meter;
    meter.setSize (60, 300);
    EXPECT_FLOAT_EQ (meter.meterBottom, 270.0f);

    meter.pushPeaks (1.0f, 1.0f);
    meter.step();
    EXPECT_NEAR (meter.dbLeft, 0.0f, 0.01f);
    EXPECT_NEAR (meter.holdDbLeft, 0.0f, 0.01f);
    EXPECT_EQ (meter.holdCountLeft, 120);
    EXPECT_EQ (meter.peakLeft.load(), 0.0f); // taken by the tick

    // Silence: about 8 % of the distance per tick; the hold line stays for 120 ticks.
    meter.step();
    EXPECT_NEAR (meter.levelLeft, 1.0f - (1.0f - std::exp (-1.0f / 12.0f)), 1.0e-5f);
    for (int i = 0; i < 119; ++i)
        meter.step();
    EXPECT_NEAR (meter.holdDbLeft, 0.0f, 0.01f);
    meter.step();
    meter.step();
    EXPECT_LT (meter.holdDbLeft, 0.0f);

    for (int i = 0; i < 2000; ++i)
        meter.step();
    EXPECT_EQ (meter.dbLeft, -120.0f);
    EXPECT_LT (meter.holdDbLeft, -60.0f);

    // Painting works with and without the scale, in both themes.
    juce::Image image (juce::Image::ARGB, 60, 300, true);
    juce::Graphics g (image);
    meter.pushPeaks (1.5f, 0.1f);
    meter.step();
    meter.paint (g);
    meter.setShowScale (false);
    meter.paint (g);
    EXPECT_FALSE (meter.showScale);
}

// On screen, the meter paints when what it shows moves and not otherwise: nothing at all while
// it is idle, nothing while a hold line stands still, and after a sound has died away it goes back
// to rest, from which a level pushed by another thread (the audio side) wakes it.
TEST (LevelMeter, PaintsOnlyWhatChanges)
{
    ZENTREL_REQUIRE_SERVICE (test::haveDisplay(), "X display");

    struct CountingMeter : LevelMeter
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            LevelMeter::paint (g);
        }
        int paints = 0;
    } meter;

    EXPECT_TRUE (meter.isOpaque());
    meter.setSize (60, 300);
    meter.addToDesktop (0);
    meter.setVisible (true);
    ASSERT_TRUE (test::waitUntil ([&] { return meter.paints > 0; }, 3000));
    // The window's own first paints (its mapping, its first expose) can come late on a busy
    // machine: they are over once none has come for a while.
    auto paintsSoFar = [&] { return meter.paints; };
    ASSERT_TRUE (test::waitUntilQuiet (paintsSoFar));

    // Ticks that change nothing on screen: none of them is painted.
    auto ticksThenPaints = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            meter.step();
        test::pumpMessages (100);
        return meter.paints;
    };
    // Ticks that change what is shown (the meter then goes on stepping by itself at its frames):
    // the count once a paint has come, however late the machine lets it come.
    auto ticksThenChangedPaints = [&] (int count)
    {
        const int before = meter.paints;
        for (int i = 0; i < count; ++i)
            meter.step();
        EXPECT_TRUE (test::waitUntil ([&] { return meter.paints > before; }, 3000));
        return meter.paints;
    };

    const int idle = meter.paints;
    EXPECT_TRUE (meter.isAtRest());
    EXPECT_EQ (ticksThenPaints (50), idle);

    meter.pushPeaks (0.5f, 0.5f);
    EXPECT_GT (ticksThenChangedPaints (1), idle);
    EXPECT_FALSE (meter.isAtRest());

    // The bars fall to nothing while the hold lines stand: one pixel per several ticks at most.
    int paintsWhileFalling = ticksThenChangedPaints (100) - idle;
    EXPECT_GT (paintsWhileFalling, 0);
    EXPECT_LT (paintsWhileFalling, 60);

    int ticks = 0;
    while (! meter.isAtRest() && ticks++ < 2000)
        meter.step();
    ASSERT_TRUE (meter.isAtRest());
    // The last of the fall (a blank meter) is painted once, then nothing more.
    ASSERT_TRUE (test::waitUntilQuiet (paintsSoFar));
    const int rested = meter.paints;
    EXPECT_EQ (ticksThenPaints (100), rested);

    // At rest the steps stop: a level that arrives waits for the wake that the main component
    // gives while anything plays.
    std::thread ([&] { meter.pushPeaks (0.25f, 0.0f); }).join();
    test::pumpMessages (200);
    EXPECT_TRUE (meter.isAtRest());
    EXPECT_EQ (meter.paints, rested);
    meter.wake();
    EXPECT_TRUE (test::waitUntil ([&] { return meter.paints > rested && ! meter.isAtRest(); }, 2000));
    meter.removeFromDesktop();
}

// The meter repaints only the rows that changed. A picture kept up to date by painting only what
// it asked to repaint matches a full paint after every step, while levels rise, fall and hold.
TEST (LevelMeter, RepaintsEveryPixelThatChanges)
{
    struct DirtyAreas : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { all = true; return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override {}
        juce::RectangleList<int> areas;
        bool all = false;
    };

    LevelMeter meter;
    meter.setSize (50, 300);
    meter.setVisible (true);
    auto* dirty = new DirtyAreas();
    meter.setCachedComponentImage (dirty);

    auto fullPaint = [&]
    {
        juce::Image image (juce::Image::RGB, 50, 300, true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    };
    auto samePictures = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    auto shown = fullPaint();
    dirty->areas.clear();
    dirty->all = false;

    juce::Random random (7);
    int mismatches = 0, partial = 0;
    for (int i = 0; i < 700; ++i)
    {
        // Loud and changing, then quieter, then silence long enough for the hold lines to fall away.
        if (i < 120)
            meter.pushPeaks (random.nextFloat() * 1.4f, random.nextFloat() * 0.5f);
        else if (i < 200 && i % 7 == 0)
            meter.pushPeaks (0.05f, 0.2f);
        meter.step();

        if (dirty->all)
        {
            shown = fullPaint();
        }
        else if (! dirty->areas.isEmpty())
        {
            ++partial;
            juce::Graphics g (shown);
            g.reduceClipRegion (dirty->areas);
            meter.paintEntireComponent (g, false);
        }
        dirty->areas.clear();
        dirty->all = false;

        if (! samePictures (shown, fullPaint()))
            ++mismatches;
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (partial, 100);
    EXPECT_TRUE (meter.isAtRest());
}

TEST (VolumeWidgets, MuteIconAndSnapping)
{
    MuteButton mute;
    EXPECT_EQ (mute.iconName(), "volumehighsolidfull_svg");
    mute.setMuted (true);
    EXPECT_TRUE (mute.getToggleState());
    EXPECT_EQ (mute.iconName(), "volumexmarksolidfull_svg");
    mute.setLocked (true);
    EXPECT_EQ (mute.iconName(), "locksolidfull_svg");
    mute.setMuted (false);
    EXPECT_EQ (mute.iconName(), "locksolidfull_svg");

    mute.setSize (40, 40);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    mute.paintButton (g, false, false);

    const struct { float in; bool ctrl; float out; } snaps[] = {
        { 1.5f, false, 0.0f }, { 12.0f, false, 10.0f }, { 48.0f, false, 50.0f }, { 47.9f, false, 47.9f },
        { 81.0f, false, 80.0f }, { 98.0f, false, 100.0f }, { 98.0f, true, 98.0f }, { 30.0f, false, 30.0f },
    };
    for (auto& s : snaps)
        EXPECT_FLOAT_EQ (snapVolumeValue (s.in, s.ctrl), s.out) << s.in;

    EXPECT_EQ (volumeLabelText (80.0f), "80%");
    EXPECT_EQ (volumeLabelText (79.6f), "79%");
}

TEST (SessionVolume, GainAndMuteStageRampsAndSilences)
{
    ConstantSource tone;
    tone.values = { 0.5f };
    SessionVolumeSource stage (&tone);
    stage.prepareToPlay (512, 48000.0);

    render (stage, 2);
    EXPECT_NEAR (stage.takeOutputPeak(), 0.5f, 1.0e-6f);

    SystemVolume system (stage);
    system.setSessionVolume (0.2f);      // not bound yet: no effect
    EXPECT_FLOAT_EQ (system.getSessionVolume(), 1.0f);
    system.presetSession (0.5f, false);    // remembered values go in before binding
    system.bindSession();
    EXPECT_FLOAT_EQ (system.getSessionVolume(), 0.5f);

    render (stage, 2);                   // the ramp from 1.0 to 0.5
    stage.takeOutputPeak();
    render (stage, 2);
    EXPECT_NEAR (stage.takeOutputPeak(), 0.25f, 1.0e-6f);

    system.setSessionMute (true);
    EXPECT_TRUE (system.getSessionMute());
    render (stage, 2);
    stage.takeOutputPeak();
    render (stage, 2);
    EXPECT_EQ (stage.takeOutputPeak(), 0.0f);

    // No ALSA sound card on a JACK-only or card-less machine: no device volume.
    EXPECT_FALSE (system.bindEndpoint ("system", "JACK"));
    EXPECT_FALSE (system.hasEndpoint());
    float scalar = 0.0f;
    EXPECT_FALSE (system.getEndpointVolume (scalar));
    EXPECT_FALSE (system.setEndpointVolume (0.5f));
}
