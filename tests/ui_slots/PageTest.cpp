/*
 * Checks a page that builds a grid of slot buttons, lays them out, routes dropped files to them
 * and announces their deletion. The constructor fixes rows and columns, and a later setSize gives
 * the buttons their bounds, so the layout, drop and paint tests size the page first. Drops and
 * deletions reach the test through callbacks that record what they are given.
 */
#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ui/main/Page.h"
#include "ui/main/SlotPalette.h"

using namespace zentrel::app;
using namespace zentrel::ui;

using namespace slots_test;

TEST (Page, NewPageHoldsItsButtonsInOneStandardColour)
{
    Page page (2, 3, {});
    EXPECT_EQ (page.getName(), "Page");
    ASSERT_EQ (page.buttons.size(), 6);

    // The test does not predict which palette colour the page gets, only that it is one of the
    // entries and that the buttons share it.
    bool inPalette = false;
    for (auto& entry : SlotPalette::entries())
        inPalette = inPalette || entry.argb == page.standardColour;
    EXPECT_TRUE (inPalette);

    for (int k = 0; k < 6; ++k)
    {
        auto* b = page.buttons[k];
        // Indices count from 0 and default titles from 1, so button 0 is "Slot 1".
        EXPECT_EQ (b->getIndex(), k);
        EXPECT_EQ (b->getTitle(), "Slot " + juce::String (k + 1));
        EXPECT_EQ (b->getColour().getARGB(), page.standardColour);
        EXPECT_FALSE (b->hasCustomColour());
        EXPECT_TRUE (b->isVisible());
        EXPECT_EQ (b->getParentComponent(), &page);
        EXPECT_TRUE (page.containsButton (b));
    }
    // The stranger has index 0 like the page's first button, so containsButton has to compare the
    // button itself and not its index.
    SongButton stranger (0);
    EXPECT_FALSE (page.containsButton (&stranger));
    EXPECT_FALSE (page.containsButton (nullptr));

    page.setName ("Act 1");
    EXPECT_EQ (page.getName(), "Act 1");

    Page none (0, 4, "Nothing");
    EXPECT_TRUE (none.buttons.isEmpty());
    EXPECT_EQ (none.getName(), "Nothing");
    none.setSize (300, 200);   // lays out nothing, divides by nothing
}

TEST (Page, GridLayoutForSeveralSizes)
{
    // The first button pins the 7 px margin. The last one adds up each cell and gap before it, so
    // a rounding error of one pixel per column shows up there several times over.
    struct Case { int rows, columns, width, height; juce::Rectangle<int> first, last; };
    const Case cases[] = {
        // gap 4: cells (1024 − 14 − 20) / 6 = 165 by (600 − 14 − 20) / 6 = 94
        { 6, 6, 1024, 600, { 7, 7, 165, 94 }, { 852, 497, 165, 94 } },
        // width 1280 gives a gap of 5, 1279 one of 4
        { 1, 2, 1280, 100, { 7, 7, 630, 86 }, { 642, 7, 630, 86 } },
        { 1, 2, 1279, 100, { 7, 7, 630, 86 }, { 641, 7, 630, 86 } },
        // 8 × 8 on 200 × 200: (200 − 14 − 28) / 8 = 19
        { 8, 8, 200, 200, { 7, 7, 19, 19 }, { 7 + 7 * 23, 7 + 7 * 23, 19, 19 } },
        { 1, 1, 50, 30, { 7, 7, 36, 16 }, { 7, 7, 36, 16 } },
        // too small for its grid: cells clamp to nothing instead of going negative
        { 8, 8, 20, 20, { 7, 7, 0, 0 }, { 7 + 7 * 4, 7 + 7 * 4, 0, 0 } },
    };

    for (auto& c : cases)
    {
        Page page (c.rows, c.columns, "Grid");
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.buttons.getFirst()->getBounds(), c.first) << c.rows << "x" << c.columns << " " << c.width;
        EXPECT_EQ (page.buttons.getLast()->getBounds(), c.last) << c.rows << "x" << c.columns << " " << c.width;
    }

    // Row-major order: button k sits in row k / columns, column k % columns.
    Page page (3, 4, "Order");
    // With 4 columns, button 5 is in row 1, column 1, right below button 1 in row 0, column 1.
    page.setSize (800, 600);
    EXPECT_EQ (page.buttons[5]->getX(), page.buttons[1]->getX());
    EXPECT_GT (page.buttons[5]->getY(), page.buttons[1]->getY());
}

