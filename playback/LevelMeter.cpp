/*
 * Measures the audio passing through a source chain and draws it as two falling bars with hold
 * lines. On the audio thread, each block is rendered by the wrapped source, its largest sample per
 * side is found, and an atomic per side keeps the highest value not yet taken. On the message
 * thread, frames from the pacer are turned into fixed 16 ms steps that empty those atomics, let
 * the levels fall and invalidate the pixels that moved. The two sides share only the atomics. The
 * meter joins the pacer in `wake` and leaves it once a step finds nothing left to show.
 */
#include "playback/LevelMeter.h"
#include "app/Theme.h"

namespace zentrel::playback
{
    using namespace zentrel::app;

    namespace
    {
        // A failed exchange reloads `current`, so the loop ends once the value is stored or a
        // larger one is already there. A plain load and store could put back a peak that
        // `updateSide` has just taken.
        void raiseTo (std::atomic<float>& target, float value) noexcept
        {
            auto current = target.load (std::memory_order_relaxed);
            while (value > current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
            {
            }
        }

        // -120 marks silence, while anything above 1e-8 reads at least -100. `updateSide` relies
        // on the gap to know when a hold line has finished falling.
        float toDb (float level)
        {
            return level > 1.0e-8f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -120.0f;
        }
    }

    void LevelMeasuringAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        if (source != nullptr)
            source->prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    void LevelMeasuringAudioSource::releaseResources()
    {
        if (source != nullptr)
            source->releaseResources();
    }

    void LevelMeasuringAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        if (source == nullptr)
        {
            info.clearActiveBufferRegion();
            return;
        }

        source->getNextAudioBlock (info);

        // Loaded once, so the null check and the later call use the same pointer even if
        // `setMeter` runs in between.
        auto* m = meter.load();
        if (m == nullptr || info.buffer == nullptr || info.buffer->getNumChannels() < 1 || info.numSamples <= 0)
            return;

        // The signed maximum, as the display expects: a block of only negative samples shows nothing.
        auto signedMax = [&info] (int channel)
        {
            return juce::FloatVectorOperations::findMaximum (info.buffer->getReadPointer (channel, info.startSample), info.numSamples);
        };

        const float left = signedMax (0);
        const float right = info.buffer->getNumChannels() > 1 ? signedMax (1) : left;
        m->pushPeaks (left, right);
    }

    LevelMeter::LevelMeter()
    {
        setOpaque (true);
    }

    // The pacer would otherwise keep a client that no longer exists. `getIfMade` avoids creating a
    // pacer just to leave it.
    LevelMeter::~LevelMeter()
    {
        if (auto* pacer = RepaintPacer::getIfMade())
            pacer->removeFrameClient (*this);
    }

    void LevelMeter::pushPeaks (float left, float right) noexcept
    {
        raiseTo (peakLeft, left);
        raiseTo (peakRight, right);
    }

    void LevelMeter::wake()
    {
        if (stepping)
            return;
        stepping = true;
        // Counting starts at the wake, so the time spent at rest does not turn into steps on the
        // first frame.
        lastFrameMs = juce::Time::getMillisecondCounterHiRes();
        pendingMs = 0.0;
        RepaintPacer::get().addFrameClient (*this);
    }

    void LevelMeter::onFrame (double nowMs)
    {
        if (! stepping)
            return;

        pendingMs += nowMs - lastFrameMs;
        lastFrameMs = nowMs;
        // After a stall the meter goes on from where it was, as a timer would.
        pendingMs = juce::jmin (pendingMs, 2.0 * activeIntervalMs);
        // The remainder carries over: a 20 ms frame runs one step and leaves 4 ms, so four such
        // frames give five steps. `step` may clear `stepping`, which ends the loop early.
        while (stepping && pendingMs >= activeIntervalMs)
        {
            pendingMs -= activeIntervalMs;
            step();
        }
    }

    void LevelMeter::setShowScale (bool show)
    {
        showScale = show;
        repaint();
    }

    void LevelMeter::resized()
    {
        meterTop = 10.0f;
        meterBottom = (float) getHeight() - 30.0f;
    }

    // Rises at once and falls exponentially. With the default factors a silent input loses about 8
    // % of the level per step, roughly 0.7 dB. The hold line stays for 120 steps (about 1.9 s),
    // then drops about 0.3 dB per step.
    void LevelMeter::updateSide (std::atomic<float>& peakValue, float& level, float& db, float& holdLevel, float& holdDb, int& holdCount)
    {
        // Taking and clearing in one operation loses no peak pushed in between; several blocks
        // since the last step count as their largest.
        const float peak = peakValue.exchange (0.0f);

        if (peak > level)
            level = peak;
        else
            level = level + (peak - level) * releaseFactor;

        db = toDb (level);

        if (level > holdLevel)
        {
            holdLevel = level;
            holdDb = db;
            holdCount = holdTicks;
        }
        else if (holdCount > 0)
        {
            --holdCount;
        }
        else if (holdDb > -120.0f)
        {
            holdLevel *= (1.0f - holdReleaseFactor);
            holdDb = toDb (holdLevel);
        }
    }

