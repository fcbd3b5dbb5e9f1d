#include "LumbrexTestSupport.h"

#include "model/ConfigurationFile.h"

using namespace lumbrex;
using namespace lumbrex::test;

// A show moved to another computer with Lumbrex: the export, moved again, loads in Zentrel's
// reader with every slot and playlist item finding its own copy.
class ExportedShow : public LumbrexTest {};

TEST_F (ExportedShow, LoadsInZentrelWithEveryFileFoundAfterBeingMoved)
{
    const auto songA = temp.file ("media/A/song.wav"), songB = temp.file ("media/B/song.wav");
    const auto intro = temp.file ("show/Audio/intro.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (songA, 0.2, 440.0));
    ASSERT_TRUE (zentrel::test::makeToneFile (songB, 0.3, 660.0));
    ASSERT_TRUE (zentrel::test::makeToneFile (intro, 0.2, 550.0));
    const auto config = temp.file ("show/Show.json");
    ASSERT_TRUE (writeJson (config, show ({
        page ("Main", { fileSlot (songA.getFullPathName()), fileSlot (songB.getFullPathName()),
                        fileSlot (intro.getFullPathName(), "Audio\\intro.wav") }),
        page ("Lists", { playlistSlot ({ songB.getFullPathName(), songA.getFullPathName() }) }) })));

    for (const bool zip : { false, true })
    {
        SCOPED_TRACE (zip ? "ZIP" : "folder");
        const auto destination = temp.file (zip ? "to-zip" : "to-folder");
        ASSERT_TRUE (destination.createDirectory());

        auto choosers = std::make_unique<ScriptedChoosers>();
        choosers->configAnswer = config;
        choosers->destinationAnswer = destination;
        MainComponent component (std::move (choosers));
        component.openConfigChooser();
        component.openDestinationChooser();
        component.zipToggle.setToggleState (zip, juce::sendNotificationSync);
        component.startExport();
        runToEnd (component);
        ASSERT_TRUE (component.getStatusText().startsWith ("Export complete!")) << component.getStatusText();

        auto exported = destination;
        if (zip)
        {
            exported = temp.file ("unpacked");
            juce::String output;
            ASSERT_EQ (runProgram ({ "unzip", "-q", component.getZipFilePath(), "-d", exported.getFullPathName() }, &output), 0) << output;
        }

        // The export is moved once more, as it would be to another computer.
        const auto moved = temp.file (zip ? "elsewhere-zip" : "elsewhere-folder");
        ASSERT_TRUE (exported.moveFileTo (moved));

        const auto result = zentrel::model::ConfigurationReader::readFile (moved.getChildFile ("Show.json"));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.missingFiles, 0);

        juce::Array<juce::File> found;
        const juce::File sources[] = { songA, songB, intro };
        auto expectCopyOf = [&] (const juce::String& path, const juce::File& source)
        {
            const juce::File file (path);
            EXPECT_TRUE (file.isAChildOf (moved)) << path;
            EXPECT_TRUE (file.hasIdenticalContentTo (source)) << path;
            found.addIfNotAlreadyThere (file);
        };
        ASSERT_EQ (result.show.pages.size(), 2u);
        const auto& main = result.show.pages[0].slots;
        for (size_t i = 0; i < 3; ++i)
            expectCopyOf (main[i].filePath, sources[i]);
        const auto& items = result.show.pages[1].slots[0].playlistItems;
        ASSERT_EQ (items.size(), 2u);
        expectCopyOf (items[0].filePath, songB);
        expectCopyOf (items[1].filePath, songA);
        EXPECT_EQ (found.size(), 3);   // the two song.wav files stay apart
    }
}
