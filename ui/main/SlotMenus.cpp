#include "ui/main/SlotMenus.h"
#include "app/ConfirmDialogs.h"
#include "app/LookAndFeels.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    namespace
    {
        // The look-and-feels the slot menus and dialogs share, made on first use and dropped when
        // JUCE shuts down. The menu colours follow the theme each time a menu is built.
        struct SharedLooks : public juce::DeletedAtShutdown
        {
            ~SharedLooks() override { clearSingletonInstance(); }

            Windows11MenuLookAndFeel menu;
            UnifiedButtonLookAndFeel primary { UnifiedButtonLookAndFeel::primary };
            UnifiedButtonLookAndFeel secondary { UnifiedButtonLookAndFeel::secondary };

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedLooks)
        };

        JUCE_IMPLEMENT_SINGLETON (SharedLooks)

        // A desktop window of the dialog's size, centred over the window that holds the slot. It owns
        // the dialog, is modal while open and deletes itself when the modal state ends.
        class ClearConfirmationHost : public juce::Component
        {
        public:
            explicit ClearConfirmationHost (std::function<void()> onYesToUse)
                : dialog (getText ("clear_slot_title"), getText ("clear_slot_message"),
                          getText ("clear_slot_ok"), getText ("clear_slot_cancel")),
                  onYes (std::move (onYesToUse))
            {
                addAndMakeVisible (dialog);
                setSize (dialog.getWidth(), dialog.getHeight());

                dialog.onYes = [this]
                {
                    if (onYes)
                        onYes();
                    close();
                };
                dialog.onNo = [this] { close(); };
            }

            void resized() override
            {
                dialog.setCentrePosition (getLocalBounds().getCentre());
            }

        private:
            void close()
            {
                exitModalState (0);
                setVisible (false);
            }

            ConfirmDialog dialog;
            std::function<void()> onYes;
        };
    }

    namespace SlotMenus
    {
        juce::LookAndFeel& lookAndFeel()
        {
            auto& menu = SharedLooks::getInstance()->menu;
            menu.updateColours();
            return menu;
        }

        void styleRenameWindow (juce::AlertWindow& window, const juce::String& currentTitle)
        {
            const bool light = lightThemeFlag != 0;
            window.setColour (juce::AlertWindow::backgroundColourId, juce::Colour (light ? 0xffffffff : 0xff2d2d2d));
            window.setColour (juce::AlertWindow::textColourId, light ? juce::Colour (0xff2a2a2a) : juce::Colours::white);
            window.setColour (juce::AlertWindow::outlineColourId, juce::Colour (light ? 0xffd0d0d0 : 0xff444444));

            window.addTextEditor ("name", currentTitle, {});
            if (auto* editor = window.getTextEditor ("name"))
            {
                editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (light ? 0xffe8e8e8 : 0xff3a3a3a));
                editor->setColour (juce::TextEditor::textColourId, light ? juce::Colour (0xff2a2a2a) : juce::Colours::white);
                editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (light ? 0xffd0d0d0 : 0xff444444));
                editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (light ? 0xff0066cc : 0xff4a90e2));
                editor->applyColourToAllText (light ? juce::Colour (0xff2a2a2a) : juce::Colours::white);
                editor->selectAll();
            }

            window.addButton (getText ("button_ok"), 1, juce::KeyPress (juce::KeyPress::returnKey));
            window.addButton (getText ("button_cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

            // Both buttons side by side in the middle of the window.
            juce::Array<juce::TextButton*> buttons;
            for (auto* child : window.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (b);
            if (buttons.size() == 2)
            {
                auto* looks = SharedLooks::getInstance();
                buttons[0]->setLookAndFeel (&looks->primary);
                buttons[1]->setLookAndFeel (&looks->secondary);
                const int okX = (window.getWidth() - 210) / 2;
                buttons[0]->setTopLeftPosition (okX, buttons[0]->getY());
                buttons[1]->setTopLeftPosition (okX + 110, buttons[1]->getY());
            }
        }

        void showClearConfirmation (juce::Component& button, std::function<void()> onYes)
        {
            auto* top = button.getTopLevelComponent();
            auto* host = new ClearConfirmationHost (std::move (onYes));

            // Over the middle of the slot's window, wherever that window lies: placed by the desktop's
            // origin instead, the question would stand on another screen when the window is on a
            // second one, while the program waits for its answer.
            const auto area = (top != nullptr && top->isOnDesktop()) ? top->getScreenBounds()
                                                                      : juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                                                                            ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                                                                            : juce::Rectangle<int> (0, 0, 800, 600);
            host->setCentrePosition (area.getCentre());
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            host->toFront (true);
            host->enterModalState (true, nullptr, true);
        }
    }
}
