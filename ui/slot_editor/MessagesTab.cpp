/*
 * Shows the dialog's marker list as rows and lets the operator add, edit, remove and reorder them.
 * No copy of the markers is held: rows are read from owner.getMarkers() at each use, and the
 * selection is kept as a marker id that is turned into a row when needed. A removal or move
 * changes the owner's list and is followed by owner.markersChanged(); listChanged is what brings
 * rows, selection and buttons up to date. The editing methods return at once while
 * owner.slotMessagesLocked() holds, and resized doubles as the refresh of the button states.
 */
#include "ui/slot_editor/MessagesTab.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    SlotEditDialog::MessagesTab::MessagesTab (SlotEditDialog& o) : owner (o)
    {
        list.setModel (this);
        SlotEditIcons::styleList (list);
        addAndMakeVisible (list);

        emptyLabel.setText (getText ("messages_no_messages"), juce::dontSendNotification);
        emptyLabel.setFont (juce::Font (14.0f));
        emptyLabel.setColour (juce::Label::textColourId, Theme::text().withAlpha ((juce::uint8) 0x80));
        emptyLabel.setJustificationType (juce::Justification::centred);
        // The label has the list's bounds and lies above it, so clicks must pass through to the
        // list.
        emptyLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (emptyLabel);

        SlotEditIcons::addMessageListButtons (*this, buttons, buttonLook, [this] { addMessage(); }, [this] { removeSelectedMessage(); },
                                              [this] { editSelectedMessage(); }, [this] { moveSelectedUp(); }, [this] { moveSelectedDown(); });
    }

    SlotEditDialog::MessagesTab::~MessagesTab()
    {
        // buttonLook is declared after buttons, so it is destroyed first; the buttons must let go
        // of it here.
        for (auto* b : buttons)
            b->setLookAndFeel (nullptr);
        list.setModel (nullptr);
    }

    int SlotEditDialog::MessagesTab::getNumRows() { return (int) owner.getMarkers().size(); }

    // The row is worked out from the id each time, so a selection survives a reorder or the
    // removal of a marker above it. Id 0 means nothing is selected and gives -1.
    int SlotEditDialog::MessagesTab::getSelectedIndex() const { return selectedId != 0 ? owner.findMarker (selectedId) : -1; }

    void SlotEditDialog::MessagesTab::resetSelection()
    {
        selectedId = 0;
        list.deselectAllRows();
    }

    void SlotEditDialog::MessagesTab::listChanged()
    {
        // The list must know its new row count before a row is selected. A marker that is gone
        // gives a negative index, and then the id is dropped as well.
        list.updateContent();
        const int i = getSelectedIndex();
        if (i >= 0)
            list.selectRow (i);
        else
        {
            selectedId = 0;
            list.deselectAllRows();
        }
        list.repaint();
        // Needed even though no size changed: it sets the buttons' enabled states and shows or
        // hides the empty text.
        resized();
    }

    void SlotEditDialog::MessagesTab::selectRow (int row)
    {
        auto& markers = owner.getMarkers();
        // A row outside the list clears the selection.
        selectedId = row >= 0 && row < (int) markers.size() ? markers[(size_t) row].id : 0;
        list.selectRow (row);
        resized();
    }

    juce::String SlotEditDialog::MessagesTab::triggerText (const MessageMarker& m)
    {
        switch (m.triggerType)
        {
            case MessageTriggerType::Start: return "Start";
            case MessageTriggerType::TimePosition:
            {
                // Whole minutes are split off first and the rest is padded to two digits: 65.25 s
                // gives 1 and 5.25, shown as 1:05.25.
                const int minutes = (int) (m.timePosition / 60.0);
                return juce::String::formatted ("%d:%05.2f", minutes, m.timePosition - 60.0 * minutes);
            }
            case MessageTriggerType::Pause: return "Pause";
            case MessageTriggerType::Resume: return "Resume";
            case MessageTriggerType::End: return "End";
            default: return "Unknown";
        }
    }

    void SlotEditDialog::MessagesTab::addMessage()
    {
        if (owner.slotMessagesLocked())
            return;
        SceneMessage m;
        m.oscPort = 9000;
        addMarkerMessage (owner, m, MessageTriggerType::Start, 0.0);
    }

    void SlotEditDialog::MessagesTab::editSelectedMessage()
    {
        if (owner.slotMessagesLocked())
            return;
        if (getSelectedIndex() >= 0)
            editMarkerMessage (owner, selectedId);
    }

    void SlotEditDialog::MessagesTab::removeSelectedMessage()
    {
        if (owner.slotMessagesLocked() || getSelectedIndex() < 0)
            return;
        owner.removeMarker (selectedId);
        // Cleared before the change is announced, so that no refresh looks for the removed id.
        selectedId = 0;
        owner.markersChanged();
    }

    void SlotEditDialog::MessagesTab::moveSelectedUp()
    {
        if (owner.slotMessagesLocked())
            return;
        const int i = getSelectedIndex();
        if (i <= 0)
            return;
        auto& markers = owner.getMarkers();
        // selectedId is untouched, so the selection moves up with its marker. Row 0 was turned
        // away above, which keeps i - 1 in range.
        std::swap (markers[(size_t) i], markers[(size_t) i - 1]);
        owner.markersChanged();
    }

    void SlotEditDialog::MessagesTab::moveSelectedDown()
    {
        if (owner.slotMessagesLocked())
            return;
        const int i = getSelectedIndex();
        auto& markers = owner.getMarkers();
        // The size is cast before 1 is taken off: an empty list gives -1 and not a huge unsigned
        // number.
        if (i < 0 || i >= (int) markers.size() - 1)
            return;
        std::swap (markers[(size_t) i], markers[(size_t) i + 1]);
        owner.markersChanged();
    }

    void SlotEditDialog::MessagesTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        const auto& markers = owner.getMarkers();
        // JUCE may ask for rows past the end when the list is shorter than its box.
        if (row < 0 || row >= (int) markers.size())
            return;
        const auto& m = markers[(size_t) row].marker;
        if (selected)
            g.fillAll (Theme::accent().withAlpha ((juce::uint8) 0x4c));
        else if (row % 2 == 0)
            g.fillAll (Theme::pick (0xffe9e9e9, 0xff434343));
        g.setColour (Theme::text());
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (triggerText (m), 10, 0, 150, height, juce::Justification::centredLeft, true);
        const int type = m.message.type;
        g.drawText (type == 0 ? "[OSC]" : type == 1 ? "[MIDI]" : type == 2 ? "[MQTT]" : "", 170, 0, 60, height,
                    juce::Justification::centredLeft, true);
        g.setFont (juce::Font (14.0f));
        g.setColour (Theme::text().withAlpha ((juce::uint8) 0xcc));
        g.drawText (m.message.name, 235, 0, juce::jmax (0, width - 245), height, juce::Justification::centredLeft, true);
        if (! m.message.enabled)
        {
            g.setColour (juce::Colour (0x99ff0000));
            g.drawText ("[Disabled]", width - 100, 0, 90, height, juce::Justification::centredRight, true);
        }
    }

    void SlotEditDialog::MessagesTab::listBoxItemClicked (int row, const juce::MouseEvent&)
    {
        auto& markers = owner.getMarkers();
        selectedId = row >= 0 && row < (int) markers.size() ? markers[(size_t) row].id : 0;
        list.repaint();
        resized();
    }

    void SlotEditDialog::MessagesTab::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
    {
        // Selects the row first, since editSelectedMessage goes by selectedId.
        listBoxItemClicked (row, e);
        editSelectedMessage();
    }

    void SlotEditDialog::MessagesTab::paint (juce::Graphics& g)
    {
        g.fillAll (Theme::panelBackground());
    }

    void SlotEditDialog::MessagesTab::resized()
    {
        // The two subtractions leave the list 90 px less than the tab: at a height of 400 it ends
        // at 330, and the buttons take 340 to 380.
        const int h = juce::jmax (0, getHeight() - 40);
        const juce::Rectangle<int> listArea (20, 20, juce::jmax (0, getWidth() - 40), juce::jmax (0, h - 50));
        list.setBounds (listArea);
        emptyLabel.setBounds (listArea);
        SlotEditIcons::placeListButtons ({ 20, getHeight() - 60, juce::jmax (0, getWidth() - 40), 40 }, buttons);
        const int n = (int) owner.getMarkers().size();
        SlotEditIcons::enableMessageListButtons (buttons, owner.slotMessagesLocked(), getSelectedIndex(), n);
        emptyLabel.setVisible (n == 0);
    }
}