TEST (Page, DropsGoToTheButtonUnderThePoint)
{
    Page page (2, 2, "Drops");
    page.setSize (400, 300);

    // The extension is matched without regard to case, and a single unsuitable file turns down the
    // whole drag.
    EXPECT_TRUE (page.isInterestedInFileDrag ({ "/m/a.mp3", "/m/b.WAV" }));
    EXPECT_FALSE (page.isInterestedInFileDrag ({ "/m/a.mp3", "/m/b.txt" }));
    EXPECT_FALSE (page.isInterestedInFileDrag ({}));

    int calls = 0;
    // A non-null marker that is not dereferenced. Without it, the first nullptr check would pass
    // even if the callback had left target alone.
    SongButton* target = reinterpret_cast<SongButton*> (1);
    page.onFilesDropped = [&] (Page* p, const juce::StringArray& files, SongButton* b)
    {
        EXPECT_EQ (p, &page);
        EXPECT_EQ (files.size(), 2);
        target = b;
        ++calls;
    };

    const juce::StringArray files { "/m/a.mp3", "/m/b.mp3" };
    // A drop that hits no button is still reported, with a null button, so the handler must be
    // ready for nullptr.
    page.filesDropped (files, 3, 3);                  // the 7 px margin
    EXPECT_EQ (target, nullptr);
    const auto second = page.buttons[1]->getBounds();
    page.filesDropped (files, second.getX(), second.getY());   // left and top edges belong to it
    EXPECT_EQ (target, page.buttons[1]);
    // Cells are (400 - 14 - 4) / 2 = 191 wide, so button 0 covers x 7 to 197 and button 1 starts
    // at 202. This point, x = 201, is in the 4 px gap.
    page.filesDropped (files, second.getX() - 1, second.getY() + 5);   // the gap
    EXPECT_EQ (target, nullptr);
    // The point is over button 0, yet an empty list makes no call: the count stays at the three
    // drops above.
    page.filesDropped ({}, 50, 50);
    EXPECT_EQ (calls, 3);
}

TEST (Page, DeletingAPageAnnouncesEveryButton)
{
    // Declared outside the block because the callbacks write to it while the page is being
    // destroyed.
    juce::Array<int> announced;
    {
        Page page (2, 2, "Gone");
        for (auto* b : page.buttons)
            b->onAboutToBeDeleted = [&] (SongButton* s) { announced.add (s->getIndex()); };
    }
    // Sorted first, so the test does not depend on the order in which the buttons are deleted.
    announced.sort();
    EXPECT_EQ (announced, juce::Array<int> ({ 0, 1, 2, 3 }));

    // Rebuilding the buttons announces the old ones as well.
    announced.clear();
    Page page (1, 2, "Again");
    for (auto* b : page.buttons)
        b->onAboutToBeDeleted = [&] (SongButton* s) { announced.add (s->getIndex()); };
    // The replacement buttons carry no callback, so the two entries come from the old ones, and
    // the page's own end adds nothing.
    page.createButtons();
    EXPECT_EQ (announced.size(), 2);
    EXPECT_EQ (page.buttons.size(), 2);
}

TEST (Page, PaintsItsPanelInBothThemes)
{
    for (bool light : { false, true })
    {
        ScopedTheme theme (light);
        Page page (2, 2, "Paint");
        page.setSize (300, 200);
        auto image = paintToImage (page);
        // The expected colours are written out instead of being read from Theme, so a change to
        // the theme's panel or window colour shows up here.
        const auto panel = juce::Colour (light ? 0xffffffff : 0xff2d2d2d);
        // The 7 px margin shows the panel colour.
        EXPECT_EQ (image.getPixelAt (20, 3).getARGB(), panel.getARGB());
        // Corner outside the rounded panel: the window background.
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), juce::Colour (light ? 0xfff5f5f5 : 0xff1a1a1a).getARGB());
    }
}
