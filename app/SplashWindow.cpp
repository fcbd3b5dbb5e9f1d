#include "app/SplashWindow.h"
#include "ZentrelBinaryData.h"

namespace zentrel::app
{
    std::function<void (const juce::String&)> startupStatusCallback;

    namespace
    {
        // A sans face that the setup installs, looked up once; else the framework's default sans.
        const juce::String& splashFace()
        {
            static const juce::String face = []
            {
                const auto installed = juce::Font::findAllTypefaceNames();
                for (auto* name : { "Noto Sans", "DejaVu Sans" })
                    if (installed.contains (name))
                        return juce::String (name);
                return juce::Font::getDefaultSansSerifFontName();
            }();
            return face;
        }

        // A staircase of outlined tiles with one filled tile that carries a note: the product mark.
        void drawFallbackFigure (juce::Graphics& g, int w)
        {
            const int cells[][2] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 0, 2 } }; // column, row
            for (auto& cell : cells)
            {
                const float x = (float) (w / 2 - 78 + 78 * cell[0]);
                const float y = (float) (122 + 78 * cell[1]);
                if (cell[0] == 1 && cell[1] == 1)
                {
                    g.setColour (juce::Colour (SplashWindow::accentColour));
                    g.fillRect (x, y, 70.0f, 70.0f);
                    juce::Path note;
                    note.addEllipse (x + 22.0f, y + 45.0f, 16.0f, 12.0f);
                    note.addRectangle (x + 38.0f, y + 20.0f, 3.0f, 25.0f);
                    g.setColour (juce::Colours::white);
                    g.fillPath (note);
                }
                else
                {
                    g.setColour (juce::Colour (SplashWindow::textColour));
                    g.drawRect (juce::Rectangle<float> (x, y, 70.0f, 70.0f), 3.0f);
                }
            }
        }
    }

    // The window itself: a frameless desktop component that only paints.
    class SplashWindow::Window : public juce::Component
    {
    public:
        explicit Window (const SplashWindow& ownerIn) : owner (ownerIn)
        {
            productImage = loadProductImage();
            setOpaque (false);
            setSize (width, height);
            setAlwaysOnTop (true);

            if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            {
                const auto screen = display->totalArea;
                setTopLeftPosition (screen.getX() + (screen.getWidth() - width) / 2,
                                    screen.getY() + (screen.getHeight() - height) / 2);
            }

            // No frame, no taskbar entry, never takes the keyboard focus from the main window.
            addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override
        {
            // Rounded corners of 10 pixels (a corner ellipse of 20 x 20), as the window's outline.
            juce::Path outline;
            outline.addRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
            g.reduceClipRegion (outline);
            paintContent (g, getWidth(), getHeight(), owner.status, productImage);
        }

    private:
        const SplashWindow& owner;
        juce::Image productImage;
    };

    SplashWindow& SplashWindow::getInstance()
    {
        static SplashWindow instance;
        return instance;
    }

    SplashWindow::~SplashWindow()
    {
        close();
    }

    void SplashWindow::show()
    {
        if (window != nullptr)
            return;

        // Without a display (a headless start) there is nothing to show; start-up goes on.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;

        window = std::make_unique<Window> (*this);
        pumpMessages();
    }

    void SplashWindow::setStatus (const juce::String& text)
    {
        status = text;
        if (window == nullptr)
            return;

        window->repaint();
        if (auto* peer = window->getPeer())
            peer->performAnyPendingRepaintsNow();
        pumpMessages();
    }

    void SplashWindow::keepOnTop()
    {
        if (window != nullptr)
            window->toFront (false);
    }

    void SplashWindow::close()
    {
        window.reset();
    }

    void SplashWindow::pumpMessages()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || ! mm->isThisTheMessageThread())
            return;
        // Runs what is waiting, for at most a few milliseconds.
        mm->runDispatchLoopUntil (5);
    }

    juce::Font SplashWindow::font (float pixels, bool bold)
    {
        juce::Font font (splashFace(), pixels, bold ? juce::Font::bold : juce::Font::plain);

        // The framework sizes a font by its height, ascent plus descent, which is more than the
        // em that a size in pixels names (more than a third more for Noto Sans), so a font of
        // that height draws its letters smaller than asked. The em space is one em wide by
        // definition: its width in font heights is the em's share of the height.
        const auto emPerHeight = font.getTypefacePtr()->getStringWidth (juce::String::charToString ((juce::juce_wchar) 0x2003));
        if (emPerHeight > 0.5f && emPerHeight <= 1.0f) // else no em space to go by: the height stays
            font.setHeight (pixels / emPerHeight);
        return font;
    }

    juce::Image SplashWindow::loadProductImage()
    {
        int size = 0;
        if (auto* data = ZentrelBinaryData::getNamedResource ("zentrel_icon_flat_png", size))
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
        return {};
    }

    void SplashWindow::paintContent (juce::Graphics& g, int w, int h, const juce::String& statusText,
                                     const juce::Image& productImage)
    {
        g.setColour (juce::Colour (backgroundColour));
        g.fillRect (0, 0, w, h);

        if (productImage.isValid())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (productImage, juce::Rectangle<float> ((float) (w / 2 - 140), 60.0f, 280.0f, 280.0f));
        }
        else
        {
            drawFallbackFigure (g, w);
        }

        g.setColour (juce::Colour (textColour));
        g.setFont (font (24.0f, true));
        g.drawFittedText (versionText, juce::Rectangle<int> (20, 420, w - 40, 40), juce::Justification::centredTop, 1);

        // The status wraps inside its 60-pixel-high box and is clipped there.
        const juce::Rectangle<int> statusArea (20, 520, w - 40, 60);
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (statusArea);
        juce::AttributedString text;
        text.setJustification (juce::Justification::centredTop);
        text.setWordWrap (juce::AttributedString::byWord);
        text.append (statusText, font (14.0f, false), juce::Colour (textColour));
        juce::TextLayout layout;
        layout.createLayout (text, (float) statusArea.getWidth());
        layout.draw (g, statusArea.toFloat().withHeight (juce::jmax ((float) statusArea.getHeight(), layout.getHeight())));
    }
}