    void LevelMeter::step()
    {
        updateSide (peakLeft, levelLeft, dbLeft, holdLevelLeft, holdDbLeft, holdCountLeft);
        updateSide (peakRight, levelRight, dbRight, holdLevelRight, holdDbRight, holdCountRight);

        const auto shown = shownNow();
        // Compared in whole pixels, so a fall too small to move a row costs no repaint.
        if (shown != lastShown)
        {
            repaintChanges (lastShown, shown);
            lastShown = shown;
        }

        // Blank: what is left of the levels is below the scale and never shows again. They go to
        // rest, and the steps stop until the next wake.
        const bool blank = shown.isBlank();
        if (blank)
        {
            levelLeft = levelRight = holdLevelLeft = holdLevelRight = 0.0f;
            dbLeft = dbRight = holdDbLeft = holdDbRight = -120.0f;
            holdCountLeft = holdCountRight = 0;
        }

        resting = blank;
        if (resting)
        {
            // Clearing this also stops the loop in `onFrame` that may be calling this step.
            stepping = false;
            if (auto* pacer = RepaintPacer::getIfMade())
                pacer->removeFrameClient (*this);
        }
        else
        {
            wake();
        }
    }

    // Only the rows that changed: the volume slider lies over the meter, and everything above a
    // repainted area is painted again with it, at every step while a level falls.
    void LevelMeter::repaintChanges (const Shown& before, const Shown& after)
    {
        const int bottom = getHeight();
        auto bar = [&] (int x, int was, int now)
        {
            if (was == now)
                return;
            // A bar runs from its top to the bottom; none shows as the bottom.
            const int a = was < 0 ? bottom : was, b = now < 0 ? bottom : now;
            // Rows keep their colour whatever the level, so only those between the old and new top
            // change: a fall from row 40 to 43 repaints rows 40 to 43.
            repaint (x, juce::jmin (a, b), barWidth, std::abs (a - b) + 1);
        };
        auto holdLine = [&] (int x, int was, int now)
        {
            if (was == now)
                return;
            // Both the old and the new place need painting, each three rows high as `drawMeterBar`
            // draws the line.
            for (int y : { was, now })
                if (y >= 0)
                    repaint (x, y - 1, barWidth, 3);
        };
        bar (barX (false), before.barLeft, after.barLeft);
        bar (barX (true), before.barRight, after.barRight);
        holdLine (barX (false), before.holdLeft, after.holdLeft);
        holdLine (barX (true), before.holdRight, after.holdRight);
    }

    LevelMeter::Shown LevelMeter::shownNow() const
    {
        // Levels above the scale can give a negative row; clamping to 0 keeps them apart from -1,
        // which means not shown.
        auto bar = [this] (float level, float db) { return level > 0.0f && db > -60.0f ? juce::jmax (0, yForDb (db)) : -1; };
        auto hold = [this] (float holdDb) { return holdDb > -60.0f ? juce::jmax (0, yForDb (holdDb)) : -1; };
        return { bar (levelLeft, dbLeft), bar (levelRight, dbRight), hold (holdDbLeft), hold (holdDbRight) };
    }

    // Linear over 72 dB, with +12 at `meterTop` and -60 at `meterBottom`. At a height of 210 these
    // are rows 10 and 180, and 0 dB falls on row 38.
    int LevelMeter::yForDb (float v) const
    {
        return juce::roundToInt (meterTop - (meterBottom - meterTop) * (v - 12.0f) / 72.0f);
    }

    void LevelMeter::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        g.fillAll (Theme::panelBackground());

        if (showScale)
        {
            g.setColour (lightThemeFlag != 0 ? juce::Colour (0xff2a2a2a) : juce::Colours::white);
            g.setFont (14.0f);
            for (int v = 12; v >= -60; v -= 6)
            {
                const int y = yForDb ((float) v);
                g.fillRect (w / 2 - 10, y, 7, 1);
                g.drawText (juce::String (v), w - 24, y - 11, 24, 20, juce::Justification::centredRight, false);
            }
        }

        drawMeterBar (g, levelLeft, dbLeft, holdDbLeft, (float) barX (false));
        drawMeterBar (g, levelRight, dbRight, holdDbRight, (float) barX (true));
    }

    void LevelMeter::drawMeterBar (juce::Graphics& g, float level, float d, float h, float x)
    {
        const juce::Colour green (0xff41ce58), yellow (0xffffdc00), orange (0xffff8c00), red (0xffe24a51);

        auto fillZone = [&] (juce::Colour c, int top, int bottom)
        {
            if (bottom > top)
            {
                g.setColour (c);
                g.fillRect (x, (float) top, (float) barWidth, (float) (bottom - top));
            }
        };

        // Zones stack from the bottom, each ending at its limit or at the level. At -10 dB, green
        // fills up to the -18 row and yellow from there to the -10 row. The limits must match
        // those of `shownNow`, or changes would go unpainted.
        if (level > 0.0f && d > -60.0f)
        {
            fillZone (green, d <= -18.0f ? yForDb (d) : yForDb (-18.0f), getHeight());
            if (d > -18.0f)
                fillZone (yellow, d <= -6.0f ? yForDb (d) : yForDb (-6.0f), yForDb (-18.0f));
            if (d > -6.0f)
                fillZone (orange, d <= 0.0f ? yForDb (d) : yForDb (0.0f), yForDb (-6.0f));
            if (d > 0.0f)
                fillZone (red, yForDb (d), yForDb (0.0f));
        }

        if (h > -60.0f)
        {
            g.setColour (h > 0.0f ? red : h > -6.0f ? orange : h > -18.0f ? yellow : green);
            g.fillRect (x, (float) (yForDb (h) - 1), (float) barWidth, 3.0f);
        }
    }
}
