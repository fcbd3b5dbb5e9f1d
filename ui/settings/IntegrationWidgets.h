#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Pieces shared by the OSC, MIDI and MQTT tabs and the editors they open: colours, icon
// buttons, numeric fields, the port check, lists whose rows keep their identity while the list
// changes, and the owner of one open editor that never deletes it inside its own callback.
namespace zentrel::ui::settings::integration
{
    // The integer value of a field: leading blanks, an optional sign and the leading digits;
    // empty or non-numeric text gives 0. Values beyond the int range saturate.
    int integerValueOf (const juce::String& text);

    // The message for a port text that is no usable UDP/TCP port (1 to 65535), empty when usable.
    juce::String portProblem (const juce::String& text);

    // The usual look of the dialogs' controls in the current theme.
    void styleLabel (juce::Label& label, float height = 14.0f, bool bold = false);
    void styleEditor (juce::TextEditor& editor);
    void styleCombo (juce::ComboBox& combo);
    void styleToggle (juce::ToggleButton& toggle);
    void styleListBox (juce::ListBox& list);
    void styleSmallTextButton (juce::TextButton& button);

    // A captioned text field shown in `parent`: the caption, then the editor with its text (and,
    // with `maxLength`, the characters it takes), styled.
    void showField (juce::Component& parent, juce::Label& caption, const juce::String& captionText, juce::TextEditor& editor,
                    const juce::String& text, int maxLength = 0, const juce::String& allowed = {});

    // An editor's OK and Cancel: OK calls `onSave` once `check` (when given) passes, Cancel calls
    // `onCancel`. Both are the editor's own members, which its owner sets after this.
    void wireOkCancel (juce::Button& ok, juce::Button& cancel, const std::function<void()>& onSave,
                       const std::function<void()>& onCancel, std::function<bool()> check = {});

    // A toggle with its text and state, styled and shown in `parent`.
    void showToggle (juce::Component& parent, juce::ToggleButton& toggle, const juce::String& text, bool on);

    // An embedded icon with black and white replaced by the colour (null when the resource lacks).
    std::unique_ptr<juce::Drawable> makeIcon (const char* resourceName, juce::Colour colour);

    // Gives an icon button its normal image (text colour) and hover/pressed image (accent).
    // The drawables are kept by the button.
    void setIconImages (juce::DrawableButton& button, const char* resourceName);

    // The add, remove and edit buttons beside a list, shown in `parent`: the two text buttons in
    // `textLook` (the small text-button colours when null), the edit button with its pen icon in
    // `iconLook`. Their actions stay with the owner.
    void showListButtons (juce::Component& parent, juce::TextButton& add, juce::TextButton& remove, juce::DrawableButton& edit,
                          juce::LookAndFeel& iconLook, juce::LookAndFeel* textLook = nullptr);

    // Places those buttons at the right of `strip`, 40 wide and `gap` apart: add rightmost, then
    // edit, then remove.
    void placeListButtons (juce::Rectangle<int> strip, juce::Component& add, juce::Component& edit, juce::Component& remove, int gap);

    // Fill of a selected list row, the accent at alpha 0x4c.
    juce::Colour selectedRowColour();

    // A numeric text field with an up and a down button that step its value within a range and
    // do nothing at or beyond the bound in their direction.
    struct SpinField
    {
        SpinField (const juce::String& upName, const juce::String& downName);

        void setup (juce::Component& parent, int maxLength, const juce::String& allowed, int minimum, int maximum);
        // The up button 15 x 15 beside the editor's top, the down button below it, 15 wide and
        // downHeight high.
        void setBounds (juce::Rectangle<int> editorArea, int gap = 2, int downHeight = 15);
        void setVisible (bool shouldShow);
        int value() const { return integerValueOf (editor.getText()); }
        void setValue (int v, juce::NotificationType n = juce::dontSendNotification);

        // Called after a button stepped the value.
        std::function<void()> onStep;

        juce::TextEditor editor;
        juce::DrawableButton up, down;
        int minimum = 0, maximum = 127;
    };

    // What becomes of an edit whose row was removed while its editor was open: dropped, or added
    // as a new last row.
    enum class EditOfRemovedRow { drop, append };

