#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "../model/ModelTestSupport.h"

#include "ui/exchange/ExchangeFiles.h"
#include "ui/exchange/ExchangeTransfer.h"
#include "model/ConfigurationFile.h"
#include "TestSupport.h"
#include "app/Theme.h"

using namespace zentrel::app;
using namespace zentrel::model;

using namespace zentrel::ui::exchange;
using namespace zentrel::test::exchange;

namespace
{
    // Current: "A" (2x2, slots a1 a2), "B" (2x2, b1). Other: "X" (2x2, x1), "Y" (2x2 empty).
    TransferModel makeModel()
    {
        languageFlag = 0;
        TransferModel m;
        m.current.configuration = show ({ page ("A", 2, 2, { "/m/a1.wav", "/m/a2.wav" }), page ("B", 2, 2, { "/m/b1.wav" }) });
        m.other.configuration = show ({ page ("X", 2, 2, { "/m/x1.wav" }), page ("Y", 2, 2) });
        return m;
    }

    juce::StringArray names (const juce::var& config)
    {
        juce::StringArray result;
        for (int i = 0; i < numPages (config); ++i)
            result.add (pageName (config, i));
        return result;
    }
}

TEST (ExchangeTransfer, PasteTargetFollowsTheSelectionsAndTheClipboardsOrigin)
{
    struct Case { Kind mode; bool inCurrent, inOther; Pane from; Pane expected; };
    const Case cases[] = {
        { Kind::pages, true,  false, Pane::current, Pane::current },
        { Kind::pages, false, true,  Pane::current, Pane::other },
        { Kind::pages, true,  true,  Pane::current, Pane::other },
        { Kind::pages, false, false, Pane::other,   Pane::current },
        { Kind::slots, false, false, Pane::current, Pane::current },
        { Kind::slots, true,  false, Pane::current, Pane::current },
        { Kind::slots, false, true,  Pane::current, Pane::other },
        { Kind::slots, true,  true,  Pane::current, Pane::other },
        { Kind::slots, true,  true,  Pane::other,   Pane::current },
    };
    for (const auto& c : cases)
    {
        auto m = makeModel();
        m.mode = c.mode;
        m.clipboard.from = c.from;
        if (c.inCurrent) { m.current.selectedPages = { 0 }; m.current.selectedSlots = { { 0, 0 } }; }
        if (c.inOther)   { m.other.selectedPages = { 0 };   m.other.selectedSlots = { { 0, 0 } }; }
        EXPECT_EQ (c.expected, m.pasteTarget()) << "mode " << (int) c.mode << " current " << c.inCurrent << " other " << c.inOther;
    }
}

TEST (ExchangeTransfer, CopiedPagesGoToTheOtherPaneAndStayIndependent)
{
    auto m = makeModel();
    m.current.selectedPages = { 0 };
    m.other.selectedPages = { 0 };

    auto copied = m.copySelection();
    EXPECT_EQ ("1 page(s) copied", copied.message);
    EXPECT_EQ (Pane::current, m.clipboard.from) << "the current pane's selection counts first";
    EXPECT_FALSE (m.hasStagedChanges()) << "a copy stages nothing";

    auto pasted = m.paste();
    EXPECT_EQ ("1 page(s) copied", pasted.message);
    EXPECT_EQ (juce::StringArray ({ "X", "A", "Y" }), names (m.other.configuration)) << "inserted after the selected page";
    EXPECT_TRUE (m.other.staged);
    EXPECT_FALSE (m.current.staged);
    EXPECT_TRUE (m.current.selectedPages.empty() && m.other.selectedPages.empty());

    // Emptying a slot of the pasted page leaves the source page alone.
    m.mode = Kind::slots;
    m.other.selectedSlots = { { 1, 0 } };
    m.clearSelectedSlots();
    EXPECT_EQ ("", slotPath (m.other.configuration, 1, 0));
    EXPECT_EQ ("/m/a1.wav", slotPath (m.current.configuration, 0, 0));

    // A copy stays ready: it pastes again and again.
    m.mode = Kind::pages;
    m.paste();
    EXPECT_EQ (juce::StringArray ({ "X", "A", "Y", "A" }), names (m.other.configuration))
        << "no selection: appended to the pane the clipboard did not come from";
    EXPECT_EQ (juce::StringArray ({ "A", "B" }), names (m.current.configuration));
}

