/*
 * Builds four pages of settings controls and lays them out in rows of a label and a value, with
 * the style helpers and Columns shared between them. Starting values are set without notification,
 * so filling a page does not count as a choice by the user. The audio page does more:
 * refreshDevices() rebuilds both output lists, keeps a pick whose device is still listed, and
 * keeps track in mainChosen and monitorChosen of whether a list shows a choice or merely the
 * device that is open. No device is opened or switched here.
 */
#include "ui/settings/BasicSettingsTabs.h"

#include "app/DialogForm.h"
#include "app/EmbeddedResources.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;

    namespace
    {
        // Shared by the four layouts, so that rows line up from page to page: a 40 high row and a
        // 10 gap put the second row 50 below the first.
        constexpr int margin = 20, rowHeight = 40, rowGap = 10;

        juce::Colour tickColour() { return Theme::pick (0xff0066cc, 0xff4a90e2); }

        // Takes the key of a text and looks it up itself, so callers pass no finished words. The
        // defaults suit an ordinary row; the section headings ask for 16 and bold.
        void styleLabel (juce::Component& owner, juce::Label& label, const juce::String& key, float height = 14.0f, bool bold = false)
        {
            label.setText (getText (key), juce::dontSendNotification);
            label.setFont (bold ? juce::Font (height, juce::Font::bold) : juce::Font (height));
            label.setColour (juce::Label::textColourId, Theme::text());
            owner.addAndMakeVisible (label);
        }

        void styleList (juce::Component& owner, juce::ComboBox& list)
        {
            list.setColour (juce::ComboBox::backgroundColourId, Theme::secondaryBackground());
            list.setColour (juce::ComboBox::textColourId, Theme::text());
            list.setColour (juce::ComboBox::outlineColourId, Theme::border());
            list.setColour (juce::ComboBox::arrowColourId, Theme::text());
            owner.addAndMakeVisible (list);
        }

        // The state is set silently, so a handler on the toggle does not run for its starting
        // value.
        void styleToggle (juce::Component& owner, juce::ToggleButton& toggle, bool initial)
        {
            toggle.setColour (juce::ToggleButton::textColourId, Theme::text());
            toggle.setColour (juce::ToggleButton::tickColourId, tickColour());
            toggle.setColour (juce::ToggleButton::tickDisabledColourId, Theme::pick (0xffaaaaaa, 0xff666666));
            toggle.setToggleState (initial, juce::dontSendNotification);
            owner.addAndMakeVisible (toggle);
        }

        void styleSlider (juce::Component& owner, juce::Slider& slider, double min, double max, double step, double initial,
                          const juce::String& suffix, juce::Colour background, juce::Colour textBoxBackground)
        {
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 25);
            // The range has to come before the value: a new JUCE slider runs from 0 to 10 and
            // limits what it is given, so a starting value of 20 set first would end up as 10.
            slider.setRange (min, max, step);
            slider.setTextValueSuffix (suffix);
            slider.setValue (initial, juce::dontSendNotification);
            slider.setColour (juce::Slider::trackColourId, tickColour());
            slider.setColour (juce::Slider::thumbColourId, tickColour().brighter (0.3f));
            slider.setColour (juce::Slider::backgroundColourId, background);
            slider.setColour (juce::Slider::textBoxTextColourId, Theme::text());
            slider.setColour (juce::Slider::textBoxOutlineColourId, Theme::border());
            slider.setColour (juce::Slider::textBoxBackgroundColourId, textBoxBackground);
            owner.addAndMakeVisible (slider);
        }

        // The two columns of a row: the label and the value, the value centred on its row.
        struct Columns
        {
            // In a row narrower than the label column the label takes the whole row and none is
            // left for the value.
            juce::Rectangle<int> labelOf (juce::Rectangle<int> row) const { return row.withWidth (juce::jmin (labelW, row.getWidth())); }

            // Gives the control the size asked for, cut to what the row has left. With labelW 250,
            // a row at (20, 20) that is 400 wide and 40 high, and a wish of 200 by 30, the value
            // starts at x 270, gets only the 150 that remain, and sits at y 25, which centres it.
            juce::Rectangle<int> valueOf (juce::Rectangle<int> row, int width, int height = rowHeight) const
            {
                auto value = row.withTrimmedLeft (juce::jmin (labelW, row.getWidth()));
                const int h = juce::jmin (height, row.getHeight());
                return { value.getX(), row.getCentreY() - h / 2, juce::jmin (width, value.getWidth()), h };
            }

            // The width of the label column; Columns { 250 } sets it directly. Each page picks its
            // own, by the length of its labels.
            int labelW;
        };
    }

    //==============================================================================
    GeneralSettingsTab::GeneralSettingsTab()
    {
        styleLabel (*this, languageLabel, "settings_language");
        styleList (*this, languageList);
        // The ids 1 and 2 are what the selection is set and read by; JUCE keeps 0 for "nothing
        // selected". The language names are not looked up, so they read the same in either
        // language.
        languageList.addItem ("English", 1);
        languageList.addItem (juce::String::fromUTF8 ("Svenska"), 2);
        languageList.setSelectedId (1, juce::dontSendNotification);

        styleLabel (*this, themeLabel, "settings_theme");
        styleList (*this, themeList);
        themeList.addItem (getText ("theme_dark"), 1);
        themeList.addItem (getText ("theme_light"), 2);
        themeList.setSelectedId (1, juce::dontSendNotification);

        styleLabel (*this, adminLockLabel, "settings_show_admin_lock");
        styleToggle (*this, adminLockToggle, false);
        styleLabel (*this, preCacheLabel, "settings_precache_cloud_files");
        styleToggle (*this, preCacheToggle, true);

        styleLabel (*this, clearLabel, "settings_clear_recent_configs");
        clearButton.setButtonText (getText ("settings_clear_button"));
        clearButton.setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
        clearButton.setColour (juce::TextButton::buttonOnColourId, Theme::secondaryBackground().brighter (0.1f));
        clearButton.setColour (juce::TextButton::textColourOffId, Theme::text());
        clearButton.setColour (juce::TextButton::textColourOnId, Theme::text());
        // Clearing is left to whoever set the callback; without one a click does nothing.
        clearButton.onClick = [this] { if (onClearRecentConfigs) onClearRecentConfigs(); };
        addAndMakeVisible (clearButton);

        styleLabel (*this, mediaControlsLabel, "settings_enable_media_controls");
        styleToggle (*this, mediaControlsToggle, false);
    }

    GeneralSettingsTab::~GeneralSettingsTab() = default;

    void GeneralSettingsTab::resized()
    {
        auto area = getLocalBounds().reduced (margin);
        DialogForm::Rows rows (area, rowHeight, rowGap);
        const Columns columns { 250 };
        // Each call uses up the next row, so the order of the calls below is the order on screen.
        // A list 30 high in a row of 40 leaves 5 above and below.
        auto place = [&rows, &columns] (juce::Label& label, juce::Component& control, int width, int height)
        {
            auto row = rows.next();
            label.setBounds (columns.labelOf (row));
            control.setBounds (columns.valueOf (row, width, height));
        };
        place (languageLabel, languageList, 200, 30);
        place (themeLabel, themeList, 200, 30);
        place (adminLockLabel, adminLockToggle, 30, 25);
        place (preCacheLabel, preCacheToggle, 30, 25);
        place (clearLabel, clearButton, 120, 40);
        place (mediaControlsLabel, mediaControlsToggle, 30, 25);
    }

    //==============================================================================
    VolumeSettingsTab::VolumeSettingsTab()
    {
        styleLabel (*this, showVolumeLabel, "settings_show_volume_control");
        styleToggle (*this, showVolumeToggle, true);
        styleLabel (*this, levelMeterLabel, "settings_show_level_meter");
        styleToggle (*this, levelMeterToggle, true);
        styleLabel (*this, rememberLabel, "settings_remember_volume");
        styleToggle (*this, rememberToggle, true);
        styleLabel (*this, linkLabel, "settings_link_to_master_volume");
        styleToggle (*this, linkToggle, false);
        // Set here and taken back in the destructor: the toggle must not hold the look when the
        // look is destroyed.
        linkToggle.setLookAndFeel (&checkboxLook);
        styleLabel (*this, talkLabel, "settings_talk_mode_reduction");
        styleSlider (*this, talkSlider, 0.0, 100.0, 1.0, 20.0, "%", Theme::secondaryBackground(), Theme::secondaryBackground());
    }

    VolumeSettingsTab::~VolumeSettingsTab()
    {
        linkToggle.setLookAndFeel (nullptr);
    }

    void VolumeSettingsTab::resized()
    {
        auto area = getLocalBounds().reduced (margin);
        DialogForm::Rows rows (area, rowHeight, rowGap);
        // A wider label column than on the other pages; the values start 300 into the row.
        const Columns columns { 300 };
        // Passes no height, so the controls get the full row height of 40.
        auto place = [&rows, &columns] (juce::Label& label, juce::Component& control, int width)
        {
            auto row = rows.next();
            label.setBounds (columns.labelOf (row));
            control.setBounds (columns.valueOf (row, width));
        };
        place (showVolumeLabel, showVolumeToggle, 100);
        place (levelMeterLabel, levelMeterToggle, 100);
        place (rememberLabel, rememberToggle, 100);
        place (linkLabel, linkToggle, 100);
        place (talkLabel, talkSlider, 250);
    }

    //==============================================================================
    AudioSettingsTab::AudioSettingsTab (juce::AudioDeviceManager& mainManager, juce::AudioDeviceManager& monitorManager)
        : mainDevices (mainManager), monitorDevices (monitorManager)
    {
        // Both managers are held by reference and asked again at every refresh, so they have to
        // outlive the tab.
        styleLabel (*this, mainLabel, "settings_main_output");
        styleList (*this, mainList);
        styleLabel (*this, monitorLabel, "settings_monitor_output");
        styleList (*this, monitorList);
        // A change by the keyboard (or any other road that announces it) is a choice too; a pick
        // from the open list is marked by its item (see refreshDevices).
        mainList.onChange = [this] { mainChosen = true; };
        monitorList.onChange = [this] { monitorChosen = true; };

        // The refresh icon in the text colour, black and white replaced.
        int size = 0;
        // Without the resource, or with one that cannot be read as an image, the button has no
        // icon but still refreshes.
        if (auto* data = getNamedResource ("rotatesolidfull_svg", size))
        {
            if (auto icon = juce::Drawable::createFromImageData (data, (size_t) size))
            {
                const auto colour = Theme::pick (0xff2a2a2a, 0xffffffff);
                icon->replaceColour (juce::Colours::black, colour);
                icon->replaceColour (juce::Colours::white, colour);
                // The button makes its own copy of the drawable, so the icon may go at the end of
                // this block.
                refreshButton.setImages (icon.get());
            }
        }
        refreshButton.setLookAndFeel (&refreshLook);
        refreshButton.setColour (juce::DrawableButton::backgroundColourId, Theme::secondaryBackground());
        refreshButton.setColour (juce::DrawableButton::backgroundOnColourId, tickColour().withAlpha ((juce::uint8) 0x1a));
        refreshButton.onClick = [this] { refreshDevices(); };
        addAndMakeVisible (refreshButton);

        styleLabel (*this, bufferLabel, "settings_buffer_size");
        styleList (*this, bufferList);
        // The number of samples serves as the id too, so the selected id is the buffer size itself
        // and needs no table.
        for (int samples : { 64, 128, 256, 512, 1024, 2048 })
            bufferList.addItem (juce::String (samples), samples);
        bufferList.setSelectedId (2048, juce::dontSendNotification);

        styleLabel (*this, reconnectLabel, "settings_auto_reconnect");
        styleToggle (*this, reconnectToggle, true);
        reconnectToggle.setLookAndFeel (&checkboxLook);

        // The lists are still empty here, so no pick can be kept: each list shows its open device,
        // if that is listed, and both flags end up false.
        refreshDevices();
    }

    AudioSettingsTab::~AudioSettingsTab()
    {
        refreshButton.setLookAndFeel (nullptr);
        reconnectToggle.setLookAndFeel (nullptr);
    }

    // Reads the picks, empties the lists, scans, fills the lists and selects again, in that order.
    // A flag stays true only if it was true before and the pick is still listed.
    void AudioSettingsTab::refreshDevices()
    {
        // What the lists show now may be a pick not yet applied: it stays while its device is
        // still listed. Only a list without one (or whose device went) shows the device open.
        const auto mainPick = mainList.getText();
        // Both texts have to be read before the lists are cleared, or there would be nothing left
        // to look for.
        const auto monitorPick = monitorList.getText();

        // Cleared silently: a notification would run onChange and mark the list as chosen though
        // nobody picked anything.
        mainList.clear (juce::dontSendNotification);
        monitorList.clear (juce::dontSendNotification);

        auto* type = mainDevices.getCurrentDeviceTypeObject();
        if (type == nullptr)
        {
            // With no device type both lists stay empty, so an earlier choice has nothing left to
            // refer to.
            mainChosen = monitorChosen = false;
            return;
        }

        // Looked for afresh: devices come and go while the program runs. A device type that asks a
        // server waits for it at most a moment (the program's JACK outputs do).
        type->scanForDevices();
        // False asks for the outputs, not the inputs. The names are valid only after a scan, and
        // the one list from the main manager's type fills both boxes.
        const auto names = type->getDeviceNames (false);
        // Each item marks its list as chosen when it is picked from the open list: a pick of the
        // item already selected changes nothing the list would announce.
        auto addItem = [this] (juce::ComboBox& list, bool monitor, const juce::String& name, int id)
        {
            // The action stays in the list's menu and may run when the tab is already gone; the
            // pointer is null by then, where a plain `this` would dangle.
            juce::Component::SafePointer<AudioSettingsTab> self (this);
            list.getRootMenu()->addItem (juce::PopupMenu::Item (name).setID (id).setAction ([self, monitor]
            {
                // The conditional yields the member itself, not a copy, so the assignment sets the
                // flag of the right list.
                if (self != nullptr)
                    (monitor ? self->monitorChosen : self->mainChosen) = true;
            }));
        };
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].isEmpty())
                continue;
            // The id follows the place in `names`, plus one since 0 means no selection. Skipped
            // empty names leave gaps: "A", "", "B" give the ids 1 and 3 at the item positions 0
            // and 1.
            addItem (mainList, false, names[i], i + 1);
            addItem (monitorList, true, names[i], i + 1);
        }

        // Returns true only when the pick itself was found. Falling back to the open device
        // returns false even though the list then shows a name, for that name is nobody's choice.
        // If neither is listed, nothing is selected.
        auto select = [] (juce::ComboBox& list, const juce::String& pick, juce::AudioDeviceManager& manager)
        {
            auto selectNamed = [&list] (const juce::String& name)
            {
                // An empty name ends the search before it starts. Of two devices with the same
                // name the first is selected.
                for (int i = 0; name.isNotEmpty() && i < list.getNumItems(); ++i)
                    if (list.getItemText (i) == name)
                    {
                        list.setSelectedItemIndex (i, juce::dontSendNotification);
                        return true;
                    }
                return false;
            };
            if (selectNamed (pick))
                return true;
            if (auto* device = manager.getCurrentAudioDevice())
                selectNamed (device->getName());
            return false;
        };
        // select() has to stand to the left of &&: the other way round, a false flag would skip
        // the call and the refilled list would show nothing.
        mainChosen = select (mainList, mainPick, mainDevices) && mainChosen;
        monitorChosen = select (monitorList, monitorPick, monitorDevices) && monitorChosen;
    }

    void AudioSettingsTab::resized()
    {
        auto area = getLocalBounds().reduced (margin);
        DialogForm::Rows rows (area, rowHeight, rowGap);
        const Columns columns { 200 };
        auto row = rows.next();
        mainLabel.setBounds (columns.labelOf (row));
        mainList.setBounds (columns.valueOf (row, 300, 30));
        // Placed from the list's right edge, so the list needs its bounds first. In a row from 20
        // to 580 the list ends at 520 and the button fits at 530 to 570. A row that ends at 555
        // cuts it to 25 wide, and one that ends at 520 leaves it empty.
        refreshButton.setBounds (juce::Rectangle<int> (mainList.getRight() + 10, row.getY(), 40, 40)
                                     .getIntersection (row));

        row = rows.next();
        monitorLabel.setBounds (columns.labelOf (row));
        monitorList.setBounds (columns.valueOf (row, 300, 30));

        row = rows.next();
        bufferLabel.setBounds (columns.labelOf (row));
        bufferList.setBounds (columns.valueOf (row, 150, 30));

        row = rows.next();
        reconnectLabel.setBounds (columns.labelOf (row));
        // Only the width is given, so the box has the full height of the row.
        reconnectToggle.setBounds (columns.valueOf (row, 30));
    }

    //==============================================================================
    PlaybackSettingsTab::PlaybackSettingsTab()
    {
        styleLabel (*this, fadeHeading, "settings_fade_section", 16.0f, true);
        styleLabel (*this, fadeInLabel, "settings_fade_in");
        // Zero to ten seconds in steps of a tenth. The bar's background has the same colour as its
        // track, unlike the talk slider's.
        styleSlider (*this, fadeInSlider, 0.0, 10.0, 0.1, 1.0, " s", tickColour(), Theme::border());
        styleLabel (*this, fadeOutLabel, "settings_fade_out");
        styleSlider (*this, fadeOutSlider, 0.0, 10.0, 0.1, 2.0, " s", tickColour(), Theme::border());
        styleLabel (*this, timelineHeading, "settings_timeline_section", 16.0f, true);
        styleLabel (*this, scaleLabel, "settings_timeline_scale");
        // Whole pixels per second: at the starting value of 10, ten seconds come to 100 pixels.
        styleSlider (*this, scaleSlider, 1.0, 50.0, 1.0, 10.0, " px/s", tickColour(), Theme::border());
    }

    PlaybackSettingsTab::~PlaybackSettingsTab() = default;

    void PlaybackSettingsTab::resized()
    {
        auto area = getLocalBounds().reduced (margin);
        DialogForm::Rows rows (area, rowHeight, rowGap);
        const Columns columns { 200 };
        // Takes the row from the caller instead of fetching it, because the rows here differ in
        // height and in the gap after them.
        auto place = [&columns] (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider)
        {
            label.setBounds (columns.labelOf (row));
            slider.setBounds (columns.valueOf (row, 250));
        };
        fadeHeading.setBounds (rows.next (30, 10));
        place (rows.next(), fadeInLabel, fadeInSlider);
        // The gap of 20 instead of 10 sets the timeline section apart from the fades. From the top
        // margin of 20 the rows start at 20, 60, 110, 170 and 210.
        place (rows.next (rowHeight, 20), fadeOutLabel, fadeOutSlider);
        timelineHeading.setBounds (rows.next (30, 10));
        place (rows.next(), scaleLabel, scaleSlider);
    }
}