    // A list of records in which every row carries an identity that survives the removal and
    // insertion of other rows, so an editor opened on a row saves into that row, never over
    // another one.
    template <typename Record>
    class IdentifiedList
    {
    public:
        void setAll (const std::vector<Record>& records)
        {
            items = records;
            ids.clear();
            for (size_t i = 0; i < items.size(); ++i)
                ids.push_back (nextId++);
        }

        const std::vector<Record>& all() const noexcept { return items; }
        int size() const noexcept { return (int) items.size(); }
        bool contains (int row) const noexcept { return row >= 0 && row < size(); }
        Record& operator[] (int row) { return items[(size_t) row]; }
        const Record& operator[] (int row) const { return items[(size_t) row]; }

        int append (const Record& r)
        {
            items.push_back (r);
            ids.push_back (nextId);
            return nextId++;
        }

        void erase (int row)
        {
            if (! contains (row))
                return;
            items.erase (items.begin() + row);
            ids.erase (ids.begin() + row);
        }

        int idAt (int row) const { return contains (row) ? ids[(size_t) row] : 0; }

        // The row that now holds the identity, or -1 when it was removed.
        int rowOf (int id) const
        {
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id)
                    return (int) i;
            return -1;
        }

        // Stores over the row of that identity; false (nothing stored) when it was removed.
        bool replace (int id, const Record& r)
        {
            const auto row = rowOf (id);
            if (row < 0)
                return false;
            items[(size_t) row] = r;
            return true;
        }

        // What an editor opened for `id` hands back: a new row when it was opened to add (id 0),
        // else stored over that identity's row; when that row was removed meanwhile, dropped or
        // appended as `whenRemoved` says.
        void store (int id, const Record& r, EditOfRemovedRow whenRemoved = EditOfRemovedRow::drop)
        {
            if (id == 0)
                append (r);
            else if (! replace (id, r) && whenRemoved == EditOfRemovedRow::append)
                append (r);
        }

