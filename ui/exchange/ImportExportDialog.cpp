/*
 * Lets the user copy or move pages and slots between the open show's configuration and a second
 * configuration file, shown side by side. Both panes, the clipboard and the staged flags live in
 * model: the lists and grids report selections to it, an edit returns an outcome, and showOutcome
 * brings the views back in line. Edits stay in memory until applyAndSave writes the other file
 * itself and hands the show's side to its owner through onApply. Closing, or loading another file
 * over staged changes in the other pane, first goes through a prompt.
 */
#include "ui/exchange/ImportExportDialog.h"
#include "ui/exchange/ExchangeFiles.h"

#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    using zentrel::ui::exchange::Kind;
    using zentrel::ui::exchange::Pane;

    namespace
    {
        // Chevrons on a 640 x 640 view box, filled black; the black is replaced by the text colour.
        const char* chevronLeftSvg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 640"><path fill="#000000" d="M207 297L399 105C412 92 432 92 445 105L467 127C480 140 480 160 467 173L321 320L467 467C480 480 480 500 467 513L445 535C432 548 412 548 399 535L207 343C194 330 194 310 207 297Z"/></svg>)";
        const char* chevronRightSvg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 640"><path fill="#000000" d="M433 297L241 105C228 92 208 92 195 105L173 127C160 140 160 160 173 173L319 320L173 467C160 480 160 500 173 513L195 535C208 548 228 548 241 535L433 343C446 330 446 310 433 297Z"/></svg>)";

        // The parsed element is dereferenced at once, so svg must be well-formed XML. The text
        // colour is baked into the drawable here, so a later change of theme does not reach a
        // button already built. The result is null when the SVG yields no drawable.
        std::unique_ptr<juce::Drawable> chevron (const char* svg)
        {
            auto drawable = juce::Drawable::createFromSVG (*juce::parseXML (juce::String (svg)));
            if (drawable != nullptr)
                drawable->replaceColour (juce::Colours::black, Theme::text());
            return drawable;
        }

        // A label's own border, which keeps its text 5 pixels inside its sides.
        const juce::BorderSize<int> labelBorder (1, 5, 1, 5);

        // Rows come first: a page with 8 rows and 12 columns gives "8x12".
        juce::String sizeText (const juce::var& page)
        {
            return juce::String (gridDimension (page, "rows")) + "x" + juce::String (gridDimension (page, "cols"));
        }
    }

    // Child order matters here: the labels are added before the buttons, so the buttons lie in
    // front where resized() lets the headings and the status label run beneath them. The page
    // lists start visible, while the slot grids, selectors, arrows and size labels start hidden
    // until toggleMode() shows them.
    ImportExportDialog::ImportExportDialog (Context c) : context (std::move (c))
    {
        setWantsKeyboardFocus (true);

        auto setUpLabel = [this] (juce::Label& label, const juce::String& text, juce::Font font, juce::Justification just)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setJustificationType (just);
            label.setColour (juce::Label::textColourId, Theme::text());
            // Clicks pass through the labels, which cover wide parts of the panel.
            label.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (label);
        };
        const juce::Font plain (15.0f);
        setUpLabel (titleLabel, getText ("import_export_title"), juce::Font (24.0f, juce::Font::bold), juce::Justification::centred);
        setUpLabel (guideLabel, getText ("import_export_guide"), juce::Font (12.0f), juce::Justification::centred);
        // This must follow setUpLabel, which sets the full text colour. An alpha of 0xb2 is 178 of
        // 255, about 70 percent.
        guideLabel.setColour (juce::Label::textColourId, Theme::text().withAlpha ((juce::uint8) 0xb2));
        setUpLabel (currentHeading, getText ("import_export_current_config"), juce::Font (18.0f, juce::Font::bold), juce::Justification::centred);
        setUpLabel (currentFileLabel, {}, plain, juce::Justification::centred);
        setUpLabel (currentSizeLabel, {}, plain, juce::Justification::centredRight);
        setUpLabel (otherHeading, getText ("import_export_other_config"), juce::Font (18.0f, juce::Font::bold), juce::Justification::centred);
        setUpLabel (otherFileLabel, getText ("import_export_no_file"), plain, juce::Justification::centred);
        setUpLabel (otherSizeLabel, {}, plain, juce::Justification::centredRight);
        setUpLabel (statusLabel, getText ("import_export_status_ready"), plain, juce::Justification::centred);
        // A long status may be squeezed to 60 percent of its width before it is cut short.
        statusLabel.setMinimumHorizontalScale (0.6f);
        // The page sizes belong to the slot grids: shown in slots mode only.
        currentSizeLabel.setVisible (false);
        otherSizeLabel.setVisible (false);

        auto setUpButton = [this] (juce::TextButton& button, const juce::String& text, juce::Colour colour, juce::Colour textColour)
        {
            button.setButtonText (text);
            button.setColour (juce::TextButton::buttonColourId, colour);
            button.setColour (juce::TextButton::textColourOffId, textColour);
            button.setColour (juce::TextButton::textColourOnId, textColour);
            button.addListener (this);
            addAndMakeVisible (button);
        };
        setUpButton (browseButton, getText ("import_export_browse_file"), Theme::secondaryBackground(), Theme::text());
        setUpButton (modeButton, getText ("import_export_mode_slots"), Theme::secondaryBackground(), Theme::text());
        setUpButton (applyButton, getText ("import_export_apply_save"), Theme::accent(), juce::Colours::white);
        setUpButton (closeButton, getText ("import_export_close"), Theme::secondaryBackground(), Theme::text());
        applyButton.setEnabled (false);

        // setImages keeps its own copy of the drawable, so the local one may be freed at the end
        // of each pass.
        for (auto* b : { &previousCurrent, &previousOther })
        {
            auto image = chevron (chevronLeftSvg);
            b->setImages (image.get());
            b->addListener (this);
            addChildComponent (*b);
        }
        for (auto* b : { &nextCurrent, &nextOther })
        {
            auto image = chevron (chevronRightSvg);
            b->setImages (image.get());
            b->addListener (this);
            addChildComponent (*b);
        }

        for (auto* box : { &currentSelector, &otherSelector })
        {
            box->setColour (juce::ComboBox::backgroundColourId, Theme::secondaryBackground());
            box->setColour (juce::ComboBox::textColourId, Theme::text());
            box->setColour (juce::ComboBox::outlineColourId, Theme::border());
            box->addListener (this);
            addChildComponent (*box);
        }

        for (auto [viewport, list] : { std::pair { &currentViewport, &currentPageList }, std::pair { &otherViewport, &otherPageList } })
        {
            // The false leaves ownership with the dialog: the list is a member, and a viewport
            // that deleted it would free it twice.
            viewport->setViewedComponent (list, false);
            // Vertical scrolling only; resized() fits the list's width to the viewport, so there
            // is nothing to scroll sideways.
            viewport->setScrollBarsShown (true, false);
            addAndMakeVisible (*viewport);
        }
        addChildComponent (currentSlotGrid);
        addChildComponent (otherSlotGrid);

        // Connects a pane's two views to the model. A selection made in a view replaces the
        // model's whole set for that pane; pushSelectionsToViews() carries the sets the other way
        // after the model has changed them. The pane is captured by value, because the parameter
        // is gone by the time the callbacks run.
        auto wire = [this] (Pane pane)
        {
            getPageList (pane).onSelectionChanged = [this, pane] (const std::set<int>& pages)
            {
                model.pane (pane).selectedPages = pages;
                updateStatus();
            };
            getPageList (pane).onContextMenu = [this, pane] (const juce::Point<int>&) { showContextMenu (pane, Kind::pages); };
            getSlotGrid (pane).onSelectionChanged = [this, pane] (const std::set<std::pair<int, int>>& slots)
            {
                model.pane (pane).selectedSlots = slots;
                updateStatus();
            };
            getSlotGrid (pane).onContextMenu = [this, pane] (const juce::Point<int>&) { showContextMenu (pane, Kind::slots); };
        };
        wire (Pane::current);
        wire (Pane::other);

        updateStatus();
    }

    // The prompt leaves the child list before it is destroyed. dismissPrompt() is not used here,
    // since it may also grab the keyboard focus, which a dialog being torn down must not do.
    ImportExportDialog::~ImportExportDialog()
    {
        if (prompt != nullptr)
            removeChildComponent (prompt.get());
        prompt.reset();
    }

    //==============================================================================
    void ImportExportDialog::setCurrentConfiguration (const juce::var& configuration, const juce::File& file)
    {
        // The model comes first, because refreshPageSelectors() below reads the pages from it.
        model.current.configuration = configuration;
        // Copies of a juce::var share their arrays and objects, so a plain assignment would let
        // edits in the pane change the saved state too. revertCurrentToSaved() relies on this
        // separate copy.
        savedCurrent = zentrel::ui::exchange::deepCopy (configuration);
        currentFile = file;
        currentPageList.setConfiguration (configuration);
        currentSlotGrid.setConfiguration (configuration);
        // A show whose file is not on disk gets an empty label instead of a name that leads
        // nowhere.
        currentFileLabel.setText (file.existsAsFile() ? file.getFileName() : juce::String(), juce::dontSendNotification);
        refreshPageSelectors();
        updateStatus();
        // Called by hand because the window's size has not changed, yet the list's height follows
        // its content.
        resized();
    }

    void ImportExportDialog::browseForOtherConfiguration()
    {
        if (! context.chooseFile)
            return;
        // The chooser may answer after the dialog has been deleted. The safe pointer is null by
        // then, where a captured this would dangle.
        juce::Component::SafePointer<ImportExportDialog> self (this);
        context.chooseFile (getText ("import_export_browse_file"), [self] (const juce::File& chosen)
        {
            // An empty File means that nothing was chosen, and the pane stays as it is.
            if (self != nullptr && chosen != juce::File())
                self->loadOtherConfiguration (chosen);
        });
    }

    // Decides whether the file may replace the one in the other pane. The show's own file is
    // refused, and a pane without staged changes is read over at once. With staged changes the
    // prompt decides: saving goes on to the new file only if applyAndSave() succeeds, not saving
    // reads it straight away, and cancelling leaves the pane alone.
    void ImportExportDialog::loadOtherConfiguration (const juce::File& file)
    {
        // One file, two writers: the open show's file would be written by both panes.
        if (zentrel::ui::exchange::isSameFile (file, currentFile))
        {
            setStatus (getText ("import_export_same_file"));
            return;
        }
        if (! model.other.staged)
        {
            readOtherFile (file);
            return;
        }

        // The other pane's staged changes would be gone with the file it shows. Saving them saves
        // the show's too: a move between the two files is written on both sides or on neither.
        juce::Component::SafePointer<ImportExportDialog> self (this);
        showPrompt (getText ("import_export_unsaved_title"), getText ("import_export_other_unsaved_message"),
                    [self, file]
                    {
                        if (self != nullptr && self->applyAndSave())
                            self->readOtherFile (file);
                    },
                    [self, file]
                    {
                        if (self == nullptr)
                            return;
                        // What was moved out of the show lives only in the changes given up here:
                        // the show's side of the move is given up with them.
                        if (self->model.movedOutOfCurrent)
                            self->revertCurrentToSaved();
                        self->readOtherFile (file);
                    });
    }

    // Puts the show's pane back to what was last loaded or applied. The views are refreshed after
    // the model, from which refreshViews() and refreshPageSelector() take their content.
    void ImportExportDialog::revertCurrentToSaved()
    {
        // Copied again, so that later edits in the pane leave savedCurrent intact for another
        // revert.
        model.configurationReplaced (Pane::current, zentrel::ui::exchange::deepCopy (savedCurrent));
        currentPageList.setSelectedPages ({});
        currentSlotGrid.setSelectedSlots ({});
        refreshViews (Pane::current);
        refreshPageSelector (Pane::current);
        updateStatus();
        resized();
    }

    // Replaces the content of the other pane without asking about staged changes;
    // loadOtherConfiguration() has settled that before it gets here.
    void ImportExportDialog::readOtherFile (const juce::File& file)
    {
        // The file is read before anything is changed, so a failed load leaves the pane, its file
        // name and its selections as they were.
        auto loaded = zentrel::ui::exchange::readConfigurationFile (file);
        if (! loaded.ok)
        {
            setStatus (getText ("import_export_error_load"));
            return;
        }

        // From here on applyAndSave() writes the other pane to this file, so it is set together
        // with the configuration that came from it.
        otherFile = file;
        otherFileLabel.setText (file.getFileName(), juce::dontSendNotification);
        model.configurationReplaced (Pane::other, loaded.configuration);
        otherPageList.setSelectedPages ({});
        otherSlotGrid.setSelectedSlots ({});
        otherPageList.setConfiguration (loaded.configuration);
        otherSlotGrid.setConfiguration (loaded.configuration);
        // refreshPageSelector() returns early for a configuration without pages, so the grid is
        // sent to its first page here as well.
        otherSlotGrid.setPageIndex (0);
        refreshPageSelectors();
        updateStatus();
        resized();
    }

    //==============================================================================
    void ImportExportDialog::refreshPageSelectors()
    {
        refreshPageSelector (Pane::current);
        refreshPageSelector (Pane::other);
    }

    // Fills a pane's selector from its configuration and goes back to the first page. An item's id
    // is the page index plus one, because ComboBox keeps id 0 for "nothing selected": index 2 has
    // id 3 and, without a name property, the text "Page 3". With no pages the selector is left
    // empty and the rest of the pane's state is not touched.
    void ImportExportDialog::refreshPageSelector (Pane pane)
    {
        auto& box = getPageSelector (pane);
        auto& state = model.pane (pane);
        box.clear (juce::dontSendNotification);

        auto* pages = zentrel::ui::exchange::pagesOf (state.configuration);
        if (pages == nullptr || pages->isEmpty())
            return;
        for (int i = 0; i < pages->size(); ++i)
        {
            const auto& page = pages->getReference (i);
            const auto name = page.hasProperty ("name") ? page.getProperty ("name", {}).toString() : "Page " + juce::String (i + 1);
            if (name.isNotEmpty())
                box.addItem (name, i + 1);
        }
        // No notification is sent, so pageSelected() does not run; the lines below do its work for
        // page 0 directly.
        box.setSelectedId (1, juce::dontSendNotification);
        state.shownPage = 0;
        getSlotGrid (pane).setPageIndex (0);
        getSizeLabel (pane).setText (sizeText (pages->getReference (0)), juce::dontSendNotification);
    }

    // Runs from comboBoxChanged() and turns the selected id back into a page index: id 3 shows
    // index 2. An id of 0 means that nothing is selected and is ignored.
    void ImportExportDialog::pageSelected (Pane pane)
    {
        const int id = getPageSelector (pane).getSelectedId();
        if (id <= 0)
            return;
        auto& state = model.pane (pane);
        state.shownPage = id - 1;
        getSlotGrid (pane).setPageIndex (id - 1);
        // The size is read only when the page exists: id 3 needs at least three pages, otherwise
        // the label keeps its text.
        if (auto* pages = zentrel::ui::exchange::pagesOf (state.configuration))
            if (pages->size() > id - 1)
                getSizeLabel (pane).setText (sizeText (pages->getReference (id - 1)), juce::dontSendNotification);
    }

    // Moves the selector by one page and stops at both ends. With three listed pages, stepping
    // forward from id 3 does nothing because 3 < 3 is false, and stepping back from id 1 does
    // nothing either. An empty selector has id 0 and no items, so neither test passes.
    void ImportExportDialog::stepPage (Pane pane, int delta)
    {
        auto& box = getPageSelector (pane);
        const int id = box.getSelectedId();
        // The notification matters: it leads through comboBoxChanged() to pageSelected(), which
        // updates the grid and the size label. It arrives asynchronously, after this call has
        // returned.
        if ((delta < 0 && id > 1) || (delta > 0 && id < box.getNumItems()))
            box.setSelectedId (id + delta, juce::sendNotificationAsync);
    }

    // Switches both panes between whole pages and single slots. The selection of the mode being
    // left is cleared in the model and in the views, so nothing stays selected in a view that is
    // hidden. The button's text names the mode that the next press leads to, not the one in force.
    void ImportExportDialog::toggleMode()
    {
        if (model.mode == Kind::pages)
        {
            model.mode = Kind::slots;
            modeButton.setButtonText (getText ("import_export_mode_pages"));
            for (auto p : { Pane::current, Pane::other })
            {
                model.pane (p).selectedPages.clear();
                getPageList (p).setSelectedPages ({});
            }
            // Page edits may have changed the page lists, so the selectors are filled anew, which
            // also puts both grids on their first page.
            refreshPageSelectors();
            currentSlotGrid.rebuildSlotList();
            otherSlotGrid.rebuildSlotList();
        }
        else
        {
            model.mode = Kind::pages;
            modeButton.setButtonText (getText ("import_export_mode_slots"));
            for (auto p : { Pane::current, Pane::other })
            {
                model.pane (p).selectedSlots.clear();
                getSlotGrid (p).setSelectedSlots ({});
            }
        }

        const bool slots = model.mode == Kind::slots;
        currentViewport.setVisible (! slots);
        otherViewport.setVisible (! slots);
        // The element type is spelled out because the addresses have different types, from which
        // no common list type could be deduced.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &currentSlotGrid, &otherSlotGrid, &currentSelector, &otherSelector,
                                                                           &previousCurrent, &nextCurrent, &previousOther, &nextOther,
                                                                           &currentSizeLabel, &otherSizeLabel })
            c->setVisible (slots);
        resized();
        repaint();
        updateStatus();
    }

    // Resets the status line to the dialog's own text and sets whether Apply can be pressed. It
    // overwrites any message, so code with something to report calls setStatus() after it. The
    // selection callbacks end here too, so a message lasts until the next change of selection at
    // the latest.
    void ImportExportDialog::updateStatus()
    {
        applyButton.setEnabled (model.hasStagedChanges());
        setStatus (getText (model.other.configuration.isVoid() ? "import_export_status_select_file" : "import_export_status_ready"));
    }

    //==============================================================================
    void ImportExportDialog::refreshViews (Pane pane)
    {
        const auto& configuration = model.pane (pane).configuration;
        getPageList (pane).setConfiguration (configuration);
        getSlotGrid (pane).setConfiguration (configuration);
    }

    // Makes the views show the model's selections. Both modes are pushed for both panes, so a set
    // that the model emptied is emptied on screen as well.
    void ImportExportDialog::pushSelectionsToViews()
    {
        for (auto p : { Pane::current, Pane::other })
        {
            getPageList (p).setSelectedPages (model.pane (p).selectedPages);
            getSlotGrid (p).setSelectedSlots (model.pane (p).selectedSlots);
        }
    }

    // Brings the screen in line with the model after an edit. Configurations go to the views
    // before the selections, so that a selection is applied to the pages it refers to. A stopped
    // outcome leaves both the views and the status line untouched.
    void ImportExportDialog::showOutcome (const zentrel::ui::exchange::TransferModel::Outcome& outcome)
    {
        if (outcome.stopped)
            return;
        if (outcome.changedCurrent)
            refreshViews (Pane::current);
        if (outcome.changedOther)
            refreshViews (Pane::other);
        // The selectors are refilled in pages mode only, since refilling goes back to page 0 and
        // would take a user who edits slots away from the page being worked on. The layout is
        // redone because the lists' content height may have changed.
        if (outcome.changedCurrent || outcome.changedOther)
        {
            // A page list may have deleted or gained the page its selector showed.
            if (model.mode == Kind::pages)
                refreshPageSelectors();
            resized();
        }
        pushSelectionsToViews();
        updateStatus();
        // This must come after updateStatus(), which would otherwise replace the message.
        if (outcome.message.isNotEmpty())
            setStatus (outcome.message);
    }

    void ImportExportDialog::copySelection() { showOutcome (model.copySelection()); }
    void ImportExportDialog::cutSelection() { showOutcome (model.cutSelection()); }
    void ImportExportDialog::paste() { showOutcome (model.paste()); }
    void ImportExportDialog::deleteSelectedPages (Pane pane) { showOutcome (model.deleteSelectedPages (pane)); }
    void ImportExportDialog::clearSelectedSlots() { showOutcome (model.clearSelectedSlots()); }

    void ImportExportDialog::clearSelections()
    {
        model.clearSelections();
        pushSelectionsToViews();
        updateStatus();
    }

    //==============================================================================
    juce::String ImportExportDialog::saveFailedText (const juce::Result& result) const
    {
        // The full path is cut down to the file name to save room in the status row: a message
        // ending in "/shows/b.json" then ends in "b.json".
        return getText ("import_export_save_failed") + ": "
             + result.getErrorMessage().replace (otherFile.getFullPathName(), otherFile.getFileName());
    }

    // Writes what is staged and returns true when nothing is left unsaved, which includes having
    // had nothing to save. The prompts rely on that result: they close the dialog or read another
    // file only on true. The order is the question to the owner, the other file, then the show. A
    // false return leaves the show's changes staged for another try.
    bool ImportExportDialog::applyAndSave()
    {
        if (! model.hasStagedChanges())
            return true;

        // Both flags are read once up front, because the steps below clear the model's own flags
        // while still needing to know what was to be written.
        const bool toShow = model.current.staged, toOther = model.other.staged;
        // Without an owner to take the show's side nothing is written, not even the other file, so
        // a move is not left half done.
        if (toShow && ! onApply)
            return false;

        // A show that would refuse its changes now (something plays, its file cannot be read, or
        // it could not be loaded from them) gets them later: nothing is written, neither file.
        if (toShow && checkApply)
        {
            // An empty answer means that the owner accepts the changes; any other text is the
            // reason for refusing and is shown as the status.
            const auto refusal = checkApply (model.current.configuration);
            if (refusal.isNotEmpty())
            {
                updateStatus();
                setStatus (refusal);
                return false;
            }
        }

        // The other file is written first, and put back as it was when the show's write fails
        // after it (a full disk, a file that cannot be replaced, or an answer that changed since
        // the question): the dialog can undo its own write, but not the owner's, which reloads the
        // show from its file at once. So a move between the two files lands on both sides or on
        // neither, whichever way it went.
        zentrel::ui::exchange::KeptFile otherAsItWas;
        if (toOther)
        {
            // The old content is kept only when the show is to be written after this file. When
            // the other file is written alone, no later step can fail and call for putting it
            // back.
            auto outcome = toShow ? otherAsItWas.keep (otherFile) : juce::Result::ok();
            if (outcome.wasOk())
                outcome = zentrel::ui::exchange::writeConfigurationFile (otherFile, model.other.configuration);
            if (outcome.failed())
            {
                // The file is as it was and the changes stay staged, so nothing is lost.
                updateStatus();
                setStatus (saveFailedText (outcome));
                return false;
            }
        }

        juce::String message;
        juce::StringArray written;
        if (toShow)
        {
            // The owner gets a copy of its own, so later edits in the pane do not reach into what
            // was handed over. The same copy becomes savedCurrent once the write has succeeded.
            const auto applied = zentrel::ui::exchange::deepCopy (model.current.configuration);
            auto result = onApply (applied);
            if (! result.written)
            {
                auto text = result.message.isNotEmpty() ? result.message : getText ("import_export_save_failed");
                if (toOther)
                {
                    // Once the old content is back, the other pane stays staged, because its
                    // changes are no longer in the file. Both sides are then tried again together.
                    auto restored = otherAsItWas.restore();
                    if (restored.failed())
                    {
                        // The other file holds its pane now; the show's side waits for another try.
                        model.other.staged = false;
                        text << " (" << getText ("import_export_save_success") << ": " << otherFile.getFileName() << ")";
                    }
                }
                updateStatus();
                setStatus (text);
                return false;
            }
            model.current.staged = false;
            // A later revert goes back to what has just been written, not to what the dialog was
            // opened with.
            savedCurrent = applied;
            message = result.message;
            written.add (currentFile.getFileName());
        }
        if (toOther)
        {
            model.other.staged = false;
            written.add (otherFile.getFileName());
        }
        // Each side of a move is now in its file, so giving up later changes in the other pane no
        // longer has to revert the show.
        model.movedOutOfCurrent = false;

        // The owner's word on the show comes first; the other file, once written, shows as saved;
        // otherwise the status is the dialog's own again ("Ready").
        updateStatus();
        if (message.isNotEmpty())
            setStatus (message);
        else if (toOther)
            setStatus (getText ("import_export_save_success") + ": " + written.joinIntoString (", "));
        return true;
    }

    // Closes at once when nothing is staged. Otherwise saving closes only after a successful save,
    // not saving closes with the changes dropped, and cancelling returns to the dialog.
    void ImportExportDialog::requestClose()
    {
        if (! model.hasStagedChanges())
        {
            if (onClose)
                onClose();
            return;
        }

        juce::Component::SafePointer<ImportExportDialog> self (this);
        showPrompt (getText ("import_export_unsaved_title"), getText ("import_export_unsaved_message"),
                    [self]
                    {
                        // A failed save keeps the dialog open with its changes.
                        if (self != nullptr && self->applyAndSave() && self->onClose)
                            self->onClose();
                    },
                    [self]
                    {
                        if (self != nullptr && self->onClose)
                            self->onClose();
                    });
    }

    // Shows the question and runs one of the two callbacks after the answer; Cancel passes an
    // empty function, so the prompt just goes away. An earlier prompt is dismissed first, so at
    // most one is open.
    void ImportExportDialog::showPrompt (const juce::String& title, const juce::String& message,
                                         std::function<void()> onSave, std::function<void()> onDontSave)
    {
        dismissPrompt();
        prompt = std::make_unique<UnsavedChangesDialog> (title, message);
        juce::Component::SafePointer<ImportExportDialog> self (this);

        // The prompt goes after its own button handler has returned; then the choice runs.
        auto answer = [self] (std::function<void()> then)
        {
            // Both values are captured by copy, since the prompt and the callbacks stored in it
            // are gone before then is called.
            juce::MessageManager::callAsync ([self, then]
            {
                if (self == nullptr)
                    return;
                // The prompt goes first because then may close the dialog or open another prompt.
                // In the other order this call could reach a deleted dialog or remove the new
                // prompt.
                self->dismissPrompt();
                if (then)
                    then();
            });
        };
        prompt->onSave = [answer, onSave] { answer (onSave); };
        prompt->onDontSave = [answer, onDontSave] { answer (onDontSave); };
        prompt->onCancel = [answer] { answer ({}); };
        prompt->setCentrePosition (getLocalBounds().getCentre());
        addAndMakeVisible (*prompt);
        prompt->toFront (true);
    }

    // Does nothing without a prompt. Otherwise the focus comes back to the dialog, so that
    // keyPressed() gets the keys again; a component that is not showing cannot take the focus,
    // hence the test.
    void ImportExportDialog::dismissPrompt()
    {
        if (prompt == nullptr)
            return;
        removeChildComponent (prompt.get());
        prompt.reset();
        if (isShowing())
            grabKeyboardFocus();
    }

    //==============================================================================
    void ImportExportDialog::showContextMenu (Pane pane, Kind kind)
    {
        // Only the clicked pane and the given kind decide which items are enabled. The actions for
        // copy, cut, paste and clear receive no pane, though, and work from the model's
        // selections.
        const bool hasSelection = kind == Kind::pages ? ! model.pane (pane).selectedPages.empty()
                                                       : ! model.pane (pane).selectedSlots.empty();
        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLook);
        menu.addItem (1, getText ("context_copy"), hasSelection);
        menu.addItem (2, getText ("context_cut"), hasSelection);
        menu.addItem (3, getText ("context_paste"), model.clipboard.ready);
        menu.addSeparator();
        if (kind == Kind::pages)
            menu.addItem (4, getText ("context_delete"), hasSelection);
        else
            menu.addItem (5, getText ("context_clear"), hasSelection);

        juce::Component::SafePointer<ImportExportDialog> self (this);
        // The menu returns at once and answers later, possibly after the dialog has gone, so the
        // handler goes through the safe pointer.
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [self, pane, kind] (int id)
        {
            if (self != nullptr)
                self->handleContextMenuResult (id, pane, kind);
        });
    }

    // The ids match those given in showContextMenu(). A menu dismissed without a choice reports 0,
    // which falls to the default case. Deleting is for pages and clearing for slots, so those two
    // check the kind again.
    void ImportExportDialog::handleContextMenuResult (int id, Pane pane, Kind kind)
    {
        switch (id)
        {
            case 1: copySelection(); break;
            case 2: cutSelection(); break;
            case 3: paste(); break;
            case 4: if (kind == Kind::pages) deleteSelectedPages (pane); break;
            case 5: if (kind == Kind::slots) clearSelectedSlots(); break;
            default: break;
        }
    }

    // JUCE passes a key that a component does not use on to its parent. Every path here returns
    // true to end that, including keys with no meaning in the dialog. While a prompt is open, keys
    // it leaves unused arrive here and are swallowed, so they cannot edit the panes behind it.
    bool ImportExportDialog::keyPressed (const juce::KeyPress& key)
    {
        // The dialog covers the whole window: no key reaches the show behind it (Ctrl+S there would
        // write the show in memory over the file this dialog works on, Space would pause playback).
        if (prompt != nullptr)
            return true;

        if (key == juce::KeyPress::escapeKey)
        {
            clearSelections();
            return true;
        }
        if (key == juce::KeyPress::deleteKey)
        {
            // In pages mode one press deletes from one pane only, and the show's pane comes first
            // when both have a selection. In slots mode a selection in either pane is enough, and
            // the model is not told which.
            if (model.mode == Kind::pages)
            {
                if (! model.current.selectedPages.empty())
                {
                    deleteSelectedPages (Pane::current);
                    return true;
                }
                if (! model.other.selectedPages.empty())
                {
                    deleteSelectedPages (Pane::other);
                    return true;
                }
            }
            else if (! model.current.selectedSlots.empty() || ! model.other.selectedSlots.empty())
            {
                clearSelectedSlots();
                return true;
            }
        }
        if (key.getModifiers().isCtrlDown())
        {
            // With Ctrl held, the text character can be a control code: Ctrl+C may arrive as
            // character 3, which is below a space, so the key code is used instead. Upper-casing
            // lets one comparison serve both "c" and "C".
            const auto c = juce::CharacterFunctions::toUpperCase (key.getTextCharacter() >= ' ' ? key.getTextCharacter()
                                                                                                 : (juce::juce_wchar) key.getKeyCode());
            if (c == 'C') { copySelection(); return true; }
            if (c == 'X') { cutSelection(); return true; }
            if (c == 'V') { paste(); return true; }
        }
        return true;
    }

    void ImportExportDialog::buttonClicked (juce::Button* b)
    {
        if (b == &browseButton)        browseForOtherConfiguration();
        else if (b == &modeButton)     toggleMode();
        else if (b == &applyButton)    applyAndSave();
        else if (b == &closeButton)    requestClose();
        else if (b == &previousCurrent) stepPage (Pane::current, -1);
        else if (b == &nextCurrent)     stepPage (Pane::current, 1);
        else if (b == &previousOther)   stepPage (Pane::other, -1);
        else if (b == &nextOther)       stepPage (Pane::other, 1);
    }

    void ImportExportDialog::comboBoxChanged (juce::ComboBox* box)
    {
        if (box == &currentSelector)
            pageSelected (Pane::current);
        else if (box == &otherSelector)
            pageSelected (Pane::other);
    }

    //==============================================================================
    void ImportExportDialog::paint (juce::Graphics& g)
    {
        // An alpha of 0xcc is 204 of 255, so the window behind shows through at a fifth of its
        // brightness. The panel is inset by 40 pixels and resized() insets the content by 60,
        // which leaves a margin of 20 inside the frame.
        g.fillAll (juce::Colour (0xcc000000));
        const auto panel = getLocalBounds().reduced (40).toFloat();
        g.setColour (Theme::windowBackground());
        g.fillRoundedRectangle (panel, 10.0f);
        g.setColour (Theme::border());
        g.drawRoundedRectangle (panel, 10.0f, 2.0f);
    }

    // Slices rows off the top and bottom and gives the rest to the lists. In a window 1000 wide, w
    // is 880 and each column is 430 with a gap of 20. It is also called directly when content
    // changes, so it must give the same result however often it runs.
    void ImportExportDialog::resized()
    {
        const int w = getWidth() - 120;
        auto area = getLocalBounds().reduced (60);

        const auto titleRow = area.removeFromTop (35);
        titleLabel.setBounds (titleRow);
        guideLabel.setBounds (area.removeFromTop (18));
        area.removeFromTop (10);

        auto header = area.removeFromTop (40).reduced (5);
        const int headingWidth = (w - 20) / 2 - 10;
        currentHeading.setBounds (header.getX(), header.getY(), headingWidth, header.getHeight());
        // The mode and browse buttons lie over the headings.
        otherHeading.setBounds (60 + (w - 20) / 2 + 25, header.getY(), headingWidth, header.getHeight());
        // At a width of 1000 the mode button covers 430 to 570 and the browse button 745 to 935.
        // The other heading spans 515 to 935, so only the 175 pixels between the two buttons are
        // free for its text.
        modeButton.setBounds (60 + (w - 140) / 2, header.getY(), 140, header.getHeight());
        browseButton.setBounds (header.getRight() - 190, header.getY(), 190, header.getHeight());
        placeHeadingText (currentHeading, currentHeading.getX(), modeButton.getX());
        if (! placeHeadingText (otherHeading, modeButton.getRight(), browseButton.getX()))
        {
            // No room for the other heading beside the browse button: the button goes up to the
            // right end of the title row, and the heading has its row to itself.
            browseButton.setBounds (titleRow.getRight() - 5 - 190, titleRow.getCentreY() - header.getHeight() / 2, 190, header.getHeight());
            placeHeadingText (otherHeading, modeButton.getRight(), header.getRight());
        }
        area.removeFromTop (10);

        const int c = (w - 20) / 2;
        auto fileRow = area.removeFromTop (30);
        auto leftFile = fileRow.removeFromLeft (c);
        fileRow.removeFromLeft (20);
        auto rightFile = fileRow;
        currentFileLabel.setBounds (leftFile);
        otherFileLabel.setBounds (rightFile);
        auto placeStepper = [c] (juce::Rectangle<int> column, juce::Button& previous, juce::ComboBox& selector,
                                 juce::Button& next, juce::Label& size)
        {
            auto inner = column.reduced (0, 3);
            previous.setBounds (inner.removeFromLeft (25));
            inner.removeFromLeft (5);
            // A quarter of the column, less 30: a column of 430 gives 107 - 30 = 77. The limit
            // keeps the width from going negative in a narrow window.
            selector.setBounds (inner.removeFromLeft (juce::jmax (0, c / 4 - 30)));
            inner.removeFromLeft (5);
            next.setBounds (inner.removeFromLeft (25));
            size.setBounds (column.removeFromRight (60));
        };
        placeStepper (leftFile, previousCurrent, currentSelector, nextCurrent, currentSizeLabel);
        placeStepper (rightFile, previousOther, otherSelector, nextOther, otherSizeLabel);
        area.removeFromTop (10);

        auto bottom = area.removeFromBottom (40);
        area.removeFromBottom (10);
        auto lists = area;
        auto leftList = lists.removeFromLeft (c);
        lists.removeFromLeft (20);
        auto rightList = lists;
        currentViewport.setBounds (leftList);
        otherViewport.setBounds (rightList);
        // The grids take the same places as the viewports; toggleMode() shows one pair or the
        // other.
        currentSlotGrid.setBounds (leftList);
        otherSlotGrid.setBounds (rightList);
        for (auto [viewport, list] : { std::pair { &currentViewport, &currentPageList }, std::pair { &otherViewport, &otherPageList } })
        {
            // The list knows its height only once it has its width.
            list->setSize (viewport->getWidth(), list->getHeight());
            const int content = list->getContentHeight();
            // The scroll bar's width is taken off only when the content is taller than the
            // viewport and the bar appears, so the bar does not cover the rows.
            const int width = viewport->getWidth() - (content > viewport->getHeight() ? viewport->getScrollBarThickness() : 0);
            // The list is at least as tall as its viewport, so it also fills the space below its
            // last row.
            list->setSize (juce::jmax (0, width), juce::jmax (content, viewport->getHeight()));
        }

        auto buttons = bottom;
        closeButton.setBounds (buttons.removeFromRight (120).reduced (5));
        buttons.removeFromRight (10);
        applyButton.setBounds (buttons.removeFromRight (150).reduced (5));
        statusLabel.setBounds (bottom);
        // This must follow the placing of the Apply button and the status label, whose positions
        // it reads.
        placeStatusText();

        // Keeps an open prompt in the middle when the window changes size.
        if (prompt != nullptr)
            prompt->setCentrePosition (getLocalBounds().getCentre());
    }

    bool ImportExportDialog::placeHeadingText (juce::Label& heading, int freeLeft, int freeRight)
    {
        // A heading stays centred on its half of the row when its text keeps clear of the mode and
        // browse buttons that lie over it; otherwise its text is centred in the part of the row
        // between them (its bounds stay as they are). False when that part is too narrow for it.
        const auto bounds = heading.getBounds();
        // Rounded up so that a fraction of a pixel does not cut the text, plus 5 pixels of border
        // on each side.
        const int textWidth = (int) std::ceil (heading.getFont().getStringWidthFloat (heading.getText())) + labelBorder.getLeftAndRight();
        const int left = bounds.getCentreX() - textWidth / 2;
        if (left >= freeLeft && left + textWidth <= freeRight)
        {
            heading.setBorderSize (labelBorder);
            return true;
        }
        // The free space is limited to the heading's own bounds. For a heading from 515 to 935
        // with 570 to 745 free, the left border becomes 570 - 515 + 5 = 60 and the right one 935 -
        // 745 + 5 = 195. The text is then centred between the buttons, and it fits when it needs
        // no more than 175 pixels, border included.
        freeLeft = juce::jmax (freeLeft, bounds.getX());
        freeRight = juce::jmin (freeRight, bounds.getRight());
        heading.setBorderSize ({ 1, freeLeft - bounds.getX() + labelBorder.getLeft(), 1, bounds.getRight() - freeRight + labelBorder.getRight() });
        return freeRight - freeLeft >= textWidth;
    }

    // The border depends on the length of the text, so it is worked out anew with each change.
    void ImportExportDialog::setStatus (const juce::String& text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
        placeStatusText();
    }

    void ImportExportDialog::placeStatusText()
    {
        // The status label spans the whole bottom row, and Apply & Save and Close lie over its
        // right end. A text that keeps clear of them stays centred on the row; a longer one (the
        // reason a save failed) takes the part of the row left of the buttons, on two lines when
        // it needs them, so that no word of it is hidden under a button.
        const int row = statusLabel.getWidth();
        // In a window 1000 wide the label spans 60 to 940 and the Apply button starts at 665, so
        // 940 - 665 + 5 = 280 pixels are covered. Before the first layout the width is 0 and the
        // limit gives 0; resized() puts that right later.
        const int covered = juce::jlimit (0, row, statusLabel.getRight() - applyButton.getX() + labelBorder.getRight());
        const auto textWidth = statusLabel.getFont().getStringWidthFloat (statusLabel.getText());
        // Centred text loses the covered width on both sides, hence twice: 880 - 2 * 280 leaves
        // 320 pixels. A text of that width runs from 340 to 660 and ends 5 pixels before the
        // button.
        const bool fitsCentred = textWidth <= (float) (row - 2 * covered);
        // The wider right border moves longer text into the space left of the buttons. The row's
        // 40 pixels less 2 of border leave 38, enough for two lines of the 15 pixel font.
        statusLabel.setBorderSize (fitsCentred ? labelBorder : juce::BorderSize<int> (1, labelBorder.getLeft(), 1, covered));
    }
}
