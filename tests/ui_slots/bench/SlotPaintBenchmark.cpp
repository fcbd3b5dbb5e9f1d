// How long one repaint of the slot grid and of the timeline takes. A playing slot repaints every
// 30 ms and the timeline every 16 ms, so both must stay far below those periods.
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/main/Page.h"
#include "ui/main/PlaybackTimeline.h"

using namespace zentrel::model;
using namespace zentrel::ui;

namespace
{
    // The argument is the number of playing slots. With 0 it gives the cost of an idle grid, so
    // the difference from the run with 3 is what the playing slots add. It indexes page.buttons
    // directly and must stay within them.
    void paintPage (benchmark::State& state)
    {
        const int playing = (int) state.range (0);
        Page page (6, 6, "Bench");
        page.setSize (1024, 600);
        for (int k = 0; k < playing; ++k)
        {
            page.buttons[k]->setCustomTitle ("Playing slot " + juce::String (k + 1));
            page.buttons[k]->setPlayState (PlayState::Playing);
            page.buttons[k]->setPlaybackPosition (12.0 + k, 180.0);
        }

        juce::Image image (juce::Image::ARGB, 1024, 600, true);
        // Only the loop body is timed; building the page and the image above is not. The image is
        // reused without clearing, so each pass paints over the last.
        for (auto _ : state)
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, true);
        }
    }

    void paintOnePlayingSlot (benchmark::State& state)
    {
        SongButton button (0);
        button.setSize (165, 94);
        button.setCustomTitle ("Walk-in music");
        button.data.singlePlayback = true;
        button.data.loop = true;
        button.setPlayState (PlayState::Playing);
        button.setPlaybackPosition (42.0, 200.0);

        juce::Image image (juce::Image::ARGB, 165, 94, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            button.paintEntireComponent (g, true);
        }
    }

    void paintTimeline (benchmark::State& state)
    {
        // The entries hold raw pointers to these buttons. Owning each through a unique_ptr keeps
        // its address fixed while the vector grows.
        std::vector<std::unique_ptr<SongButton>> buttons;
        std::vector<TimelineEntry> entries;
        for (int k = 0; k < (int) state.range (0); ++k)
        {
            buttons.push_back (std::make_unique<SongButton> (k));
            TimelineEntry e;
            e.button = buttons.back().get();
            e.title = "Slot " + juce::String (k + 1);
            e.colour = 0xff2563eb;
            // Spreads the slots over the timeline: three slots stand at 20, 30 and 40 of 240.
            e.position = 20.0 + 10.0 * k;
            e.length = 240.0;
            entries.push_back (e);
        }

        PlaybackTimeline timeline;
        timeline.setSize (1200, 105);
        timeline.setScale (5.0f);
        juce::Image image (juce::Image::ARGB, 1200, 105, true);
        for (auto _ : state)
        {
            // Handing over the entries is inside the loop, so its cost counts along with the
            // painting.
            timeline.setPlayingSlots (entries);
            juce::Graphics g (image);
            timeline.paintEntireComponent (g, true);
        }
    }
}

BENCHMARK (paintPage)->Arg (0)->Arg (3)->Unit (benchmark::kMillisecond);
BENCHMARK (paintOnePlayingSlot)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintTimeline)->Arg (3)->Arg (6)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Must exist before a benchmark creates its first component, and outlive the last one.
    juce::ScopedJuceInitialiser_GUI juce;
    // Takes the benchmark library's own flags out of argc and argv.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
