/*
 * Shows a modeless-looking panel about a newer version and turns its two buttons into calls the
 * owner supplies. The constructor keeps its own copy of the version information, wires the buttons
 * and sets the size, which lays them out. The download button passes the address through the web
 * address test and on to either `openUrl` or `onUnsafeAddress`, then both buttons end in
 * `onClose`. Painting reads the copy and places its text at fixed heights, so it relies on the
 * fixed dialog size.
 */
#include "ui/exchange/UpdateNotificationDialog.h"
#include "ui/exchange/ProductLogo.h"

#include "app/DesktopLauncher.h"
#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    UpdateNotificationDialog::UpdateNotificationDialog (const VersionInfo& versionInfo, std::function<void()> closeFunction)
        : info (versionInfo), onClose (std::move (closeFunction))
    {
        openUrl = [] (const juce::String& address) { return DesktopLauncher::open (address); };
        logo = makeProductLogo();

        DialogForm::showButtonPair (*this, downloadButton, getText ("download_update"), downloadLookAndFeel,
                                    remindLaterButton, getText ("remind_later"), remindLookAndFeel);
        downloadButton.onClick = [this] { openDownloadPage(); };
        remindLaterButton.onClick = [this] { if (onClose) onClose(); };

        // Comes last because the size change calls resized(), which places the buttons.
        setSize (width, height);
    }

    UpdateNotificationDialog::~UpdateNotificationDialog()
    {
        // Members are destroyed in reverse order, so the look-and-feels, declared after the
        // buttons, go first; the buttons must let go of them here.
        downloadButton.setLookAndFeel (nullptr);
        remindLaterButton.setLookAndFeel (nullptr);
    }

    bool UpdateNotificationDialog::isSafeDownloadAddress (const juce::String& address)
    {
        // No blanks or control characters, which a launcher or browser might read as more than
        // one address; a scheme of http or https followed by a host.
        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= ' ' || *p == 0x7f)
                return false;
        // Lower case serves the test only; the opener gets the address as written, since the case
        // of a path can matter.
        const auto lower = address.toLowerCase();
        // Any other scheme leaves `rest` empty, so the host is empty too and the address is
        // refused.
        const auto rest = lower.startsWith ("https://") ? lower.substring (8)
                        : lower.startsWith ("http://") ? lower.substring (7) : juce::String();
        const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                              .upToFirstOccurrenceOf ("?", false, false)
                              .upToFirstOccurrenceOf ("#", false, false)
                              .fromLastOccurrenceOf ("@", false, false)
                              .upToLastOccurrenceOf (":", false, false);
        return host.isNotEmpty() && ! host.startsWithChar ('-');
    }

    void UpdateNotificationDialog::openDownloadPage()
    {
        // Tested here and not in `openUrl`, so a replaced opener also gets only addresses that
        // pass.
        if (isSafeDownloadAddress (info.downloadUrl))
        {
            if (openUrl)
                openUrl (info.downloadUrl);
        }
        else if (onUnsafeAddress)
        {
            onUnsafeAddress (info.downloadUrl);
        }
        // Runs for a refused address too, and last, because the owner may delete the dialog in
        // this call.
        if (onClose)
            onClose();
    }

    void UpdateNotificationDialog::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        const int h = getHeight();

        DialogForm::paintPanel (g, getLocalBounds());

        if (logo != nullptr)
            logo->drawWithin (g, { (float) (w - 120) / 2.0f, 30.0f, 120.0f, 120.0f }, juce::RectanglePlacement::centred, 1.0f);

        const auto heading = Theme::pick (0xff2a2a2a, 0xffffffff);
        g.setColour (heading);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText (getText ("update_available_title"), 0, 160, w, 30, juce::Justification::centred, true);

        g.setColour (juce::Colour (0xffaaaaaa));
        g.setFont (juce::Font (14.0f));
        g.drawText (getText ("new_version_available"), 0, 195, w, 25, juce::Justification::centred, true);

        g.setColour (juce::Colour (0xff8ca2b3));
        g.drawText (getText ("current_version") + ": " + VersionChecker::currentVersion, 20, 235, w - 40, 20, juce::Justification::centred, true);
        g.drawText (getText ("latest_version") + ": " + info.latestVersion, 20, 255, w - 40, 20, juce::Justification::centred, true);

        if (! info.changelog.isEmpty())
        {
            g.setColour (heading);
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText (getText ("whats_new") + ":", 20, 290, w - 40, 20, juce::Justification::centredLeft, true);

            // No limit and no scrolling: lines beyond the seventh run under the buttons and are cut
            // off at the bottom edge.
            g.setColour (juce::Colour (0xffaaaaaa));
            g.setFont (juce::Font (12.0f));
            for (int i = 0; i < info.changelog.size() && 315 + 22 * i < h; ++i)
                g.drawText (info.changelog[i], 30, 315 + 22 * i, w - 60, 18, juce::Justification::centredLeft, true);
        }
    }

    void UpdateNotificationDialog::resized()
    {
        // Two buttons of 180 with a gap of 10 make 370; at width 400 they start at 15 and 205.
        const int x0 = (getWidth() - 370) / 2;
        const int y = getHeight() - 55;
        remindLaterButton.setBounds (x0, y, 180, 35);
        downloadButton.setBounds (x0 + 190, y, 180, 35);
    }
}
