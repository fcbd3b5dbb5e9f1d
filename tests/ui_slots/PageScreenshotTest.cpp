/*
 * Paints a page of slots, the playback timeline and the tab bar into one image, once in the dark
 * theme and once in the light one, and checks the result. The slots must be dressed before the
 * timeline is filled, because its entries read title, colour, position and play state back from
 * those same buttons. The finished image is written as a PNG to a temporary folder, checked for
 * size, and searched for one colour.
 */
#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ui/main/Page.h"
#include "ui/main/PlaybackTimeline.h"
#include "ui/main/PageTabBar.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

using namespace slots_test;

namespace
{
    // Fills a 6 × 6 page with slots in every state a show has.
    void dressPage (Page& page, const zentrel::test::TempFolder& temp)
    {
        const auto audio = makeFile (temp, "Opening Theme.mp3").getFullPathName();
        // Indexes below run up to 17, so the page must hold at least 18 buttons.
        auto& b = page.buttons;

        b[0]->setFilePath (audio);
        b[0]->setPlayState (PlayState::Playing);
        b[0]->setPlaybackPosition (42.0, 200.0);

        b[1]->setFilePath (makeFile (temp, "Interval Music.wav").getFullPathName());
        b[1]->data.singlePlayback = true;
        b[1]->setPlayState (PlayState::Paused);
        b[1]->setPlaybackPosition (95.0, 180.0);

        b[2]->setMissingFile ("/shows/old/Thunder Crack.wav");

        b[3]->setCustomTitle ("Blackout");
        b[3]->data.slotMode = SlotMode::Scene;
        // Both messages are default-made and only the second gets a type, so the first keeps its
        // default.
        b[3]->data.sceneMessages.resize (2);
        b[3]->data.sceneMessages[1].type = SceneMessageType::MQTT;
        b[3]->setColour (juce::Colour (0xff9333ea), true);

        b[4]->setCustomTitle ("Pre-show playlist");
        b[4]->data.slotMode = SlotMode::Playlist;
        b[4]->data.playlistItems.resize (3);
        b[4]->data.loop = true;
        b[4]->setColour (juce::Colour (0xff16a34a), true);

        b[5]->setFilePath (makeFile (temp, "Door Bell.flac").getFullPathName());
        b[5]->data.messageMarkers.resize (2);
        b[5]->data.messageMarkers[1].message.type = SceneMessageType::MIDI;
        b[5]->setColour (juce::Colour (0xffdc2626), true);

        b[6]->setCustomTitle ("Named but empty");

        b[7]->setFilePath (makeFile (temp, "A very long title that has to wrap over more lines.mp3").getFullPathName());
        b[7]->setPlayState (PlayState::Playing);
        b[7]->setPlaybackPosition (3.0, 10.0);

        // Buttons 12 to 17 are in selection mode, with 12, 14 and 16 selected, so both looks are
        // drawn.
        for (int k = 12; k < 18; ++k)
        {
            b[k]->setSelectionMode (true);
            b[k]->setSelected (k % 2 == 0);
        }
    }
}

TEST (PageScreenshot, FullPageOfSlotsInEveryState)
{
    zentrel::test::TempFolder temp;

    for (bool light : { false, true })
    {
        // Declared ahead of the components, so it is destroyed after them and covers their whole
        // life.
        ScopedTheme theme (light);
        Page page (6, 6, "Show");
        page.setColour (juce::Label::textColourId, juce::Colours::white);
        page.setSize (1024, 600);
        dressPage (page, temp);

        PlaybackTimeline timeline;
        timeline.setBounds (0, 0, 1024, 105);
        timeline.setScale (5.0f);
        std::vector<TimelineEntry> entries;
        // These are the slots dressPage set to Playing or Paused. Slot 1 yields an entry that is
        // both paused and exclusive.
        for (int k : { 0, 1, 7 })
        {
            TimelineEntry e;
            e.button = page.buttons[k];
            e.title = page.buttons[k]->getTitle();
            e.colour = page.buttons[k]->data.colour;
            e.position = page.buttons[k]->data.position;
            e.length = page.buttons[k]->data.length;
            e.paused = page.buttons[k]->getPlayState() == PlayState::Paused;
            e.exclusive = page.buttons[k]->data.singlePlayback;
            entries.push_back (e);
        }
        // dressPage gives slot 3 no playback position, so the scene's entry gets fixed times: 2 of
        // 8.
        TimelineEntry sceneEntry;
        sceneEntry.button = page.buttons[3];
        sceneEntry.title = "Blackout";
        sceneEntry.colour = page.buttons[3]->data.colour;
        sceneEntry.position = 2.0;
        sceneEntry.length = 8.0;
        sceneEntry.isScene = true;
        entries.push_back (sceneEntry);
        timeline.setPlayingSlots (entries);

        PageTabBar tabs;
        tabs.setSize (700, 44);
        tabs.rebuildTabs (12);
        for (int i = 0; i < 12; ++i)
        {
            tabs.setTabName (i, i == 0 ? juce::String ("Show") : "Act " + juce::String (i));
            // Tab 11 is turned by 0.88 of the hue circle, short of the full turn that would bring
            // back tab 0's colour.
            tabs.setTabColour (i, juce::Colour (page.standardColour).withRotatedHue (0.08f * (float) i));
        }
        tabs.setActiveTab (0);
        ASSERT_TRUE (tabs.getTabButton (0)->isVisible());
        EXPECT_EQ (tabs.getTabButton (0)->getBounds(), juce::Rectangle<int> (0, 0, 80, 44));

        juce::Image shot (juce::Image::ARGB, 1024, 774, true);
        {
            // The inner scope destroys the Graphics before the image is encoded, so all drawing is
            // finished by then.
            juce::Graphics g (shot);
            g.fillAll (Theme::windowBackground());
            tabs.paintEntireComponent (g, true);
            g.setOrigin (0, 54);
            {
                // A parent clips its children to their bounds; the page's background fill needs it.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (page.getLocalBounds());
                page.paintEntireComponent (g, true);
            }
            // setOrigin adds to the current origin, so this lands at 54 + 610 = 664. The page ends
            // at 54 + 600 = 654, which leaves a gap of 10, and the timeline ends at 769 of 774.
            g.setOrigin (0, 610);
            g.setColour (Theme::panelBackground());
            g.fillRoundedRectangle (0, 0, 1024, 105, 9.0f);
            timeline.paintEntireComponent (g, true);
        }

        const auto name = juce::String ("slots-page-") + (light ? "light" : "dark") + ".png";
        auto file = temp.file (name);
        {
            // The stream is buffered; closing it at the end of this scope flushes it, so getSize
            // and the copy below see the whole file.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
        }
        // An image of one flat colour would compress to well under this size, so a blank render
        // fails here.
        EXPECT_GT (file.getSize(), 10000);

        // For a look by hand: ZENTREL_SCREENSHOT_DIR keeps a copy.
        const auto keep = juce::SystemStats::getEnvironmentVariable ("ZENTREL_SCREENSHOT_DIR", {});
        if (keep.isNotEmpty() && juce::File::isAbsolutePath (keep))
            file.copyFileTo (juce::File (keep).getChildFile (name));

        // The playing slot's lighter body and the missing file's orange are on the page.
        EXPECT_TRUE (imageContainsColour (shot, juce::Colour (0xffffa500), 10));
    }
}
