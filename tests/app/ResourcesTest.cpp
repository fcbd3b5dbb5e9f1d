/*
 * Tests the data the program carries inside itself (icons, product images and the HTML manual) and
 * the writing of that manual to disk. The resource tests start from getNamedResource, which yields
 * a pointer and a byte count; resourceText turns that pair into a string where text is easier to
 * search. Pictures and SVGs are decoded with JUCE rather than just looked up, so a damaged
 * resource fails as well as a missing one. The manual is then compared with the texts of the
 * English and Swedish interface, and HelpViewer's written copy is read back byte by byte. The
 * tests share only constant data and can run in any order.
 */
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "PrivateMounts.h"
#include "app/EmbeddedResources.h"
#include "app/HelpViewer.h"
#include "app/Texts.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace zentrel::app;

namespace
{
    // Every resource name the program looks up.
    const char* const iconNames[] = {
        "minussolidfull_svg", "plussolidfull_svg", "eyedroppersolidfull_svg", "chevronrightsolidfull_svg",
        "chevronleftsolidfull_svg", "chevronupsolidfull_svg", "chevrondownsolidfull_svg", "microphonesolidfull_svg",
        "magnifyingglasssolidfull_svg", "maximizesolidfull_svg", "magnifyingglassminussolidfull_svg",
        "magnifyingglassplussolidfull_svg", "rotatesolidfull_svg", "volumexmarksolidfull_svg", "volumehighsolidfull_svg",
        "exclamationsolidfull_svg", "arrowsleftrightsolidfull_svg", "forwardstepsolidfull_svg", "backwardstepsolidfull_svg",
        "stopsolidfull_svg", "pausesolidfull_svg", "playsolidfull_svg", "pentosquaresolidfull_svg", "copysolidfull_svg",
        "fadeoutsolidfull_svg", "fadeinsolidfull_svg", "lockopensolidfull_svg", "locksolidfull_svg", "midi_logo_svg",
        "osc_logo_svg", "zentrel_mini_icon_svg", "folderopensolidfull_svg", "floppydisksolidfull_svg", "gearsolidfull_svg",
        "gripsolidfull_svg", "languagesolidfull_svg", "exclamationsolidfull_svg2", "questionsolidfull_svg",
        "repeatsolidfull_svg", "zentrel_partial_glow_svg", "zentrel_partial_flat_svg", "xsolidfull_svg",
        "clapperboardsolidfull_svg", "listsolidfull_svg", "cloudsolidfull_svg", "musicsolidfull_svg",
    };

    // A missing resource gives an empty string, just as an empty one would, so tests that must
    // tell the two apart call getNamedResource themselves. The byte count bounds the conversion,
    // so the data needs no terminating zero.
    juce::String resourceText (const char* name)
    {
        int size = 0;
        auto* data = getNamedResource (name, size);
        return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
    }
}

TEST (Resources, EveryIconExistsAndIsADrawableSvg)
{
    for (auto* name : iconNames)
    {
        SCOPED_TRACE (name);
        int size = 0;
        // Stops the whole test at the first missing icon, because the parsing below would have
        // nothing to work on; the trace above puts the icon's name in the failure.
        ASSERT_NE (getNamedResource (name, size), nullptr);
        EXPECT_GT (size, 0);

        auto xml = juce::XmlDocument::parse (resourceText (name));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        // An SVG can parse and still draw nothing, for example when it holds no shapes; empty
        // bounds reveal that.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        const auto viewBox = xml->getStringAttribute ("viewBox");
        // The name's ending decides which drawing area is expected. The second ending is there for
        // exclamationsolidfull_svg2; midi_logo_svg takes the next branch, while
        // zentrel_partial_glow_svg matches neither and must be 512 by 512.
        if (juce::String (name).endsWith ("solidfull_svg") || juce::String (name).endsWith ("solidfull_svg2"))
        {
            EXPECT_EQ (viewBox, "0 0 640 640");
            // Black shapes without a fill of their own, so buttons can recolour them.
            EXPECT_FALSE (resourceText (name).contains ("fill=\"#"));
        }
        else if (juce::String (name).endsWith ("_logo_svg"))
            EXPECT_EQ (viewBox, "0 0 1000 455");
        else
            EXPECT_EQ (viewBox, "0 0 512 512");
    }

    // Two missing resources would also compare equal as empty strings, but the loop above has
    // already stopped the test in that case.
    EXPECT_EQ (resourceText ("exclamationsolidfull_svg"), resourceText ("exclamationsolidfull_svg2"));
    EXPECT_TRUE (resourceText ("zentrel_mini_icon_svg").containsIgnoreCase ("#2ed1c3"));
}