    private:
        std::vector<Record> items;
        std::vector<int> ids;
        int nextId = 1;
    };

    // Removes the list's selected row from the records it shows and shows the list anew; does
    // nothing while no row is selected.
    template <typename Record>
    void removeSelectedRow (IdentifiedList<Record>& records, juce::ListBox& list)
    {
        const auto row = list.getSelectedRow();
        if (records.contains (row))
        {
            records.erase (row);
            list.updateContent();
            list.repaint();
        }
    }

    // Puts these records into the list's rows and shows the list anew.
    template <typename Record>
    void setRows (IdentifiedList<Record>& records, juce::ListBox& list, const std::vector<Record>& all)
    {
        records.setAll (all);
        list.updateContent();
        list.repaint();
    }

    // Stores what an editor opened for `id` handed back (IdentifiedList::store) and shows the
    // list anew.
    template <typename Record>
    void storeRow (IdentifiedList<Record>& records, juce::ListBox& list, int id, const Record& record,
                   EditOfRemovedRow whenRemoved = EditOfRemovedRow::drop)
    {
        records.store (id, record, whenRemoved);
        list.updateContent();
        list.repaint();
    }

    // Adds a record as the last row and shows the list anew.
    template <typename Record>
    void appendRow (IdentifiedList<Record>& records, juce::ListBox& list, const Record& record)
    {
        records.append (record);
        list.updateContent();
        list.repaint();
    }

    // The actions of the buttons beside a list of records: `addRow` for add, the selected row
    // removed for remove, `editRow` with the selected row for edit (nothing while none is
    // selected). The records and the list outlive the buttons.
    template <typename Record>
    void wireListButtons (juce::Button& add, juce::Button& remove, juce::Button& edit, IdentifiedList<Record>& records,
                          juce::ListBox& list, std::function<void()> addRow, std::function<void (int)> editRow)
    {
        add.onClick = std::move (addRow);
        remove.onClick = [&records, &list] { removeSelectedRow (records, list); };
        edit.onClick = [&list, editRow = std::move (editRow)]
        {
            const auto row = list.getSelectedRow();
            if (row >= 0)
                editRow (row);
        };
    }

    // The row at the top of a protocol tab, its enable toggle with the label beside it; returns
    // the area below the row and its gap.
    juce::Rectangle<int> placeEnableRow (juce::Rectangle<int> area, juce::Component& toggle, juce::Component& label);

    // A list row with a box that is filled while its record is enabled, and the text beside it.
    void paintBoxRow (juce::Graphics& g, int width, int height, bool selected, bool enabled, const juce::String& text);

    // A click in the box of a row (its first 25 pixels) switches that record on or off.
    template <typename Record>
    void toggleOnBoxClick (IdentifiedList<Record>& records, juce::ListBox& list, int row, const juce::MouseEvent& e)
    {
        if (records.contains (row) && e.x < 25)
        {
            records[row].enabled = ! records[row].enabled;
            list.repaint();
        }
    }

    // Owns the one open editor of a kind. Opening another, or closing, takes the editor off the
    // screen at once and deletes it on a later turn of the message loop, so an editor may be
    // closed from inside its own OK or Cancel. Whatever is still held goes with the holder.
    template <typename Dialog>
    class DialogSlot : private juce::AsyncUpdater
    {
    public:
        ~DialogSlot() override
        {
            cancelPendingUpdate();
            current.reset();
            retired.clear();
        }

        Dialog* get() const noexcept { return current.get(); }

        Dialog& open (std::unique_ptr<Dialog> dialog)
        {
            close();
            current = std::move (dialog);
            return *current;
        }

        // Opens an editor of a list's record: its OK stores the record it hands back (`result`)
        // at the row it was opened for (IdentifiedList::store, with `whenRemoved`) and closes it;
        // Cancel closes it. The records, the list and this holder outlive the editor.
        template <typename Record>
        Dialog& openRecordEditor (std::unique_ptr<Dialog> dialog, Record (Dialog::*result)() const,
                                  IdentifiedList<Record>& records, juce::ListBox& list, int rowId,
                                  EditOfRemovedRow whenRemoved = EditOfRemovedRow::drop)
        {
            auto& editor = open (std::move (dialog));
            editor.onSave = [this, &editor, result, &records, &list, rowId, whenRemoved]
            {
                storeRow (records, list, rowId, (editor.*result)(), whenRemoved);
                close();
            };
            editor.onCancel = [this] { close(); };
            return editor;
        }

        void close()
        {
            if (current == nullptr)
                return;

            // Disabled as well, so a click already on its way to one of its buttons is ignored.
            current->setEnabled (false);
            current->setVisible (false);
            if (current->isOnDesktop())
                current->removeFromDesktop();
            if (auto* parent = current->getParentComponent())
                parent->removeChildComponent (current.get());

            retired.push_back (std::move (current));
            triggerAsyncUpdate();
        }

    private:
        void handleAsyncUpdate() override { retired.clear(); }

        std::unique_ptr<Dialog> current;
        std::vector<std::unique_ptr<Dialog>> retired;
    };

    // The hook a learn mode puts on a receiving thread. It hands the first message it gets, and
    // only that one, to the dialog's `take` on the message thread, and only when by then the
    // dialog still exists and listens in the session it had when the hook was made (its
    // `sessionMember`); every later message is dropped.
    template <typename Message, typename Dialog>
    std::function<void (const Message&)> firstMessageHook (Dialog& dialog, int Dialog::* sessionMember,
                                                           void (Dialog::* take) (const Message&))
    {
        auto taken = std::make_shared<std::atomic<bool>> (false);
        juce::Component::SafePointer<Dialog> safeDialog (&dialog);
        const auto session = dialog.*sessionMember;

        return [taken, safeDialog, sessionMember, take, session] (const Message& message)
        {
            if (taken->exchange (true))
                return;

            juce::MessageManager::callAsync ([safeDialog, sessionMember, take, session, message]
            {
                if (auto* d = safeDialog.getComponent())
                    if (d->*sessionMember == session)
                        (d->*take) (message);
            });
        };
    }

    // Shows an editor as a child of `parent`, centred, in front, with the keyboard focus: at
    // width x height where the parent has the room, else as large as the parent (fitInto).
    void showCentredChild (juce::Component& parent, juce::Component& dialog, int width, int height);

    // Shows an editor as an always-on-top window of its own without title bar (the MQTT editors),
    // centred in the user area of the display that shows `near` and no larger than that area.
    void showAsWindow (juce::Component& dialog, int width, int height, const juce::Component* near);
}
