/*
 * Lays out and drives one tab of the slot editor: on the left a volume slider that catches on
 * round marks and the buttons for adding and removing a song, on the right the details of the
 * slot's audio file. A file given to updateAudioInfo is read in the background, and its result
 * fills nine numbered rows on the message thread. A generation counter ties each result to the
 * call that asked for it, so late answers are dropped. Whether the right side shows at all is
 * decided in resized() from the owner's state, so a layout has to follow when that state changes.
 */
#include "ui/slot_editor/GeneralTab.h"

#include "app/DesktopLauncher.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "ui/slot_editor/FileInfoJob.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;

    namespace
    {
        // Lays 15 percent of black over a bright colour or of white over a dark one, so the result
        // stands out slightly in light and dark themes alike.
        juce::Colour contrasting (juce::Colour c)
        {
            return c.overlaidWith ((c.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (0.15f));
        }

        // The position of a key is its row number: updateAudioInfo, showDetailsUnknown and
        // showPlaylistTotal write to rows by index (4 is the duration, 8 the path), so a new order
        // here must be carried through to them.
        const char* const captionKeys[] = { "audio_title", "audio_artist", "audio_album", "audio_genre", "audio_duration",
                                            "audio_channels", "audio_sample_rate", "audio_bit_depth", "audio_file_path" };
    }

    SlotEditDialog::GeneralTab::GeneralTab (SlotEditDialog& o) : owner (o)
    {
        // The heading names the slot type in the program's own word for it.
        heading.setText (juce::String::fromUTF8 ("Ljudklipp"), juce::dontSendNotification);
        heading.setFont (juce::Font (14.0f));
        heading.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (heading);

        volumeLabel.setText (getText ("slot_volume_label"), juce::dontSendNotification);
        volumeLabel.setFont (juce::Font (14.0f));
        volumeLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (volumeLabel);

        volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        volumeSlider.setRange (0.0, 200.0, 1.0);
        volumeSlider.setValue (100.0, juce::dontSendNotification);
        volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
        volumeSlider.setTextValueSuffix ("%");
        volumeSlider.setColour (juce::Slider::backgroundColourId, Theme::secondaryBackground());
        volumeSlider.setColour (juce::Slider::textBoxTextColourId, Theme::text());
        volumeSlider.setColour (juce::Slider::textBoxBackgroundColourId, Theme::secondaryBackground());
        volumeSlider.setColour (juce::Slider::textBoxOutlineColourId, Theme::border());
        volumeSlider.setLookAndFeel (&sliderLook);
        // Set after the initial value, and that value is sent without notification, so the handler
        // has not run yet; the direct call below gives the slider its first colours.
        volumeSlider.onValueChange = [this] { snapVolumeToMarks(); };
        addAndMakeVisible (volumeSlider);
        addAndMakeVisible (markings);
        snapVolumeToMarks();

        const auto on = Theme::accent().withAlpha (0.3f);
        for (auto* b : { &addSongButton, &removeSongButton, &copyPathButton, &openFolderButton })
        {
            b->setLookAndFeel (&buttonLook);
            addAndMakeVisible (*b);
        }
        SlotEditIcons::setUp (addSongButton, "plussolidfull_svg", on);
        SlotEditIcons::setUp (removeSongButton, "minussolidfull_svg", on);
        SlotEditIcons::setUp (copyPathButton, "copysolidfull_svg", on);
        SlotEditIcons::setUp (openFolderButton, "folderopensolidfull_svg", on);
        copyPathButton.setTooltip ("Copy file path");
        openFolderButton.setTooltip ("Open folder in explorer");
        addSongButton.onClick = [this] { if (owner.onAddSong) owner.onAddSong(); };
        removeSongButton.onClick = [this] { if (owner.onRemoveSong) owner.onRemoveSong(); };
        copyPathButton.onClick = [this]
        {
            if (currentFilePath.isNotEmpty())
                juce::SystemClipboard::copyTextToClipboard (currentFilePath);
        };
        openFolderButton.onClick = [this]
        {
            if (currentFilePath.isEmpty())
                return;
            // The file's folder is there while the file is; the launcher (a process of its own)
            // looks at the folder itself.
            if (zentrel::playback::MediaPresence::get().showsAsThere (currentFilePath))
                DesktopLauncher::open (juce::File (currentFilePath).getParentDirectory().getFullPathName());
        };

        metadataHeading.setText (getText ("audio_metadata"), juce::dontSendNotification);
        metadataHeading.setFont (juce::Font (14.0f));
        metadataHeading.setColour (juce::Label::textColourId, Theme::text());
        // Added hidden, like the captions and values below; resized() makes them visible once the
        // owner has an audio file.
        addChildComponent (metadataHeading);
        for (auto* key : captionKeys)
        {
            auto* caption = captions.add (new juce::Label());
            caption->setText (getText (key), juce::dontSendNotification);
            caption->setFont (juce::Font (14.0f));
            caption->setColour (juce::Label::textColourId, Theme::text().withAlpha (0.7f));
            addChildComponent (caption);
            auto* value = values.add (new juce::Label());
            value->setFont (juce::Font (14.0f));
            value->setColour (juce::Label::textColourId, Theme::text());
            addChildComponent (value);
        }
        values[8]->setJustificationType (juce::Justification::centredLeft);
        values[8]->setMinimumHorizontalScale (0.5f);
        // Must come after the loop above, because it writes to the value labels by index.
        updateAudioInfo (juce::File());
        updateRemoveEnabled();
    }

    // JUCE expects that no component still uses a LookAndFeel when that object is destroyed, so
    // the slider and the buttons let go of theirs first.
    SlotEditDialog::GeneralTab::~GeneralTab()
    {
        volumeSlider.setLookAndFeel (nullptr);
        for (auto* b : { &addSongButton, &removeSongButton, &copyPathButton, &openFolderButton })
            b->setLookAndFeel (nullptr);
    }

    // Runs on every change of the slider. The snapped value is written back without notification,
    // so the handler does not call itself again, and the colours are taken from the snapped value
    // so that they match what is shown.
    void SlotEditDialog::GeneralTab::snapVolumeToMarks()
    {
        const double v = volumeSlider.getValue();
        const double snapped = SlotEditDialog::snapToMarks (v, { 0, 50, 80, 100, 150, 200 });
        if (snapped != v)
            volumeSlider.setValue (snapped, juce::dontSendNotification);
        const auto track = SlotEditDialog::volumeTrackColour (snapped);
        volumeSlider.setColour (juce::Slider::trackColourId, track);
        volumeSlider.setColour (juce::Slider::thumbColourId, track.brighter (0.3f));
    }

    // Takes the owner's state at the moment of the call, so it has to be called again when a file
    // comes or goes.
    void SlotEditDialog::GeneralTab::updateRemoveEnabled()
    {
        removeSongButton.setEnabled (owner.getHasAudioFile());
    }

    void SlotEditDialog::GeneralTab::updateAudioInfo (const juce::File& file)
    {
        auto setRow = [this] (int row, const juce::String& text) { values[row]->setText (text, juce::dontSendNotification); };
        const auto path = file.getFullPathName();
        showsPlaylistTotal = false;
        if (! zentrel::playback::MediaPresence::get().showsAsThere (path))
        {
            showDetailsUnknown();
            setRow (8, {});
            values[8]->setTooltip ({});
            // Makes a read still under way for an earlier file out of date; its result would
            // otherwise fill the rows just cleared.
            ++infoGeneration;
            return;
        }

        // The rows fill in once the file has been read off the message thread; a later call wins.
        // Until then another file's rows show as unknown, not as the last file's (whose read may
        // never answer, on a share that stopped).
        if (path != currentFilePath)
            showDetailsUnknown();
        // Each request remembers its own number. If a first file gets 5 and a second 6, the first
        // one's answer finds 6 in infoGeneration and is dropped, whichever read ends first.
        const int generation = ++infoGeneration;
        const bool playlist = owner.getSlotMode() == zentrel::model::SlotMode::Playlist;
        showsPlaylistTotal = playlist;
        // The tab can be deleted while the read runs. The pointer is checked in the first callback
        // directly before the second one runs, on the same thread, which is why the second may use
        // self and the plain `this` inside setRow.
        juce::Component::SafePointer<GeneralTab> self (this);
        readFileInfoAsync (file, false, true,
                           [self, generation] { return self != nullptr && self->infoGeneration == generation; },
                           [self, setRow, playlist] (FileInfo& info)
        {
            if (info.readable)
            {
                // Fractions are cut off and minutes do not roll over into hours: 185.9 seconds
                // shows as 03:05, 3725 seconds as 62:05.
                const int seconds = (int) info.lengthInSeconds();
                setRow (4, juce::String::formatted ("%02d:%02d", seconds / 60, seconds % 60));
                setRow (5, juce::String (info.numChannels) + "ch");
                setRow (6, juce::String::formatted ("%.1f kHz", info.sampleRate / 1000.0));
                setRow (7, juce::String (info.bitsPerSample) + " bit");
                setRow (0, info.tags.title);
                setRow (1, info.tags.artist);
                setRow (2, info.tags.album);
                setRow (3, info.tags.genre);
            }
            else
            {
                // Needed even though the rows may have been cleared above: when the same path is
                // read again they still hold the earlier values.
                self->showDetailsUnknown();
            }
            // Comes last because it overwrites row 4, where the single file's duration or the
            // placeholder has just been put. It also runs when this one file was unreadable.
            if (playlist && self->showsPlaylistTotal)
                self->showPlaylistTotal();
        });

        // Set only after the comparison above, which needs the previous path.
        currentFilePath = path;
        // Keeps the end of a long path, where the file name is: with 71 characters the first 4
        // give way to three dots, which makes 70 again. The tooltip has the whole path.
        setRow (8, path.length() <= 70 ? path : "..." + path.getLastCharacters (67));
        values[8]->setTooltip (path);
    }

    // Leaves row 8 alone, so the path stays readable while the details are pending or unknown.
    void SlotEditDialog::GeneralTab::showDetailsUnknown()
    {
        for (int row : { 0, 1, 2, 3, 5, 6, 7 })
            values[row]->setText ("--", juce::dontSendNotification);
        values[4]->setText ("--:--", juce::dontSendNotification);
    }

    void SlotEditDialog::GeneralTab::showPlaylistTotal()
    {
        // A playlist's duration is that of all its files (the lengths the dialog has read).
        const auto& items = owner.playlistItems;
        if (items.empty())
            return;
        // Summed with fractions and cut once at the end: three items of 1.5 seconds give 4.5 and
        // show as 00:04, where cutting each first would give 3.
        double total = 0.0;
        for (auto& item : items)
            total += item.duration;
        const int seconds = (int) total;
        values[4]->setText (juce::String::formatted ("%02d:%02d", seconds / 60, seconds % 60), juce::dontSendNotification);
    }

    void SlotEditDialog::GeneralTab::paint (juce::Graphics& g)
    {
        g.setColour (contrasting (Theme::secondaryBackground()));
        // A line two pixels wide in the middle, 20 pixels short of the top and bottom; the lower
        // bound of 0 covers a tab less than 40 pixels high.
        g.fillRect (getWidth() / 2 - 1, 20, 2, juce::jmax (0, getHeight() - 40));
    }

    void SlotEditDialog::GeneralTab::resized()
    {
        const int half = getWidth() / 2;
        // The left column has a margin of 20 on both sides: a width of 600 gives a half of 300 and
        // a column of 260.
        const int c = juce::jmax (0, half - 40);
        heading.setBounds (20, 20, c, 25);
        if (half < 80)
            addSongButton.setBounds (20, 50, c, 40);
        else
            addSongButton.setBounds (20, 50, 40, 40);
        // Takes what the column has left after a gap of 10, at most 40: a half of 100 leaves 10
        // pixels, a half of 80 leaves none.
        removeSongButton.setBounds (addSongButton.getRight() + 10, 50, juce::jmin (40, juce::jmax (0, 20 + c - addSongButton.getRight() - 10)), 40);
        int y = 50 + 40 + 15;
        volumeLabel.setBounds (20, y, c, 25);
        volumeSlider.setBounds (20, y + 25, c, 30);
        markings.setBounds (20, y + 55, c, 15);

        const bool show = owner.getHasAudioFile();
        metadataHeading.setVisible (show);
        for (int i = 0; i < captions.size(); ++i)
        {
            captions[i]->setVisible (show);
            values[i]->setVisible (show);
        }
        copyPathButton.setVisible (show);
        openFolderButton.setVisible (show);
        if (! show)
            return;

        const int x = half + 20;
        const int a = juce::jmax (0, getWidth() - half - 40);
        metadataHeading.setBounds (x, 20, a, 25);
        // Captions get at most 130 pixels and never more than the column, so the width left for
        // the values, a - u, cannot go negative.
        const int u = juce::jmin (a, 130);
        y = 20 + 25 + 10;
        // Starts at 55 and ends with y at 295, where the path row goes; that row is laid out
        // separately because it shares its space with two buttons.
        for (int i = 0; i < 8; ++i, y += 30)
        {
            captions[i]->setBounds (x, y, u, 25);
            values[i]->setBounds (x + u, y, a - u, 25);
        }
        captions[8]->setBounds (x, y, u, 25);
        auto valueArea = juce::Rectangle<int> (x + u, y, a - u, 25);
        // Cut from the right in order: folder button, gap, copy button, gap. The path gets the
        // rest, which at a tab width of 600 is 130 - 110 = 20 pixels.
        openFolderButton.setBounds (valueArea.removeFromRight (50));
        valueArea.removeFromRight (5);
        copyPathButton.setBounds (valueArea.removeFromRight (50));
        valueArea.removeFromRight (5);
        values[8]->setBounds (valueArea);
    }
}
