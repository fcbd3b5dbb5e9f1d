// The editors the settings open, in a main window of the sizes the program meets (900 x 700 where
// no window manager makes it fill the screen, 1280 x 720 filled, a large one) and on the screen
// this program runs on: their title and OK/Cancel always in full view with their labels' room,
// their specified size kept where the room has it, and OK working after their body was scrolled.
// The program runs twice, on a large screen and on a 1280 x 720 one (tests/ui_settings).
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/DisplayConnection.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/settings/SettingsDialog.h"

#include <functional>
#include <memory>

using namespace zentrel::app;
using namespace zentrel::ui::settings;
using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;

namespace
{
    juce::Rectangle<int> screenArea()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }

    // What an operator sees of a component: its screen bounds, clipped by every parent's and by
    // the screen.
    juce::Rectangle<int> seenPart (juce::Component& c)
    {
        auto seen = c.getScreenBounds();
        for (auto* parent = c.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
            seen = seen.getIntersection (parent->getScreenBounds());
        return seen.getIntersection (screenArea());
    }

    // A real click of the pointer, wherever the window stands.
    void clickAt (juce::Point<int> point)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start ("xdotool mousemove " + juce::String (point.x) + " " + juce::String (point.y) + " click 1"));
        xdotool.waitForProcessToFinish (5000);
    }

    // An editor as it shows: its title (none for the MIDI message editor), OK, Cancel and body.
    struct Shown
    {
        juce::Component* editor = nullptr;
        juce::Component* title = nullptr;
        juce::Button* ok = nullptr;
        juce::Button* cancel = nullptr;
        juce::Viewport* body = nullptr;
        juce::Point<int> fullSize;
        juce::Point<int> buttonSize;
        int wholeBodyHeight = 0;   // the editor's height from which its body shows whole
    };

    template <typename Editor>
    Shown shown (Editor* editor, juce::Component* title, juce::Point<int> buttonSize)
    {
        if (editor == nullptr)
            return {};
        return { editor, title, &editor->okButton, &editor->cancelButton, &editor->body.getViewport(),
                 { Editor::defaultWidth, Editor::defaultHeight }, buttonSize, editor->body.getFullSize().y };
    }

    void press (juce::Button& button)
    {
        button.triggerClick();
        zentrel::test::deliverPostedMessages();
    }

    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        zentrel::test::deliverPostedMessages();
    }

    struct EditorCase
    {
        const char* name;
        // Opens the editor in the settings dialog and fills what its OK needs.
        std::function<Shown (SettingsDialog&)> open;
        // Whether the editor is still open.
        std::function<bool (SettingsDialog&)> isOpen;
    };

    void PrintTo (const EditorCase& c, std::ostream* os) { *os << c.name; }

    OSCHostDialog* hostEditor (SettingsDialog& d) { return d.getOscTab().getHostDialog(); }
    MIDIDeviceDialog* deviceEditor (SettingsDialog& d) { return d.getMidiTab().getDeviceDialog(); }
    MQTTBrokerDialog* brokerEditor (SettingsDialog& d) { return d.getMqttTab().getBrokerDialog(); }

    std::vector<EditorCase> editorCases()
    {
        return {
            { "osc_host",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::oscTab);
                  press (d.getOscTab().addButton);
                  auto* e = hostEditor (d);
                  if (e != nullptr)
                  {
                      type (e->nameEditor, "Desk");
                      type (e->addressEditor, "127.0.0.1");
                  }
                  return shown (e, e != nullptr ? &e->titleLabel : nullptr, { 120, 45 });
              },
              [] (SettingsDialog& d) { return hostEditor (d) != nullptr; } },
            { "osc_endpoint",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::oscTab);
                  press (d.getOscTab().addButton);
                  if (auto* host = hostEditor (d))
                  {
                      press (host->addButton);
                      if (auto* e = host->getEndpointDialog())
                      {
                          type (e->addressEditor, "/go");
                          return shown (e, &e->titleLabel, { 100, 50 });
                      }
                  }
                  return Shown {};
              },
              [] (SettingsDialog& d) { return hostEditor (d) != nullptr && hostEditor (d)->getEndpointDialog() != nullptr; } },
            { "midi_device",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::midiTab);
                  press (d.getMidiTab().addDeviceButton);
                  auto* e = deviceEditor (d);
                  if (e != nullptr)
                  {
                      type (e->nameEditor, "Console");
                      e->connectionBox.setSelectedId (2, juce::sendNotificationSync);
                      type (e->hostEditor, "127.0.0.1");
                      type (e->networkPortEditor, "5004");
                  }
                  return shown (e, e != nullptr ? &e->titleLabel : nullptr, { 120, 45 });
              },
              [] (SettingsDialog& d) { return deviceEditor (d) != nullptr; } },
            { "midi_message",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::midiTab);
                  press (d.getMidiTab().addDeviceButton);
                  if (auto* device = deviceEditor (d))
                  {
                      press (device->addButton);
                      return shown (device->getMessageDialog(), nullptr, { 120, 50 });
                  }
                  return Shown {};
              },
              [] (SettingsDialog& d) { return deviceEditor (d) != nullptr && deviceEditor (d)->getMessageDialog() != nullptr; } },
            { "midi_mapping",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::midiTab);
                  press (d.getMidiTab().addMappingButton);
                  auto* e = d.getMidiTab().getMappingDialog();
                  return shown (e, e != nullptr ? &e->titleLabel : nullptr, { 100, 50 });
              },
              [] (SettingsDialog& d) { return d.getMidiTab().getMappingDialog() != nullptr; } },
            { "mqtt_broker",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::mqttTab);
                  press (d.getMqttTab().addButton);
                  auto* e = brokerEditor (d);
                  return shown (e, e != nullptr ? &e->titleLabel : nullptr, { 100, 40 });
              },
              [] (SettingsDialog& d) { return brokerEditor (d) != nullptr; } },
            { "mqtt_message",
              [] (SettingsDialog& d)
              {
                  d.selectTab (SettingsDialog::mqttTab);
                  press (d.getMqttTab().addButton);
                  if (auto* broker = brokerEditor (d))
                  {
                      press (broker->addButton);
                      if (auto* e = broker->getMessageDialog())
                          return shown (e, &e->titleLabel, { 100, 40 });
                  }
                  return Shown {};
              },
              [] (SettingsDialog& d) { return brokerEditor (d) != nullptr && brokerEditor (d)->getMessageDialog() != nullptr; } },
        };
    }

    // The program's main window without a title bar, at the top left of the screen, with the
    // settings dialog in it as the program sizes and places it there.
    struct MainWindowWithSettings
    {
        explicit MainWindowWithSettings (juce::Point<int> size)
        {
            window.setBounds (screenArea().getX(), screenArea().getY(), size.x, size.y);
            window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            window.setVisible (true);
            window.addAndMakeVisible (dialog);
            dialog.setSize (juce::jmin (SettingsDialog::defaultWidth, juce::jmax (400, size.x - 20)),
                            juce::jmin (SettingsDialog::defaultHeight, juce::jmax (400, size.y - 20)));
            dialog.setCentrePosition (window.getLocalBounds().getCentre());
            pumpMessages (50);
        }

        ~MainWindowWithSettings()
        {
            window.removeChildComponent (&dialog);
            window.removeFromDesktop();
        }

        struct PrepareDisplay { PrepareDisplay() { DisplayConnection::open(); } } prepareDisplay;
        juce::Component window;
        juce::AudioDeviceManager mainDevices, monitorDevices;
        SettingsDialog dialog { mainDevices, monitorDevices, nullptr, nullptr };
    };

    class EditorsFit : public ::testing::TestWithParam<EditorCase>
    {
    protected:
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
            ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
            languageFlag = 0;
            lightThemeFlag = 0;
        }

        void TearDown() override { pumpMessages (20); }
    };
}