TEST (Resources, ProductImagesDecode)
{
    struct Case { const char* name; int width, height; };
    for (auto c : { Case { "zentrel_icon_mini_png", 87, 95 }, Case { "zentrel_icon_flat_png", 510, 511 } })
    {
        SCOPED_TRACE (c.name);
        int size = 0;
        auto* data = getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr);
        // The decoder is chosen from the data's own content, so the resource name plays no part
        // here.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (Resources, UnknownNamesYieldNothing)
{
    // An empty name, a name without its ending, an unknown name and one in the wrong case: the
    // lookup has to match exactly.
    for (auto* name : { "", "playsolidfull", "no_such_resource_svg", "PLAYSOLIDFULL_SVG" })
    {
        // Starts at a value that is not zero, so the check below proves that the lookup itself
        // resets the size on failure.
        int size = 99;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0);
    }
    int size = 99;
    EXPECT_EQ (getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Resources, ManualIsBilingual)
{
    const auto manual = resourceText ("zentrel_help_html");
    ASSERT_TRUE (manual.isNotEmpty());
    EXPECT_TRUE (manual.contains ("lang=\"en\""));
    EXPECT_TRUE (manual.contains ("lang=\"sv\""));
    // Both halves cover the remote control and the settings.
    for (auto* word : { "/zentrel/play", "/zentrel/stop", "MQTT", "MIDI", "Lumbrex", "PIN" })
        EXPECT_GE (manual.indexOf (word), 0) << word;
    EXPECT_TRUE (manual.contains (juce::String::fromUTF8 (u8"Inst\u00e4llningar")));
    EXPECT_TRUE (manual.contains ("Settings"));
}

// The manual as it is embedded: UTF-8 with a byte-order mark, every line ended by CR LF, and
// every picture inside it as a data URL, so the page opens whole wherever it is written.
TEST (Resources, ManualIsUtf8WithCrLfLinesAndItsPicturesInline)
{
    int size = 0;
    const auto* data = getNamedResource ("zentrel_help_html", size);
    ASSERT_NE (data, nullptr);
    // Guards the three reads of the mark below and leaves at least one byte of text after it.
    ASSERT_GT (size, 3);
    // Plain char may be signed, and 0xef would then read as a negative number and never equal the
    // constant.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    EXPECT_TRUE (bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) << "no byte-order mark";
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (data + 3, size - 3)) << "not UTF-8";

    int lineEnds = 0;
    // Line ends are checked from both sides, so neither character may stand alone. The index tests
    // come first in each condition and keep the look at the neighbouring byte inside the data.
    for (int i = 0; i < size; ++i)
    {
        if (bytes[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "a line feed without a carriage return at byte " << i;
            ++lineEnds;
        }
        else if (bytes[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < size && bytes[i + 1] == '\n') << "a carriage return without a line feed at byte " << i;
        }
    }
    // A page without a single line end would pass the loop above, so a minimum count is needed
    // too.
    EXPECT_GT (lineEnds, 100);

    // Nothing is fetched from outside the page: no linked style sheet or script, no picture or
    // background by address.
    const auto manual = resourceText ("zentrel_help_html");
    for (auto* outside : { "<link", "<script src", "<iframe", "<object", "<embed", "srcset=" })
        EXPECT_FALSE (manual.containsIgnoreCase (outside)) << outside;
    // Skips the four characters of "url(", then blanks and quotes, so that url( 'data:image/png is
    // accepted as starting with "data:".
    for (int at = manual.indexOfIgnoreCase ("url("); at >= 0; at = manual.indexOfIgnoreCase (at + 1, "url("))
        EXPECT_TRUE (manual.substring (at + 4).trimStart().trimCharactersAtStart ("'\"").startsWith ("data:")) << manual.substring (at, at + 40);

    // Every picture decodes; each half of the manual shows the main window, the slot editor and
    // the settings where it describes them, each with its caption.
    for (auto* section : { "manual-en", "manual-sv" })
    {
        SCOPED_TRACE (section);
        const auto start = manual.indexOf ("<section id=\"" + juce::String (section) + "\"");
        ASSERT_GE (start, 0);
        // Ends at the first closing tag, so a half must not contain nested sections. Without a
        // closing tag the part comes out empty and the comparison of headings at the end fails.
        const auto part = manual.substring (start, manual.indexOf (start, "</section>"));
        // The last two letters of the section's name start its heading ids: "manual-en" gives
        // "en-".
        const auto prefix = juce::String (section).getLastCharacters (2) + "-";

        juce::StringArray placedIn;
        int pictures = 0;
        for (int at = part.indexOf ("<img"); at >= 0; at = part.indexOf (at + 1, "<img"))
        {
            ++pictures;
            const auto tag = part.substring (at, part.indexOf (at, ">") + 1);
            const auto source = tag.fromFirstOccurrenceOf ("src=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            ASSERT_TRUE (source.startsWith ("data:image/png;base64,") || source.startsWith ("data:image/jpeg;base64,"))
                << tag.substring (0, 60);
            juce::MemoryOutputStream decoded;
            ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, source.fromFirstOccurrenceOf (",", false, false)));
            const auto image = juce::ImageFileFormat::loadFrom (decoded.getData(), decoded.getDataSize());
            ASSERT_TRUE (image.isValid()) << "picture " << pictures;
            EXPECT_GE (image.getWidth(), 400);
            EXPECT_TRUE (tag.contains ("alt=\"")) << "picture " << pictures;

            const auto figureEnd = part.indexOf (at, "</figure>");
            // The searched text begins at the picture and stops at the end of its figure, so a
            // caption belonging to a later picture does not count.
            EXPECT_GT (part.substring (at, figureEnd).indexOf ("<figcaption>"), 0) << "picture " << pictures << " has no caption";

            // The heading above the picture names its part of the manual.
            const auto heading = part.substring (0, at).lastIndexOf ("<h2 id=\"");
            // The last heading before the picture is the one it stands under; 8 is the length of
            // the searched text, which leaves the id up to its closing quote.
            placedIn.add (part.substring (heading + 8).upToFirstOccurrenceOf ("\"", false, false));
        }
        // Compares number, place and order at once: the English half must give "en-window en-slots
        // en-settings", and an extra, missing or moved picture changes the string.
        EXPECT_EQ (placedIn.joinIntoString (" "), prefix + "window " + prefix + "slots " + prefix + "settings");
    }
}