TEST (ExchangeTransfer, PagesPasteAfterTheLastSelectedPage)
{
    auto m = makeModel();
    m.other.configuration = show ({ page ("0", 1, 1), page ("1", 1, 1), page ("2", 1, 1), page ("3", 1, 1), page ("4", 1, 1), page ("5", 1, 1) });
    m.current.selectedPages = { 0, 1 };
    m.copySelection();
    m.current.selectedPages.clear();
    m.other.selectedPages = { 1, 4 };
    m.paste();
    EXPECT_EQ (juce::StringArray ({ "0", "1", "2", "3", "4", "A", "B", "5" }), names (m.other.configuration));
}

TEST (ExchangeTransfer, SlotsFillTheSelectedPlaceThenTheFirstEmptySlotsOfTheShownPage)
{
    auto m = makeModel();
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 0, 0 }, { 0, 1 }, { 1, 0 } };
    m.copySelection();
    m.current.selectedSlots.clear();

    // X holds x1 in slot 0; slot 3 is selected: the top-up takes slots 1 and 2, never slot 0.
    m.other.selectedSlots = { { 0, 3 } };
    m.other.shownPage = 0;
    auto pasted = m.paste();
    EXPECT_EQ ("3 slot(s) copied", pasted.message);
    EXPECT_EQ ("/m/x1.wav", slotPath (m.other.configuration, 0, 0));
    EXPECT_EQ ("/m/a2.wav", slotPath (m.other.configuration, 0, 1));
    EXPECT_EQ ("/m/b1.wav", slotPath (m.other.configuration, 0, 2));
    EXPECT_EQ ("/m/a1.wav", slotPath (m.other.configuration, 0, 3));

    // Now the page is full: one selected place, no empty slot left.
    m.other.selectedSlots = { { 0, 0 } };
    pasted = m.paste();
    EXPECT_EQ ("Pasted 1 of 3 slots", pasted.message);
    EXPECT_EQ ("/m/a1.wav", slotPath (m.other.configuration, 0, 0));
    EXPECT_EQ ("/m/a2.wav", slotPath (m.other.configuration, 0, 1)) << "occupied slots are not overwritten by the top-up";
}

TEST (ExchangeTransfer, CutSlotsLeaveEmptySlotObjectsAndPasteOnce)
{
    auto m = makeModel();
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 0, 1 } };
    auto cut = m.cutSelection();
    EXPECT_EQ ("1 slots cut", cut.message);
    EXPECT_EQ ("/m/a2.wav", slotPath (m.current.configuration, 0, 1)) << "nothing goes before the paste";

    m.current.selectedSlots.clear();
    m.other.selectedSlots = { { 1, 2 } };
    m.paste();
    EXPECT_EQ ("/m/a2.wav", slotPath (m.other.configuration, 1, 2));
    const auto emptied = m.current.configuration["pages"][0]["slots"][1];
    auto* o = emptied.getDynamicObject();
    ASSERT_NE (nullptr, o);
    juce::StringArray keys;
    for (auto& p : o->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (juce::StringArray ({ "hasFile", "filePath", "slotTitle", "customTitle", "slotMode", "playlistItems", "sceneMessages" }), keys);
    EXPECT_FALSE (o->hasProperty ("slotColour")) << "its colour and everything else goes too";
    EXPECT_TRUE (m.current.staged && m.other.staged);

    EXPECT_EQ ("Nothing to paste", m.paste().message);
}

TEST (ExchangeTransfer, CutAndPasteInsideOnePaneMovesExactlyTheCutEntries)
{
    // Pages: cut A (0), paste after B (1): B, A.
    auto m = makeModel();
    m.current.selectedPages = { 0 };
    m.cutSelection();
    m.current.selectedPages = { 1 };
    m.paste();
    EXPECT_EQ (juce::StringArray ({ "B", "A" }), names (m.current.configuration));

    // Pages inserted in front of the cut ones: cut B (1), paste at the start's end of page 0.
    m = makeModel();
    m.current.selectedPages = { 1 };
    m.cutSelection();
    m.other.selectedPages.clear();
    m.current.selectedPages = { 0 };
    m.clipboard.from = Pane::current;
    m.paste();
    EXPECT_EQ (juce::StringArray ({ "A", "B" }), names (m.current.configuration)) << "the cut page goes, the pasted one stays";

    // Slots: cut slots 0 and 1, paste into 1 and 2: slot 1 is a source and a target.
    m = makeModel();
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 0, 0 }, { 0, 1 } };
    m.cutSelection();
    m.current.selectedSlots = { { 0, 1 }, { 0, 2 } };
    m.paste();
    EXPECT_EQ ("", slotPath (m.current.configuration, 0, 0));
    EXPECT_EQ ("/m/a1.wav", slotPath (m.current.configuration, 0, 1));
    EXPECT_EQ ("/m/a2.wav", slotPath (m.current.configuration, 0, 2));
}

