/*
 * Shows a scene's messages as a list and lets the user add, edit, remove and reorder them. Each
 * row carries an id handed out here, and the selection and an open editor both refer to that id,
 * so they still find their message after rows have moved. The buttons and the list box callbacks
 * end in the same few methods, which change the rows and then call listChanged or resized. resized
 * does more than layout: it also sets which buttons are enabled and whether the list or the empty
 * label shows. The methods that change messages for the user first check the owner's
 * slotMessagesLocked.
 */
#include "ui/slot_editor/SceneTab.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    SlotEditDialog::SceneTab::SceneTab (SlotEditDialog& o) : owner (o)
    {
        list.setModel (this);
        SlotEditIcons::styleList (list);
        list.setOpaque (true);
        addAndMakeVisible (list);

        emptyLabel.setText (getText ("scene_no_messages"), juce::dontSendNotification);
        emptyLabel.setFont (juce::Font (14.0f));
        emptyLabel.setColour (juce::Label::textColourId, Theme::text().withAlpha ((juce::uint8) 0x99));
        emptyLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (emptyLabel);

        SlotEditIcons::addMessageListButtons (*this, buttons, buttonLook, [this] { addMessage(); }, [this] { removeSelectedMessage(); },
                                              [this] { editSelectedMessage(); }, [this] { moveSelectedMessageUp(); },
                                              [this] { moveSelectedMessageDown(); });
    }

    // The buttons still point at buttonLook, which is declared after them and so is destroyed
    // before them: the pointer has to be cleared here. The list likewise outlives the rows, so it
    // must lose its model first.
    SlotEditDialog::SceneTab::~SceneTab()
    {
        for (auto* b : buttons)
            b->setLookAndFeel (nullptr);
        list.setModel (nullptr);
    }

    void SlotEditDialog::SceneTab::setMessages (const std::vector<SceneMessage>& messages)
    {
        rows.clear();
        // nextId is not reset with the rows. An editor still open on a message of the old list
        // then finds no row with its id when it saves, instead of overwriting a new one.
        selectedId = 0;
        for (auto& m : messages)
            rows.push_back ({ nextId++, m });
        listChanged();
    }

    std::vector<SceneMessage> SlotEditDialog::SceneTab::getMessages() const
    {
        std::vector<SceneMessage> result;
        for (auto& r : rows)
            result.push_back (r.message);
        return result;
    }

    int SlotEditDialog::SceneTab::indexOf (juce::uint32 id) const
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return (int) i;
        return -1;
    }

    int SlotEditDialog::SceneTab::getSelectedIndex() const { return selectedId != 0 ? indexOf (selectedId) : -1; }

    void SlotEditDialog::SceneTab::selectRow (int row)
    {
        // A row out of range selects nothing. 0 can stand for that because ids start at 1.
        selectedId = row >= 0 && row < (int) rows.size() ? rows[(size_t) row].id : 0;
        list.selectRow (row);
        resized();
    }

    void SlotEditDialog::SceneTab::listChanged()
    {
        list.updateContent();
        list.repaint();
        resized();
    }

    void SlotEditDialog::SceneTab::addMessage()
    {
        if (owner.slotMessagesLocked())
            return;
        SceneMessage m;
        m.type = SceneMessageType::OSC;
        m.oscAddress = "/address";
        m.oscValue = "0";
        m.oscValueType = OSCValueType::Int32;
        m.oscHostname = "localhost";
        m.oscPort = 9000;
        m.name = "New Message";
        m.enabled = true;
        m.trigger = SceneTrigger::Start;
        m.delayMs = 0;
        // Id 0 tells openEditor that this message has no row yet: it joins the list only if the
        // editor is saved, so a cancel leaves nothing to undo.
        openEditor (0, m, false);
    }

    void SlotEditDialog::SceneTab::editSelectedMessage()
    {
        if (owner.slotMessagesLocked())
            return;
        const int i = getSelectedIndex();
        if (i >= 0)
            openEditor (rows[(size_t) i].id, rows[(size_t) i].message, true);
    }

    // The answer comes back through a callback, perhaps after the list has changed or the tab has
    // gone. It therefore holds the id rather than a row number, and a SafePointer rather than
    // this.
    void SlotEditDialog::SceneTab::openEditor (juce::uint32 id, const SceneMessage& message, bool editing)
    {
        juce::Component::SafePointer<SceneTab> self (this);
        openSceneMessageEditor (owner, message, editing, [self, id] (bool saved, const SceneMessage& result)
        {
            if (self == nullptr || ! saved)
                return;
            if (id == 0)
                self->rows.push_back ({ self->nextId++, result });
            else if (const int i = self->indexOf (id); i >= 0)
                self->rows[(size_t) i].message = result;
            // A message removed while its editor was open stays removed.
            self->listChanged();
        });
    }

    void SlotEditDialog::SceneTab::removeSelectedMessage()
    {
        if (owner.slotMessagesLocked())
            return;
        const int i = getSelectedIndex();
        if (i < 0)
            return;
        rows.erase (rows.begin() + i);
        selectedId = 0;
        // The list box remembers its selection by row number, so without this the message that
        // moves up into the gap would look selected.
        list.deselectAllRows();
        listChanged();
    }

    void SlotEditDialog::SceneTab::moveSelectedMessageUp()
    {
        if (owner.slotMessagesLocked())
            return;
        // No selection (-1) and the first row (0) both end here, as neither can move up.
        const int i = getSelectedIndex();
        if (i <= 0)
            return;
        // The swap moves the ids along with the messages, so selectedId stays right. The list box
        // goes by row number and has to be told: a message moved from row 2 is selected again at
        // row 1.
        std::swap (rows[(size_t) i], rows[(size_t) i - 1]);
        list.updateContent();
        list.selectRow (i - 1);
        resized();
    }

    void SlotEditDialog::SceneTab::moveSelectedMessageDown()
    {
        if (owner.slotMessagesLocked())
            return;
        const int i = getSelectedIndex();
        if (i < 0 || i >= (int) rows.size() - 1)
            return;
        std::swap (rows[(size_t) i], rows[(size_t) i + 1]);
        list.updateContent();
        list.selectRow (i + 1);
        resized();
    }

    void SlotEditDialog::SceneTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // A list box may also ask for rows below the last one to be painted; those stay blank.
        if (row < 0 || row >= (int) rows.size())
            return;
        const auto& m = rows[(size_t) row].message;
        if (selected)
            g.fillAll (Theme::accent().withAlpha ((juce::uint8) 0x4c));
        else if (row % 2 == 0)
            g.fillAll (Theme::pick (0xffffffff, 0xff363636));
        // A disabled message has its tag and name dimmed; the trigger text keeps its own shade.
        const auto colour = m.enabled ? Theme::text() : Theme::text().withAlpha ((juce::uint8) 0x4c);
        g.setColour (colour);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        const char* tag = m.type == 0 ? "[OSC]" : m.type == 1 ? "[MIDI]" : m.type == 2 ? "[MQTT]" : "";
        g.drawText (tag, 10, 0, 60, height, juce::Justification::centredLeft, true);
        g.setFont (juce::Font (14.0f));
        g.drawText (m.name, 75, 0, 300, height, juce::Justification::centredLeft, true);
        const auto trigger = triggerText (m);
        g.setColour (Theme::text().withAlpha ((juce::uint8) 0xb2));
        g.setFont (juce::Font (12.0f));
        // The trigger takes what is left after the fixed columns, with 10 pixels free at the
        // right: 210 in a row 600 wide, and 0 rather than a negative width in a row under 390.
        g.drawText (trigger, 380, 0, juce::jmax (0, width - 390), height, juce::Justification::centredLeft, true);
    }

    juce::String SlotEditDialog::SceneTab::triggerText (const zentrel::model::SceneMessage& m)
    {
        if (m.trigger == SceneTrigger::Start)
            return "Start";
        if (m.trigger == SceneTrigger::Delay)
            return "Delay: " + juce::String (m.delayMs) + " ms";
        if (SceneTrigger::isEnd (m.trigger))
            return "End";
        return {};
    }

    void SlotEditDialog::SceneTab::listBoxItemClicked (int row, const juce::MouseEvent&)
    {
        // The list box highlights the row itself; here its id is noted, and resized brings the
        // buttons in line with the new selection.
        selectedId = row >= 0 && row < (int) rows.size() ? rows[(size_t) row].id : 0;
        resized();
    }

    void SlotEditDialog::SceneTab::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
    {
        selectedId = row >= 0 && row < (int) rows.size() ? rows[(size_t) row].id : 0;
        editSelectedMessage();
    }

    void SlotEditDialog::SceneTab::paint (juce::Graphics& g)
    {
        g.fillAll (Theme::panelBackground());
        if (listArea.getWidth() > 0 && listArea.getHeight() > 0)
        {
            g.setColour (Theme::secondaryBackground());
            g.fillRect (listArea);
            g.setColour (Theme::border());
            g.drawRect (listArea, 1);
        }
    }

    // Called directly after each change of rows or selection, because the button states are set
    // here too. In a tab of 500 by 400 the list is 460 by 310, and the buttons take the 40 pixels
    // that start 10 below it.
    void SlotEditDialog::SceneTab::resized()
    {
        auto area = getLocalBounds().reduced (20);
        listArea = area.withHeight (juce::jmax (0, area.getHeight() - 50));
        list.setBounds (listArea);
        emptyLabel.setBounds (listArea);
        SlotEditIcons::placeListButtons ({ area.getX(), listArea.getBottom() + 10, area.getWidth(), 40 }, buttons);
        const int n = (int) rows.size();
        SlotEditIcons::enableMessageListButtons (buttons, owner.slotMessagesLocked(), getSelectedIndex(), n);
        list.setVisible (n > 0);
        emptyLabel.setVisible (n == 0);
    }
}
