#include "lumbrex/MainWindow.h"

#include "lumbrex/CommandLine.h"
#include "lumbrex/MainComponent.h"
#include "lumbrex/Texts.h"

#include "LumbrexBinaryData.h"

namespace lumbrex
{
    MainWindow::MainWindow (const juce::String&, const juce::StringArray& arguments)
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

        // Read from the arguments themselves: joined into one line and split again, a file name
        // with a quote and a blank after it (my "best show.json) would fall apart.
        if (! arguments.isEmpty())
            getMainComponent().applyCommandLine (parseArguments (arguments));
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
        int size = 0;
        if (const auto* data = LumbrexBinaryData::getNamedResource ("zentrel_icon_mini_png", size); data != nullptr && size > 0)
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
        return {};
    }
}