TEST (ExchangeTransfer, APageNeverGoesIntoASlotPlaceNorASlotIntoAPageList)
{
    auto m = makeModel();
    m.current.selectedPages = { 0 };
    m.copySelection();
    m.current.selectedPages.clear();
    m.mode = Kind::slots;
    m.other.selectedSlots = { { 0, 1 } };
    auto before = juce::JSON::toString (m.other.configuration);
    auto refused = m.paste();
    EXPECT_EQ ("The clipboard holds pages: paste them in Pages Mode.", refused.message);
    EXPECT_EQ (before, juce::JSON::toString (m.other.configuration));
    EXPECT_FALSE (m.hasStagedChanges());

    m.current.selectedSlots = { { 0, 0 } };
    m.copySelection();
    m.current.selectedSlots.clear();
    m.mode = Kind::pages;
    refused = m.paste();
    EXPECT_EQ ("The clipboard holds slots: paste them in Slots Mode.", refused.message);
    EXPECT_EQ (2, numPages (m.current.configuration));
    EXPECT_EQ (2, numPages (m.other.configuration));
}

TEST (ExchangeTransfer, DeleteAndClearCountWhatTheyWereGiven)
{
    auto m = makeModel();
    m.current.configuration = show ({ page ("0", 1, 1), page ("1", 1, 1), page ("2", 1, 1), page ("3", 1, 1), page ("4", 1, 1), page ("5", 1, 1) });
    m.current.selectedPages = { 2, 5 };
    EXPECT_EQ ("2 page(s) deleted", m.deleteSelectedPages (Pane::current).message);
    EXPECT_EQ (juce::StringArray ({ "0", "1", "3", "4" }), names (m.current.configuration));

    m.current.selectedPages = { 0, 1, 2, 3 };
    m.deleteSelectedPages (Pane::current);
    EXPECT_EQ (0, numPages (m.current.configuration)) << "an empty pages array stays";

    m = makeModel();
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 0, 0 }, { 9, 9 } };
    m.other.selectedSlots = { { 0, 0 } };
    EXPECT_EQ ("3 slot(s) cleared", m.clearSelectedSlots().message) << "invalid pairs count too";
    EXPECT_EQ ("", slotPath (m.current.configuration, 0, 0));
    EXPECT_EQ ("", slotPath (m.other.configuration, 0, 0));
    EXPECT_TRUE (m.current.staged && m.other.staged);
    EXPECT_EQ ("kept", m.current.configuration["customKey"].toString()) << "keys the dialog does not know pass through";
}

TEST (ExchangeTransfer, SlotsBeyondTheGridOrTheArrayAreSkipped)
{
    auto m = makeModel();
    m.mode = Kind::slots;
    // Page A is 2x2 but its array is given a fifth slot: beyond rows x cols.
    m.current.configuration["pages"][0]["slots"].getArray()->add (slot ({}));
    m.other.selectedSlots = { { 0, 0 } };
    m.copySelection();
    m.other.selectedSlots.clear();
    m.current.selectedSlots = { { 0, 4 }, { 0, 7 } };
    m.current.shownPage = 1;
    auto pasted = m.paste();
    // The two selected places are not valid, the top-up adds nothing since they fill the count.
    EXPECT_EQ ("Pasted 0 of 1 slots", pasted.message);
    EXPECT_TRUE (m.current.staged) << "the pane is staged even when every place was invalid";
}

