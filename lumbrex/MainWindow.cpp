#include "lumbrex/MainWindow.h"

#include "lumbrex/MainComponent.h"

namespace lumbrex
{
    MainWindow::MainWindow (const juce::String&, const juce::String& commandLine)
        : juce::DocumentWindow ("Zentrel: Lumbrex", juce::Colour (0xff1a1a1a), juce::DocumentWindow::allButtons, false)
    {
        // The native title bar is chosen before the window reaches the desktop: a first peer
        // without it would be made and torn down again, and its decoration hints upset X servers
        // that run without a window manager.
        setUsingNativeTitleBar (true);
        addToDesktop();
        setContentOwned (new MainComponent(), true);
        setResizable (true, true);
        centreWithSize (700, 280);

        const auto icon = createIcon();
        if (icon.isValid())
        {
            setIcon (icon);
            if (auto* peer = getPeer())
                peer->setIcon (icon);
        }

        setVisible (true);

        if (commandLine.isNotEmpty())
            getMainComponent().applyCommandLine (commandLine);
    }

    void MainWindow::closeButtonPressed()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    MainComponent& MainWindow::getMainComponent()
    {
        auto* content = dynamic_cast<MainComponent*> (getContentComponent());
        jassert (content != nullptr);
        return *content;
    }

    juce::Image MainWindow::createIcon()
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff1f6feb));
        g.fillRoundedRectangle (4.0f, 4.0f, 56.0f, 56.0f, 10.0f);

        juce::Path play;
        play.addTriangle (24.0f, 18.0f, 24.0f, 46.0f, 46.0f, 32.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (play);
        return image;
    }
}