TEST_P (EditorsFit, TitleAndButtonsStayInViewAndOkWorksAfterScrolling)
{
    const auto& c = GetParam();
    const auto screen = screenArea();
    ASSERT_FALSE (screen.isEmpty());

    // The large window only where the screen has room for it.
    for (const juce::Point<int> size : { juce::Point<int> (900, 700), juce::Point<int> (1280, 720), juce::Point<int> (1600, 1000) })
    {
        if (size.x > screen.getWidth() || size.y > screen.getHeight())
            continue;
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + " window on a "
                      + juce::String (screen.getWidth()) + " x " + juce::String (screen.getHeight()) + " screen");

        MainWindowWithSettings main (size);
        const auto s = c.open (main.dialog);
        ASSERT_NE (s.editor, nullptr);
        pumpMessages (50);

        // The room it had: its parent, or for a window of its own the screen.
        const auto room = s.editor->isOnDesktop() ? screen : s.editor->getParentComponent()->getLocalBounds();
        const auto expected = juce::Point<int> (juce::jmin (s.fullSize.x, room.getWidth()), juce::jmin (s.fullSize.y, room.getHeight()));
        EXPECT_EQ (s.editor->getWidth(), expected.x);
        EXPECT_EQ (s.editor->getHeight(), expected.y);
        if (size.y >= 1000)
        {
            EXPECT_EQ (juce::Point<int> (s.editor->getWidth(), s.editor->getHeight()), s.fullSize) << "the full size is kept";
        }

        for (auto* part : { s.title, (juce::Component*) s.ok, (juce::Component*) s.cancel })
        {
            if (part != nullptr)
            {
                EXPECT_EQ (seenPart (*part), part->getScreenBounds()) << "cut off: " << part->getScreenBounds().toString();
            }
        }
        for (auto* button : { s.ok, s.cancel })
        {
            EXPECT_EQ (button->getWidth(), s.buttonSize.x);
            EXPECT_EQ (button->getHeight(), s.buttonSize.y);
        }

        // A body that lost height scrolls over all of it instead of squeezing it.
        auto& body = *s.body;
        if (s.editor->getHeight() < s.wholeBodyHeight)
        {
            EXPECT_GT (body.getViewedComponent()->getHeight(), body.getViewHeight());
        }
        body.setViewPosition (body.getViewedComponent()->getWidth(), body.getViewedComponent()->getHeight());
        pumpMessages (20);

        ASSERT_TRUE (c.isOpen (main.dialog));
        clickAt (s.ok->getScreenBounds().getCentre());
        EXPECT_TRUE (waitUntil ([&] { return ! c.isOpen (main.dialog); }, 3000)) << "OK did not close the editor";
    }
}

INSTANTIATE_TEST_SUITE_P (SettingsEditors, EditorsFit, ::testing::ValuesIn (editorCases()),
                          [] (const ::testing::TestParamInfo<EditorCase>& p) { return std::string (p.param.name); });