// Slots land where the show loads them: an entry it skips (no object) is no place and takes no
// number, so a paste neither writes over it nor moves the slots behind it.
TEST (ExchangeTransfer, PastedSlotsLandOnTheSlotsTheShowLoads)
{
    auto m = makeModel();
    m.mode = Kind::slots;
    // X, 2x2, as the file holds it: two entries that are no object among the slots x1, y1, z1 and
    // one empty slot; the show loads x1 y1 z1 and the empty slot, in that order.
    juce::Array<juce::var> slots { juce::var (1), slot ("/m/x1.wav"), slot ("/m/y1.wav"), juce::var(),
                                   slot ("/m/z1.wav"), slot ({}) };
    m.other.configuration["pages"][0].getDynamicObject()->setProperty ("slots", slots);
    m.current.selectedSlots = { { 0, 0 }, { 0, 1 } };
    m.copySelection();
    m.current.selectedSlots.clear();

    // a1 to the place picked (the null entry, which the show does not load), a2 by the top-up.
    m.other.selectedSlots = { { 0, 3 } };
    m.other.shownPage = 0;
    EXPECT_EQ ("Pasted 1 of 2 slots", m.paste().message);

    const auto built = ConfigurationReader::readText (juce::JSON::toString (m.other.configuration), {});
    ASSERT_TRUE (built.ok);
    juce::StringArray loaded;
    for (auto& s : built.show.pages[0].slots)
        loaded.add (s.referencedPath());
    EXPECT_EQ ("/m/x1.wav /m/y1.wav /m/z1.wav /m/a2.wav", loaded.joinIntoString (" "));
}

TEST (ExchangeTransfer, ACutFromAFileThatWasReplacedBecomesACopy)
{
    auto m = makeModel();
    m.other.selectedPages = { 0 };
    m.cutSelection();
    m.configurationReplaced (Pane::other, show ({ page ("New", 1, 1) }));
    EXPECT_FALSE (m.clipboard.cut);
    EXPECT_TRUE (m.clipboard.ready);
    m.paste();
    EXPECT_EQ (juce::StringArray ({ "A", "B", "X" }), names (m.current.configuration));
    EXPECT_EQ (juce::StringArray ({ "New" }), names (m.other.configuration)) << "the newly shown file loses nothing";
    EXPECT_FALSE (m.other.staged);
}

TEST (ExchangeTransfer, EmptySlotRule)
{
    struct Case { const char* json; bool empty; };
    const Case cases[] = {
        { R"({"hasFile": false, "filePath": ""})", true },
        { R"({})", true },
        { R"({"hasFile": true})", false },
        { R"({"filePath": "/m/a.wav"})", false },
        { R"({"slotFile": "/m/a.wav"})", false },
        { R"({"slotName": "only a name"})", true },
        { R"({"playlistItems": [{"filePath": "/m/a.wav"}]})", false },
        { R"({"sceneMessages": [{"type": 0}]})", false },
        { R"({"playlistItems": [], "sceneMessages": []})", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.empty, isEmptySlot (juce::JSON::parse (c.json))) << c.json;
}

TEST (ExchangeTransfer, DeletingPagesOfAPaneWithAPendingCutKeepsTheCutAsACopy)
{
    // Slots cut from page B (index 1); then page A is deleted, so B moves to index 0 and C to 1.
    auto m = makeModel();
    m.current.configuration["pages"].getArray()->add (page ("C", 2, 2, { "/m/c1.wav" }));
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 1, 0 } };
    m.cutSelection();
    m.mode = Kind::pages;
    m.current.selectedSlots.clear();
    m.current.selectedPages = { 0 };
    m.deleteSelectedPages (Pane::current);
    m.mode = Kind::slots;
    m.other.selectedSlots = { { 0, 1 } };
    m.paste();
    EXPECT_EQ ("/m/b1.wav", slotPath (m.other.configuration, 0, 1));
    EXPECT_EQ ("/m/b1.wav", slotPath (m.current.configuration, 0, 0)) << "kept as a copy";
    EXPECT_EQ ("/m/c1.wav", slotPath (m.current.configuration, 1, 0)) << "no slot of another page is emptied";
}