// Each half of the manual calls the controls by the names the program shows in that language,
// and puts the slot options on the slot editor's tab that holds them.
TEST (Resources, ManualNamesTheControlsAsTheProgramShowsThem)
{
    const auto manual = resourceText ("zentrel_help_html");
    const struct
    {
        const char* section;
        juce::String (*text) (const juce::String&);
    } halves[] = { { "manual-en", &getEnglishText }, { "manual-sv", &getSwedishText } };

    for (auto& half : halves)
    {
        SCOPED_TRACE (half.section);
        const auto start = manual.indexOf ("<section id=\"" + juce::String (half.section) + "\"");
        ASSERT_GE (start, 0);
        const auto part = manual.substring (start, manual.indexOf (start, "</section>"));

        for (auto* key : { "button_talk", "button_play", "button_pause", "button_fade_out", "button_stop",
                           "slot_mode_single", "slot_mode_playlist", "slot_mode_scene",
                           "menu_import_export", "menu_config", "context_edit", "context_clear", "context_play_next" })
            EXPECT_TRUE (part.contains (half.text (key))) << key << ": " << half.text (key);

        // The list item of the slot editor's Playback tab names the four options it holds; the
        // General tab's item names none of them.
        const auto item = [&part] (const juce::String& tab)
        {
            // A tab without a list item gives an empty string, which the assertions below catch;
            // otherwise the option would seem rightly absent from the General tab.
            const auto at = part.indexOf ("<li><b>" + tab + "</b>");
            return at < 0 ? juce::String() : part.substring (at, part.indexOf (at, "</li>"));
        };
        const auto playbackItem = item (half.text ("slot_tab_playback"));
        const auto generalItem = item (half.text ("slot_tab_general"));
        ASSERT_TRUE (playbackItem.isNotEmpty());
        ASSERT_TRUE (generalItem.isNotEmpty());
        for (auto* key : { "slot_single_playback", "slot_loop", "slot_use_fade_in", "slot_use_fade_out" })
        {
            EXPECT_TRUE (playbackItem.contains (half.text (key))) << key;
            // Case is ignored here, so a mention in the middle of a sentence counts as well.
            EXPECT_FALSE (generalItem.containsIgnoreCase (half.text (key))) << key;
        }
    }
}

