#pragma once

#include "app/RepaintPacer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

namespace zentrel::playback
{
    // The level display of the main output: two vertical bars (left, right) from -60 to +12 dB with
    // peak-hold lines and an optional dB scale. The audio thread raises the two atomic peaks; the
    // meter takes them on the message thread in steps of 16 ms, and repaints only when what it
    // shows has moved. The steps ride on the frames of the program's repaint pacer, as many as
    // the time since the last frame holds. Once nothing shows, it rests: no steps, nothing
    // painted until `wake` is called, which its owner does on the message thread while anything
    // plays (audio comes only from playing slots). The audio side is never asked to wake it.
    // It sits on the volume panel and paints that panel's colour behind itself, so it is opaque.
    class LevelMeter : public juce::Component, private app::RepaintPacer::FrameClient
    {
    public:
        LevelMeter();
        ~LevelMeter() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void setShowScale (bool show);

        // Raises the pending peaks to these values when larger. Safe on the audio thread.
        void pushPeaks (float left, float right) noexcept;

        void drawMeterBar (juce::Graphics&, float level, float db, float holdDb, float x);
        // One step: takes the peaks, lets the levels fall, repaints what moved.
        void step();

        // Starts the steps when the meter rests; does nothing while they run. Message thread.
        void wake();

        // Nothing is shown and nothing is falling: no steps until `wake`.
        bool isAtRest() const { return resting; }
        static constexpr int activeIntervalMs = 16;

        std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
        float levelLeft = 0.0f, levelRight = 0.0f;
        float dbLeft = -120.0f, dbRight = -120.0f;
        float holdLevelLeft = 0.0f, holdLevelRight = 0.0f;
        float holdDbLeft = -120.0f, holdDbRight = -120.0f;
        int holdCountLeft = 0, holdCountRight = 0;
        int holdTicks = 120;
        float releaseFactor = 1.0f - std::exp (-1.0f / 12.0f);
        float holdReleaseFactor = 1.0f - std::exp (-1.0f / 30.0f);
        float meterTop = 10.0f;
        float meterBottom = 200.0f;
        bool showScale = true;

    private:
        // What a paint would draw, in pixels: the top of each bar and each hold line, or -1.
        struct Shown
        {
            int barLeft = -1, barRight = -1, holdLeft = -1, holdRight = -1;
            bool operator!= (const Shown& o) const
            {
                return barLeft != o.barLeft || barRight != o.barRight || holdLeft != o.holdLeft || holdRight != o.holdRight;
            }
            bool isBlank() const { return barLeft < 0 && barRight < 0 && holdLeft < 0 && holdRight < 0; }
        };
        Shown shownNow() const;
        void repaintChanges (const Shown& before, const Shown& after);
        int barX (bool right) const { return getWidth() / 2 + (right ? 3 : -11); }
        static constexpr int barWidth = 8;

        int yForDb (float db) const;
        void updateSide (std::atomic<float>& peak, float& level, float& db, float& holdLevel, float& holdDb, int& holdCount);

        void onFrame (double nowMs) override;

        Shown lastShown;
        bool resting = true;
        bool stepping = false;
        double lastFrameMs = 0.0, pendingMs = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    // Passes the main mixer's audio on unchanged and reports the block peaks to the meter.
    class LevelMeasuringAudioSource : public juce::AudioSource
    {
    public:
        LevelMeasuringAudioSource (juce::AudioSource* sourceToUse, LevelMeter* meterToUse) : source (sourceToUse), meter (meterToUse) {}

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

        // The meter may be attached after the chain is built; set before the device starts.
        void setMeter (LevelMeter* m) noexcept { meter.store (m); }

        juce::AudioSource* source = nullptr;
        std::atomic<LevelMeter*> meter { nullptr };
    };
}