// Cut slots that find no place in the target stay at their source: each entry leaves its source
// only when it was pasted, so nothing ends up in neither pane.
TEST (ExchangeTransfer, ACutPastedWhereOnlySomeFitEmptiesOnlyThePastedSources)
{
    auto m = makeModel();
    m.mode = Kind::slots;
    m.current.selectedSlots = { { 0, 0 }, { 0, 1 }, { 1, 0 } };   // a1, a2, b1
    m.cutSelection();
    m.current.selectedSlots.clear();

    // X holds x1 in slot 0: a1 goes to the selected slot 3, a2 to slot 7 (beyond the grid: not
    // pasted), b1 to the first empty slot, 1.
    m.other.selectedSlots = { { 0, 3 }, { 0, 7 } };
    m.other.shownPage = 0;
    auto pasted = m.paste();
    EXPECT_EQ ("Pasted 2 of 3 slots", pasted.message);
    EXPECT_EQ ("/m/a1.wav", slotPath (m.other.configuration, 0, 3));
    EXPECT_EQ ("/m/b1.wav", slotPath (m.other.configuration, 0, 1));
    EXPECT_EQ ("", slotPath (m.other.configuration, 0, 2));

    EXPECT_EQ ("", slotPath (m.current.configuration, 0, 0)) << "moved";
    EXPECT_EQ ("/m/a2.wav", slotPath (m.current.configuration, 0, 1)) << "found no place: stays where it was";
    EXPECT_EQ ("", slotPath (m.current.configuration, 1, 0)) << "moved";
    EXPECT_TRUE (m.current.staged && m.other.staged);
    EXPECT_TRUE (m.movedOutOfCurrent);
    EXPECT_EQ ("Nothing to paste", m.paste().message);
}

// A page's rows and cols, as written in a file, are read as the show is built from that file:
// below 1 is 1, above 8 is 8, and huge or broken values neither overflow nor make a grid larger
// than a show has. Only a missing key has a size of the dialog's own: 6.
TEST (ExchangeTransfer, GridSizesReadAsTheShowReadsThem)
{
    struct Case { const char* rows; int expected; };
    const Case cases[] = {
        { nullptr, 1 },
        { "0", 1 },
        { "-3", 1 },
        { "1", 1 },
        { "8", 8 },
        { "9", 8 },
        { "2147483647", 8 },
        { "1e300", 8 },
        { "-1e300", 1 },
        { "-4294967296", 1 },
        { "2.9", 2 },
        { "\"4\"", 4 },
        { "\"abc\"", 1 },
        { "true", 1 },
        { "[3]", 1 },
    };
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("show.json");
    for (const auto& c : cases)
    {
        const juce::String rows = c.rows != nullptr ? juce::String ("\"rows\": ") + c.rows + ", " : juce::String();
        ASSERT_TRUE (file.replaceWithText ("{\"pages\": [{" + rows + "\"cols\": 3, \"slots\": []}]}"));
        const auto page = readConfigurationFile (file).configuration["pages"][0];
        const auto what = c.rows != nullptr ? juce::String (c.rows) : juce::String ("missing");
        EXPECT_EQ (c.expected, gridDimension (page, "rows")) << what;
        EXPECT_EQ (c.expected * 3, gridCapacity (page)) << what;

        // The show built from the same file has that grid.
        const auto built = ConfigurationReader::readFile (file);
        ASSERT_EQ (1u, built.show.pages.size()) << what;
        EXPECT_EQ (c.expected, built.show.pages[0].rows) << what;
    }

    // A paste into a page without "rows" and "cols" takes the one place the loaded page has.
    {
        auto m = makeModel();
        m.mode = Kind::slots;
        auto bare = page ("Bare", 1, 4);
        bare.getDynamicObject()->removeProperty ("rows");
        bare.getDynamicObject()->removeProperty ("cols");
        m.other.configuration = show ({ bare });
        m.current.selectedSlots = { { 0, 0 }, { 0, 1 } };
        m.copySelection();
        m.current.selectedSlots.clear();
        m.other.selectedSlots = { { 0, 0 }, { 0, 1 } };
        EXPECT_EQ ("Pasted 1 of 2 slots", m.paste().message);
        EXPECT_EQ ("/m/a1.wav", slotPath (m.other.configuration, 0, 0));
        EXPECT_EQ ("", slotPath (m.other.configuration, 0, 1));
    }

    // A paste into such a page takes the places of an 8 x 8 grid and no more.
    auto m = makeModel();
    m.mode = Kind::slots;
    auto huge = page ("Huge", 9, 9);
    huge.getDynamicObject()->setProperty ("rows", 2147483647);
    huge.getDynamicObject()->setProperty ("cols", 1e300);
    m.other.configuration = show ({ huge });
    m.current.selectedSlots = { { 0, 0 }, { 0, 1 } };
    m.copySelection();
    m.current.selectedSlots.clear();
    m.other.selectedSlots = { { 0, 63 }, { 0, 64 } };
    EXPECT_EQ ("Pasted 1 of 2 slots", m.paste().message);
    EXPECT_EQ ("/m/a1.wav", slotPath (m.other.configuration, 0, 63));
    EXPECT_EQ ("", slotPath (m.other.configuration, 0, 64));
}
