// The small dialogs as the user sees them: every child component with its type, name, bounds, text,
// font, colours and look, and the keyboard focus order, in both themes, at the size their owner
// gives them and at a smaller one. Each dialog is compared with its table in layouts/; a change
// of how a dialog is built that moves, restyles or drops anything shows there.
//
// ZENTREL_UPDATE_LAYOUTS=1 writes the tables anew instead of comparing (only after a change of a
// dialog that is meant to be seen). ZENTREL_LAYOUT_SNAPSHOTS=<folder> also writes a picture of
// each dialog there, for comparing the painting by eye or byte by byte.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/LookAndFeels.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/main/NewPageDialog.h"
#include "ui/settings/AdminLockDialogs.h"
#include "ui/settings/MIDIDialogs.h"
#include "ui/settings/MQTTDialogs.h"
#include "ui/settings/OSCDialogs.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/SlotEditDialog.h"

#include <cxxabi.h>

#include <functional>
#include <memory>
#include <vector>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::settings;
using namespace zentrel::ui::slot_editor;

namespace
{
    // Demangles through the compiler's C++ ABI, so the tables read `juce::Label` style names and
    // not mangled ones. When demangling fails the raw name is used, so a component line still
    // names its type.
    juce::String typeName (const std::type_info& type)
    {
        int status = 0;
        // `__cxa_demangle` returns a buffer from `malloc`, hence `std::free` as the deleter; a
        // plain `delete` would not match it.
        std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), std::free);
        return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (type.name());
    }

    // Puts a text between quotes on a single line, because the tables are compared line by line
    // and a line break inside a text would split its entry. The backslash is escaped first: done
    // later, it would double the backslashes the other replacements have just added.
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r").replace ("\"", "\\\"") + "\"";
    }

    // Height with two decimals, then style letters, then the typeface only where it differs from
    // JUCE's default sans serif. A bold font of height 15 in the default typeface gives `15.00b`.
    juce::String describeFont (const juce::Font& f)
    {
        juce::String s;
        s << juce::String (f.getHeight(), 2);
        if (f.isBold())   s << "b";
        if (f.isItalic()) s << "i";
        if (f.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
            s << "/" << f.getTypefaceName();
        return s;
    }

    // `typeid` on the reference yields the class the object really has, not `juce::LookAndFeel`.
    // The style is added for the unified look, since objects of that one class with different
    // styles would otherwise read the same.
    juce::String describeLook (juce::LookAndFeel& look)
    {
        auto s = typeName (typeid (look));
        if (auto* unified = dynamic_cast<UnifiedButtonLookAndFeel*> (&look))
            s << ":" << unified->getStyle();
        return s;
    }

    // The colours set on the component itself, by colour id, in id order.
    juce::String describeColours (const juce::Component& c)
    {
        juce::StringArray colours;
        const auto& props = c.getProperties();
        for (int i = 0; i < props.size(); ++i)
        {
            const auto name = props.getName (i).toString();
            // JUCE keeps a colour set with `setColour` as a component property whose name is this
            // prefix followed by the colour id in hex. Other properties are passed over. A colour
            // that comes from the look and feel is not listed here; the look's own entry stands
            // for it.
            if (name.startsWith ("jcclr_"))
                colours.add (name.fromFirstOccurrenceOf ("jcclr_", false, false) + "="
                             + juce::String::toHexString ((int) (juce::uint32) (int) props.getValueAt (i)).paddedLeft ('0', 8));
        }
        // Properties stand in the order they were set. Sorting the texts keeps the table the same
        // when a dialog only sets its colours in another order. The padding above keeps eight
        // digits, so a fully transparent white reads `00ffffff` and not `ffffff`.
        colours.sort (false);
        return colours.isEmpty() ? juce::String() : " col{" + colours.joinIntoString (",") + "}";
    }

    // One line per component, children indented below it, each with its index path.
    void dumpComponent (juce::Component& c, const juce::String& path, int depth, juce::String& out)
    {
        // A skipped caret still takes up its child index, so the paths of its siblings do not
        // move.
        if (dynamic_cast<juce::CaretComponent*> (&c) != nullptr)
            return;   // blinks on its own timer

        juce::String line;
        line << juce::String::repeatedString ("  ", depth) << path << " " << typeName (typeid (c));
        if (c.getComponentID().isNotEmpty()) line << " id=" << quoted (c.getComponentID());
        if (c.getName().isNotEmpty())        line << " name=" << quoted (c.getName());
        const auto b = c.getBounds();
        line << " [" << b.getX() << "," << b.getY() << "," << b.getWidth() << "," << b.getHeight() << "]";
        // From here on a state is written only where it departs from the usual one, which keeps
        // lines short: a component that is visible, enabled and fully opaque in alpha gets no word
        // for any of that.
        if (! c.isVisible())               line << " hidden";
        if (! c.isEnabled())               line << " disabled";
        if (c.getWantsKeyboardFocus())     line << " focusable";
        if (c.getExplicitFocusOrder() != 0) line << " order=" << c.getExplicitFocusOrder();
        if (c.isOpaque())                  line << " opaque";
        if (c.getAlpha() < 1.0f)           line << " alpha=" << juce::String (c.getAlpha(), 2);

        // The casts below are separate tests and not a chain, because one component can match
        // several of them: a button also has a tooltip, for example. Each match appends its part
        // to the same line, so their order here is part of the table format.
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            line << " text=" << quoted (label->getText()) << " font=" << describeFont (label->getFont())
                 << " just=" << label->getJustificationType().getFlags()
                 << (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick() ? " editable" : "");
        if (auto* button = dynamic_cast<juce::Button*> (&c))
        {
            line << " text=" << quoted (button->getButtonText());
            if (button->getToggleState()) line << " on";
            if (button->getClickingTogglesState()) line << " toggles";
            if (button->getRadioGroupId() != 0) line << " radio=" << button->getRadioGroupId();
        }
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        {
            line << " text=" << quoted (editor->getText()) << " font=" << describeFont (editor->getFont())
                 << " just=" << editor->getJustificationType().getFlags();
            // The text above is the editor's real content even when a password character hides it
            // on screen; the word `password` tells the two apart.
            if (editor->isMultiLine())   line << " multiline";
            if (editor->isReadOnly())    line << " readonly";
            if (editor->getPasswordCharacter() != 0) line << " password";
            if (editor->getTextToShowWhenEmpty().isNotEmpty()) line << " empty=" << quoted (editor->getTextToShowWhenEmpty());
        }
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        {
            juce::StringArray items;
            // Each item is written as id and text, such as `1:Port A`, because a selection works
            // by id: a renumbered item shows up here even when its text stays the same.
            for (int i = 0; i < combo->getNumItems(); ++i)
                items.add (juce::String (combo->getItemId (i)) + ":" + combo->getItemText (i));
            line << " text=" << quoted (combo->getText()) << " selected=" << combo->getSelectedId()
                 << " items=" << quoted (items.joinIntoString ("|"));
            if (combo->getTextWhenNothingSelected().isNotEmpty()) line << " none=" << quoted (combo->getTextWhenNothingSelected());
        }
        // Values and range are rounded to three decimals, so differences smaller than that do not
        // show. The style is written as the number of JUCE's enum value.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            line << " value=" << juce::String (slider->getValue(), 3) << " range=" << juce::String (slider->getMinimum(), 3)
                 << ".." << juce::String (slider->getMaximum(), 3) << " style=" << (int) slider->getSliderStyle();
        // A list without a model gives -1, which keeps it apart from one whose model has no rows.
        if (auto* list = dynamic_cast<juce::ListBox*> (&c))
            line << " rowHeight=" << list->getRowHeight()
                 << " rows=" << (list->getModel() != nullptr ? list->getModel()->getNumRows() : -1);
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (&c))
            line << " tabs=" << quoted (tabs->getTabNames().joinIntoString ("|")) << " current=" << tabs->getCurrentTabIndex()
                 << " depth=" << tabs->getTabBarDepth();
        if (auto* tips = dynamic_cast<juce::SettableTooltipClient*> (&c))
            if (tips->getTooltip().isNotEmpty())
                line << " tip=" << quoted (tips->getTooltip());

        line << " look=" << describeLook (c.getLookAndFeel()) << describeColours (c);
        out << line << "\n";

        // The insides of JUCE's own editors and boxes are theirs; what they show is dumped above.
        if (dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr)
            return;

        // Child order is also drawing order, back to front. Bringing a child to the front
        // therefore changes the paths in the table, even though no bounds moved.
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            dumpComponent (*c.getChildComponent (i), path + "." + juce::String (i), depth + 1, out);
    }

    // Gives the same index path that `dumpComponent` writes, so an entry of the focus line can be
    // looked up in the tree above it. It climbs from the component to the root and puts each child
    // index in front. The third child of the root's first child gives `0.0.2`, the root itself
    // `0`. A component outside the root ends at a top parent and gets -1 there.
    juce::String pathOf (juce::Component& root, juce::Component* c)
    {
        juce::StringArray parts;
        for (; c != nullptr && c != &root; c = c->getParentComponent())
            parts.insert (0, juce::String (c->getParentComponent() != nullptr ? c->getParentComponent()->getIndexOfChildComponent (c) : -1));
        return "0" + (parts.isEmpty() ? juce::String() : "." + parts.joinIntoString ("."));
    }

    // The tree first, then one line with the paths in the order the Tab key visits them. A change
    // of focus order alone therefore alters a single line per section.
    juce::String dump (juce::Component& root)
    {
        juce::String out;
        dumpComponent (root, "0", 0, out);

        juce::StringArray order;
        // A component may return no traverser; the focus line is then written without entries.
        if (auto traverser = root.createKeyboardFocusTraverser())
            for (auto* c : traverser->getAllComponents (&root))
                order.add (pathOf (root, c));
        out << "focus: " << order.joinIntoString (" ") << "\n";
        return out;
    }

    //==============================================================================
    // A dialog built for a case, with whatever owns it (a slot editor for its message editors).
    struct Built
    {
        // Keeps the dialog alive for as long as the `Built` exists. The type is erased, but a
        // `shared_ptr` remembers how to delete the object it was made from, so the real destructor
        // runs.
        std::shared_ptr<void> owner;
        juce::Component* dialog = nullptr;
    };

    // Wraps a dialog that needs no further owner. The plain pointer is taken before the move,
    // because `d` is empty afterwards.
    template <typename Dialog>
    Built own (std::unique_ptr<Dialog> d)
    {
        auto* c = d.get();
        return { std::shared_ptr<void> (std::move (d)), c };
    }

    // One dialog to be dumped, at the size its owner gives it. The name serves as the test's name
    // and as the name of its table file, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    struct LayoutCase
    {
        const char* name;
        int width, height;
        std::function<Built()> make;
        // Called after each sizing: states that only show once laid out (a tab chosen, an editor open).
        std::vector<std::pair<juce::String, std::function<juce::Component& (juce::Component&)>>> views;
    };

    // The case's name stands for it in the test's name.
    void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

    // The view of a dialog that has only one state to show.
    juce::Component& itself (juce::Component& c) { return c; }

    // Two endpoints that differ on purpose: the first leaves type, trigger and enabled at their
    // defaults, the second sets all three. The `osc_endpoint` case opens the second by its index,
    // so the order matters.
    OSCHost oscHost()
    {
        OSCHost h;
        h.name = "Desk";
        h.hostname = "192.168.1.20";
        h.port = 9100;
        OSCEndpoint a;
        a.endpoint = "/show/start";
        a.value = "1";
        OSCEndpoint b;
        b.endpoint = "/show/stop";
        b.value = "stop";
        b.valueType = OSCValueType::String;
        b.trigger = LifecycleTrigger::Shutdown;
        b.enabled = false;
        h.endpoints = { a, b };
        return h;
    }

    // Both the local port and the network host are filled in whichever connection is chosen, so
    // the two device cases differ in the connection alone. The same message object is changed and
    // added again as the second entry, which the `midi_message` case opens as `messages[1]`.
    MIDIDevice midiDevice (int connection)
    {
        MIDIDevice d;
        d.name = "Console";
        d.connectionType = connection;
        d.port = "Port A";
        d.networkHost = "10.0.0.5";
        MIDIMessageData m;
        m.name = "Go";
        d.messages.add (m);
        m.name = "Bend";
        m.type = MIDIMessageType::PitchBend;
        m.pitchBend = 200;
        m.enabled = false;
        d.messages.add (m);
        return d;
    }

    MQTTBroker mqttBroker()
    {
        MQTTBroker b;
        b.name = "Lab";
        b.hostname = "127.0.0.1";
        b.username = "user";
        b.password = "secret";
        b.startupTopic = "lab/start";
        b.startupMessage = "on";
        b.configLoadTopic = "lab/load";
        b.configLoadMessage = "loaded";
        return b;
    }

    // The OSC fields are filled for every type. The MIDI and MQTT editors therefore open with the
    // given name, trigger and delay, and with their own fields at the defaults of `SceneMessage`.
    SceneMessage message (int type)
    {
        SceneMessage m;
        m.type = type;
        m.name = "Cue";
        m.trigger = SceneTrigger::Delay;
        m.delayMs = 250;
        m.oscAddress = "/cue";
        m.oscValue = "2";
        m.oscHostname = "127.0.0.1";
        m.oscPort = 9100;
        return m;
    }

    // The slot editor as the main component wires it, with one OSC host, one broker and two ports.
    std::unique_ptr<SlotEditDialog> slotEditor (int mode)
    {
        // The lookups for hosts, brokers and ports are set before `loadSlot`, so they are in place
        // whenever the editor asks for them. They return fixed lists, which keeps the tables
        // independent of the devices of the machine.
        auto d = std::make_unique<SlotEditDialog>();
        d->getOscHosts = []
        {
            OSCHost host;
            host.name = "Desk";
            host.hostname = "127.0.0.1";
            host.port = 9100;
            return std::vector<OSCHost> { host };
        };
        d->getMqttBrokers = []
        {
            MQTTBroker broker;
            broker.name = "Broker";
            return std::vector<MQTTBroker> { broker };
        };
        d->getMidiDeviceNames = [] { return std::vector<juce::String> { "Port A", "Port B" }; };
        SlotData slot (3);
        slot.title = "Intro";
        // Only the mode differs between the slot editor cases. Playlist items and a scene message
        // are loaded in every mode, so a table also shows what the editor does with data its mode
        // does not use.
        slot.setSlotMode (mode);
        PlaylistItem item;
        item.filePath = "/nowhere/a.wav";
        item.title = "A";
        slot.playlistItems = { item, item };
        SceneMessage m = message (SceneMessageType::OSC);
        slot.sceneMessages = { m };
        d->loadSlot (slot);
        // The playlist's lengths are read in the background; the table shows them read.
        EXPECT_TRUE (zentrel::test::waitUntil ([&d] { return ! d->isReadingDurations(); }));
        return d;
    }

    // Every tab of a tabbed dialog in turn.
    template <typename Tabs>
    std::vector<std::pair<juce::String, std::function<juce::Component& (juce::Component&)>>> eachTab (int count, Tabs tabsOf)
    {
        // The views are made before any dialog exists, so the number of tabs is given by the
        // caller and cannot be read from the dialog. A tab added to a dialog needs a higher count
        // in `layoutCases`, or its page is never brought to the front.
        std::vector<std::pair<juce::String, std::function<juce::Component& (juce::Component&)>>> views;
        for (int i = 0; i < count; ++i)
            views.push_back ({ "tab " + juce::String (i), [i, tabsOf] (juce::Component& c) -> juce::Component&
            {
                // `i` and `tabsOf` are captured by value, because these functions run long after
                // `eachTab` has returned.
                tabsOf (c).setCurrentTabIndex (i);
                return c;
            } });
        return views;
    }

    // Takes the first tabbed component among the direct children. A reference cannot say that
    // there is none, so it throws, and GoogleTest reports the exception as a failure of the test.
    juce::TabbedComponent& settingsTabs (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (auto* t = dynamic_cast<juce::TabbedComponent*> (child))
                return *t;
        throw std::runtime_error ("no tabs");
    }

    // The cast is unchecked: use this only for cases whose dialog is a `SlotEditDialog`.
    juce::TabbedComponent& slotTabs (juce::Component& c) { return static_cast<SlotEditDialog&> (c).getTabs(); }

    // A message editor opened in the slot editor; the editor is what is dumped.
    std::function<juce::Component& (juce::Component&)> messageEditor (bool marker, int type)
    {
        return [marker, type] (juce::Component& c) -> juce::Component&
        {
            // The same slot editor serves all views at both sizes, so an editor from the view
            // before is usually still open. At the second size, for instance, `marker osc` finds
            // the `scene mqtt` editor left from the first. Counting down keeps the remaining
            // indices valid if an editor leaves the list at once.
            auto& d = static_cast<SlotEditDialog&> (c);
            // An editor closed goes on a later turn of the message loop.
            for (int i = d.getNumOpenEditors(); --i >= 0;)
                d.closeChildEditor (d.getOpenEditor (i));
            // Index 0 below means the newly opened editor only when all earlier ones have gone.
            EXPECT_TRUE (zentrel::test::waitUntil ([&d] { return d.getNumOpenEditors() == 0; }));
            if (marker)
                openMarkerMessageEditor (d, message (type), MessageTriggerType::Start, 1.5, [] (bool, const SceneMessage&, int, double) {});
            else
                openSceneMessageEditor (d, message (type), true, [] (bool, const SceneMessage&) {});
            return *d.getOpenEditor (0);
        };
    }

    // The two audio device managers the settings dialog is given by reference; they have to
    // outlive it.
    struct DeviceManagers
    {
        juce::AudioDeviceManager main, monitor;
    };

    // Each dialog is built inside a lambda, so making this list creates no component. That happens
    // only in the test body, after `SetUp` has checked the display and set the flags, and once for
    // each theme.
    std::vector<LayoutCase> layoutCases()
    {
        // A single view without a name; the section title then ends after the size.
        const std::vector<std::pair<juce::String, std::function<juce::Component& (juce::Component&)>>> plain { { "", itself } };

        return {
            { "osc_host", 500, 600, [] { return own (std::make_unique<OSCHostDialog> (oscHost(), nullptr, OSCEndpointDialog::LogFunction())); }, plain },
            { "osc_endpoint", 400, 400, [] { return own (std::make_unique<OSCEndpointDialog> (oscHost().endpoints[1], nullptr, OSCEndpointDialog::LogFunction())); }, plain },
            { "mqtt_broker", 600, 800, [] { return own (std::make_unique<MQTTBrokerDialog> (mqttBroker())); }, plain },
            { "mqtt_message", 500, 580, [] { return own (std::make_unique<MQTTMessageDialog> (MQTTMessageItem ("lab/x", "go", LifecycleTrigger::Shutdown))); }, plain },
            { "midi_device_local", 600, 550, [] { return own (std::make_unique<MIDIDeviceDialog> (midiDevice (0))); }, plain },
            { "midi_device_network", 600, 550, [] { return own (std::make_unique<MIDIDeviceDialog> (midiDevice (1))); }, plain },
            { "midi_message", 400, 420, [] { return own (std::make_unique<MIDIMessageDialog> (midiDevice (0).messages[1])); }, plain },
            { "midi_mapping", 450, 380, []
              {
                  MIDICommandMapping m;
                  m.commandType = MIDICommandType::SlotPlay;
                  m.midiType = 176;
                  m.data1 = 20;
                  m.slotIndex = 12;
                  return own (std::make_unique<MIDICommandMappingDialog> (m, nullptr));
              }, plain },
            { "admin_lock", 400, 510, []
              {
                  return own (std::make_unique<AdminLockDialog> (true, false, true, false, true, false, true, false,
                      [] (bool, const juce::String&, bool, bool, bool, bool, bool, bool, bool, bool) {}));
              }, plain },
            { "unlock", 400, 280, [] { return own (std::make_unique<UnlockDialog> ("", [] (bool) {})); }, plain },
            { "settings", SettingsDialog::defaultWidth, SettingsDialog::defaultHeight, []
              {
                  // On return the local pointers go and the pair holds the last references.
                  // `std::pair` destroys its members in reverse order, so swapping the two would
                  // let the device managers go first.
                  auto devices = std::make_shared<DeviceManagers>();
                  auto d = std::make_shared<SettingsDialog> (devices->main, devices->monitor, nullptr, nullptr);
                  auto* c = d.get();
                  // The dialog (second) goes before the device managers it reads.
                  return Built { std::make_shared<std::pair<std::shared_ptr<DeviceManagers>, std::shared_ptr<SettingsDialog>>> (devices, d), c };
              }, eachTab (7, settingsTabs) },
            { "slot_editor_single", 1280, 1024, [] { return own (slotEditor (SlotMode::Single)); }, eachTab (3, slotTabs) },
            { "slot_editor_playlist", 1280, 1024, [] { return own (slotEditor (SlotMode::Playlist)); }, eachTab (3, slotTabs) },
            { "slot_editor_scene", 1280, 1024, [] { return own (slotEditor (SlotMode::Scene)); }, eachTab (3, slotTabs) },
            { "message_editors", 1280, 1024, [] { return own (slotEditor (SlotMode::Scene)); },
              { { "marker osc", messageEditor (true, SceneMessageType::OSC) },
                { "marker midi", messageEditor (true, SceneMessageType::MIDI) },
                { "marker mqtt", messageEditor (true, SceneMessageType::MQTT) },
                { "scene osc", messageEditor (false, SceneMessageType::OSC) },
                { "scene midi", messageEditor (false, SceneMessageType::MIDI) },
                { "scene mqtt", messageEditor (false, SceneMessageType::MQTT) } } },
            { "new_page", 400, 300, [] { return own (std::make_unique<zentrel::ui::NewPageDialog>()); }, plain },
        };
    }

    // The tables lie in the source tree and not in the build folder, so an update run changes the
    // files that are kept with the code.
    juce::File tableFile (const juce::String& name)
    {
        return zentrel::test::sourceDir().getChildFile ("tests/ui_forms/layouts").getChildFile (name + ".txt");
    }

    class DialogLayout : public ::testing::TestWithParam<LayoutCase>
    {
    protected:
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
            // The tables hold the texts as shown, so they match in one language only.
            languageFlag = 0;
            // A switch shared by all message editor panels, hence the way back in `TearDown` for
            // the tests that follow.
            MessageEditorPanel::showAlerts = false;
        }

        void TearDown() override
        {
            // The test ends with the light theme on, so the flag is put back here. Pumping
            // afterwards delivers messages the destroyed dialogs may have left in the queue,
            // before the next test begins.
            lightThemeFlag = 0;
            MessageEditorPanel::showAlerts = true;
            zentrel::test::pumpMessages (20);
        }
    };
}