TEST (Resources, ManualIsWrittenAsUtf16WithWindowsLineEndsOverAnOldCopy)
{
    zentrel::test::TempFolder temp;
    const auto target = temp.file ("zentrel_help.html");
    // Older content shows that writing replaces the file instead of adding to it.
    target.replaceWithText ("an older copy");

    ASSERT_TRUE (HelpViewer::writeManual (target));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 4u);
    // 0xff 0xfe is the byte-order mark of little-endian UTF-16.
    EXPECT_EQ ((juce::uint8) bytes[0], 0xff);
    EXPECT_EQ ((juce::uint8) bytes[1], 0xfe);

    // The loaded block has no terminating zero, so the text is bounded by an end pointer, counted
    // in bytes before the cast to 16-bit units.
    const auto text = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) bytes.getData()),
                                    juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) ((const char*) bytes.getData() + bytes.getSize())));
    EXPECT_FALSE (text.contains ("an older copy"));
    EXPECT_TRUE (text.contains ("lang=\"sv\""));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the pairs taken out, a line feed that remains had no carriage return before it.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // No temporary file is left beside it.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A target in a folder that cannot be made is reported.
    const auto blocker = temp.file ("blocker");
    // A plain file stands where the parent folder would have to be, so the folder cannot be
    // created.
    blocker.replaceWithText ("a file, not a folder");
    EXPECT_FALSE (HelpViewer::writeManual (blocker.getChildFile ("zentrel_help.html")));

    // So is a manual that does not fit on the disk: no half-written page is opened.
    const auto small = temp.file ("small");
    ASSERT_TRUE (small.createDirectory().wasOk());
    bool reported = false;
    // The callback runs only where a private 64 KB file system can be mounted. The flag starts as
    // false and is judged only if it ran, so other machines pass without this check.
    const bool ran = zentrel::test::runWithPrivateFolder (small, "size=64k", false, [] { return true; }, [&]
    {
        reported = ! HelpViewer::writeManual (small.getChildFile ("zentrel_help.html"));
    });
    if (ran)
    {
        EXPECT_TRUE (reported);
    }
}

TEST (Resources, ManualGoesToThePrivateTemporaryFolder)
{
    const auto file = HelpViewer::helpFile();
    EXPECT_EQ (file.getFileName(), "zentrel_help.html");
    // The folder has to exist as soon as helpFile returns, before anything is written to it.
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    // Rules out the shared folder itself; a folder of its own below it would pass.
    EXPECT_NE (file.getParentDirectory(), juce::File ("/tmp"));
}
