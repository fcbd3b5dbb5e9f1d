/*
 * Lays out and draws a panel of fixed size with a logo, a description, a version line and two
 * buttons. A status text given from outside is stored, triggers a repaint and is joined to the
 * version when the panel is next drawn. Clicks are only passed on to the owner's callbacks.
 */
#include "ui/exchange/AboutDialog.h"
#include "ui/exchange/ProductLogo.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    AboutDialog::AboutDialog()
    {
        logo = makeProductLogo();

        DialogForm::showButtonPair (*this, closeButton, getText ("about_close"), closeLookAndFeel,
                                    checkUpdatesButton, getText ("about_check_updates"), checkLookAndFeel);
        // The callback is looked up at the click, so the owner may set it after construction;
        // while it is unset, a click does nothing.
        closeButton.onClick = [this] { if (onClose) onClose(); };
        checkUpdatesButton.onClick = [this] { if (onCheckForUpdates) onCheckForUpdates(); };

        // Comes last because it calls resized(), which places the buttons.
        setSize (width, height);
    }

    AboutDialog::~AboutDialog()
    {
        // The look-and-feel members are declared after the buttons and so destroyed before them;
        // the buttons must let go of them first.
        closeButton.setLookAndFeel (nullptr);
        checkUpdatesButton.setLookAndFeel (nullptr);
    }

    void AboutDialog::setUpdateStatus (const juce::String& status)
    {
        updateStatus = status;
        repaint();
    }

    juce::String AboutDialog::getVersionLine() const
    {
        auto line = getText ("about_version");
        if (updateStatus.isNotEmpty())
            line << " - " << updateStatus;
        return line;
    }

    void AboutDialog::paint (juce::Graphics& g)
    {
        const auto w = (float) getWidth();

        DialogForm::paintPanel (g, getLocalBounds());

        // At a width of 400 the logo spans x 100 to 300 and ends at y 240, just above the
        // description.
        if (logo != nullptr)
            logo->drawWithin (g, { (w - 200.0f) / 2.0f, 40.0f, 200.0f, 200.0f }, juce::RectanglePlacement::centred, 1.0f);

        g.setColour (juce::Colour (0xffaaaaaa));
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (getText ("about_description"), 20, 250, getWidth() - 40, 50, juce::Justification::centred, 3);

        g.setColour (juce::Colour (0xff8ca2b3));
        g.setFont (juce::Font (16.0f));
        g.drawText (getVersionLine(), 0, 310, getWidth(), 25, juce::Justification::centred, true);
    }

    void AboutDialog::resized()
    {
        checkUpdatesButton.setBounds ((getWidth() - 150) / 2, 345, 150, 28);
        closeButton.setBounds ((getWidth() - 100) / 2, getHeight() - 50, 100, 30);
    }
}