// Collects one text for the whole case, a section for each theme, size and view, and then compares
// it with the table or writes it. A plain dialog gives 4 sections, the settings dialog with its
// seven tabs 2 x 2 x 7 = 28.
TEST_P (DialogLayout, MatchesItsTable)
{
    const auto& c = GetParam();
    const auto snapshots = juce::SystemStats::getEnvironmentVariable ("ZENTREL_LAYOUT_SNAPSHOTS", {});

    juce::String table;
    for (int theme : { 0, 1 })
    {
        lightThemeFlag = theme;
        // The colours are taken from the theme when a dialog is built.
        auto built = c.make();
        // `built` belongs to this pass of the loop, so the dialog is gone before the next theme is
        // set.
        auto& dialog = *built.dialog;
        // A JUCE component starts out hidden; without this the dialog's own line would say
        // `hidden`.
        dialog.setVisible (true);

        // Three quarters in whole numbers, rounded down: 450 x 380 becomes 337 x 285. The dialog
        // is resized and not built again, so the second size shows how its layout follows a
        // change.
        const std::pair<int, int> sizes[] = { { c.width, c.height }, { c.width * 3 / 4, c.height * 3 / 4 } };
        for (auto [w, h] : sizes)
        {
            dialog.setSize (w, h);
            for (auto& [view, show] : c.views)
            {
                // A view may return another component than the dialog, such as an opened message
                // editor; the dump and the picture are then of that one. The messages are pumped
                // after it, so that updates it has posted are done before anything is read.
                auto& shown = show (dialog);
                zentrel::test::pumpMessages (10);
                const auto title = juce::String (theme != 0 ? "light" : "dark") + " " + juce::String (w) + "x" + juce::String (h)
                                 + (view.isNotEmpty() ? " " + view : juce::String());
                // The `== ` at the start marks a section, as in `== dark 375x450`; the comparison
                // below looks for it to name the place of a difference.
                table << "== " << title << "\n" << dump (shown);

                if (snapshots.isNotEmpty())
                {
                    const auto file = juce::File (snapshots).getChildFile (juce::String (c.name) + " " + title + ".png");
                    // JUCE's `FileOutputStream` goes on at the end of an existing file, so an old
                    // picture has to be removed first.
                    file.deleteFile();
                    juce::FileOutputStream stream (file);
                    juce::PNGImageFormat().writeImageToStream (shown.createComponentSnapshot (shown.getLocalBounds()), stream);
                }
            }
        }
    }

    const auto file = tableFile (c.name);
    // Any text that is not empty counts, even `0`. The test then passes without comparing
    // anything.
    if (juce::SystemStats::getEnvironmentVariable ("ZENTREL_UPDATE_LAYOUTS", {}).isNotEmpty())
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (table));
        return;
    }

    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    juce::StringArray expected, actual;
    // Both sides are split into lines in the same way, so the line endings `replaceWithText` puts
    // into the file make no difference.
    expected.addLines (file.loadFileAsString());
    actual.addLines (table);

    // The first difference, with the section it falls in, says what moved.
    juce::String section;
    // Runs to the end of the longer side. A `StringArray` gives an empty string past its end, so a
    // component line missing on one side is reported as a difference against nothing.
    for (int i = 0; i < juce::jmax (expected.size(), actual.size()); ++i)
    {
        if (expected[i].startsWith ("== "))
            section = expected[i];
        if (expected[i] != actual[i])
        {
            // Only the first difference is reported: one added or dropped component shifts all
            // lines after it, and those would bury the cause. The line number counts from 1, as an
            // editor shows it in the table file.
            ADD_FAILURE() << c.name << " " << section << ", line " << i + 1 << "\n  table: " << expected[i] << "\n  now:   " << actual[i];
            break;
        }
    }
}

// The name function gives tests such as `SmallDialogs/DialogLayout.MatchesItsTable/osc_host`, so a
// single dialog can be picked with a filter.
INSTANTIATE_TEST_SUITE_P (SmallDialogs, DialogLayout, ::testing::ValuesIn (layoutCases()),
                          [] (const ::testing::TestParamInfo<LayoutCase>& p) { return std::string (p.param.name); });
