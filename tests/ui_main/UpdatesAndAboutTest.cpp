/*
 * Checks the main window's About box, the update check behind it, the notice shown for a newer
 * release, and the menu entry that looks for the media tool. Tests that need an answer run an HTTP
 * server on the loopback and pass its address in through the settings file before the component is
 * made. They then act through buttons, menu results and direct calls, and wait on the message
 * loop, because clicks and results arrive later. The checker is one instance shared by the whole
 * process, so isChecking() tells when a check has ended, whichever component or box started it.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"
#include "../ui_exchange/LoopbackHttpServer.h"

#include "ui/main/MainComponent.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <climits>
#include <cstdlib>

using namespace zentrel::app;
using namespace zentrel::ui;
using namespace zentrel::ui::exchange;

using zentrel::test::LoopbackHttpServer;
using zentrel::test::deliverPostedMessages;
using zentrel::test::waitUntil;
using zentrel::test::lines;

namespace
{
    class UpdatesAndAboutTest : public zentrel::test::MainComponentFixture
    {
    protected:
        // The settings go to disk first because the component takes the server address from them;
        // an address written after make() would come too late.
        MainComponent& makeWithServer (const juce::String& serverUrl)
        {
            zentrel::model::SettingsValues values;
            values.updateServerUrl = serverUrl;
            writeSettings (values);
            return make();
        }

        void TearDown() override
        {
            MainComponentFixture::TearDown();
            // The checker outlives each component, so a check that a test left running is ended
            // here and cannot report into the next test.
            VersionChecker::getInstance()->cancelCheck();
        }

        // The checker counts 0.6.0 as newer than the running program, while 0.5.5 in the tests
        // below counts as the latest. The two changelog entries reach the notice as one text with
        // a line for each.
        const char* newerDocument = R"({"latest_version":"0.6.0","download_url":"https://example.org/get","changelog":["Faster start","Fewer clicks"]})";
    };
}

TEST_F (UpdatesAndAboutTest, TheAboutBoxOpensFromTheMenuAndTheLogoOverTheOverlayAndCloses)
{
    for (int language : { 0, 1 })
        for (int theme : { 0, 1 })
        {
            auto& mc = make();
            // Both flags are set after the component exists and before the box is built, so the
            // box is made in this round's language and theme, whatever the start left in the
            // flags.
            languageFlag = language;
            lightThemeFlag = theme;
            mc.onMainMenuResult (1);
            ASSERT_NE (parts (mc).aboutDialog, nullptr);
            EXPECT_EQ (parts (mc).dialogs.getDialog(), parts (mc).aboutDialog.getComponent());
            ASSERT_NE (parts (mc).dialogs.getOverlay(), nullptr);
            EXPECT_EQ (parts (mc).dialogs.getOverlay()->getBounds(), mc.getLocalBounds());
            // The box is 400 by 500 and centred, so its corner lies 200 left of and 250 above the
            // window's middle: a window of 1200 by 800 would put it at 400, 150.
            EXPECT_EQ (parts (mc).aboutDialog->getBounds(), juce::Rectangle<int> (mc.getWidth() / 2 - 200, mc.getHeight() / 2 - 250, 400, 500));
            EXPECT_EQ (parts (mc).aboutDialog->closeButton.getButtonText(), getText ("about_close"));

            // Opening again replaces the box by a new one with no status.
            parts (mc).aboutDialog->setUpdateStatus ("x");
            mc.showAboutDialog();
            EXPECT_TRUE (parts (mc).aboutDialog->getUpdateStatus().isEmpty());

            // triggerClick() only posts the click, so box and overlay are still there when it
            // returns. The wait asks for both to go, since an overlay left behind would still
            // cover the window.
            parts (mc).aboutDialog->closeButton.triggerClick();
            EXPECT_TRUE (waitUntil ([&mc] { return parts (mc).aboutDialog == nullptr && parts (mc).dialogs.getOverlay() == nullptr; }));
            EXPECT_TRUE (logLines().contains ("About dialog closed"));
            component.reset();
        }
}

TEST_F (UpdatesAndAboutTest, WithoutAServerNothingIsAskedAndTheBoxSaysSo)
{
    // No settings are written here, so no update address is set and the click must end in the "no
    // server" text without a check starting.
    auto& mc = make();
    mc.showAboutDialog();
    parts (mc).aboutDialog->checkUpdatesButton.triggerClick();
    ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).aboutDialog->getUpdateStatus() == getText ("version_no_server"); }));
    EXPECT_FALSE (VersionChecker::getInstance()->isChecking());
    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("Manual update check triggered from About dialog"));
    EXPECT_TRUE (lines.contains ("Version check: no update server set (\"updateServerUrl\" in settings.json)"));

    // The start-up check says the same in the log only.
    mc.startUpdateCheck (false);
    EXPECT_EQ (parts (mc).aboutDialog->getUpdateStatus(), getText ("version_no_server"));
}

TEST_F (UpdatesAndAboutTest, TheAboutBoxShowsWhatItsCheckFound)
{
    // An entry answers for the folder it names: the checker asks for version.json below the base
    // address, as the start-up test sees with "/version.json" served by the "/" entry.
    LoopbackHttpServer server;
    server.set ("/same/", { 200, R"({"latest_version":"0.5.5"})" });
    server.set ("/newer/", { 200, newerDocument });
    server.set ("/gone/", { 404, "<html>Not Found</html>" });
    server.set ("/hang/", { 200, {}, {}, true });

    // The status is held as a text key, not as a text, because getText() follows languageFlag,
    // which changes between rounds. A null logLine means that the round expects no particular
    // line.
    struct Case { const char* path; const char* status; const char* logLine; bool notification; };
    const Case cases[] = {
        { "/same", "version_latest", nullptr, false },
        { "/newer", "version_update_available", "Version check: Update available - 0.6.0", true },
        { "/gone", "version_check_failed", "Version check failed: Update server answered with HTTP status 404", false },
    };
    for (int language : { 0, 1 })
        for (auto& c : cases)
        {
            auto& mc = makeWithServer (server.base (c.path));
            languageFlag = language;
            mc.showAboutDialog();
            parts (mc).aboutDialog->checkUpdatesButton.triggerClick();
            // This wait must come before the one on isChecking(): the click is only posted, so
            // until it is handled no check runs and the later wait would end at once.
            ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).aboutDialog->getUpdateStatus().isNotEmpty(); }));
            EXPECT_EQ (parts (mc).aboutDialog->getVersionLine(), getText ("about_version") + " - " + getText ("version_checking"));
            ASSERT_TRUE (waitUntil ([&mc] { return ! VersionChecker::getInstance()->isChecking(); }, 15000)) << c.path;
            EXPECT_EQ (parts (mc).aboutDialog->getUpdateStatus(), getText (c.status)) << c.path;
            if (c.logLine != nullptr)
            {
                EXPECT_TRUE (logLines().contains (c.logLine)) << c.path;
            }
            EXPECT_EQ (parts (mc).updateNotificationDialog != nullptr, c.notification) << c.path;
            if (c.notification)
            {
                // The entries of the JSON array are compared as joined lines, in the order the
                // server sent them.
                EXPECT_EQ (parts (mc).updateNotificationDialog->getInfo().changelog, lines ({ "Faster start", "Fewer clicks" }));
                EXPECT_EQ (parts (mc).updateNotificationDialog->getBounds().getCentre(), mc.getLocalBounds().getCentre());
                // It lies above the About box and its overlay.
                EXPECT_GT (mc.getIndexOfChildComponent (parts (mc).updateNotificationDialog.get()),
                           mc.getIndexOfChildComponent (parts (mc).aboutDialog.getComponent()));
            }
            component.reset();
        }
}

// The About box shows what a check found only when the box asked for it: the start-up check's
// result leaves an open box as it was, and so does the result of a check asked for by a box that
// has been closed since. A box that asks while the start-up check runs gets that check's result.
TEST_F (UpdatesAndAboutTest, TheAboutBoxShowsOnlyTheResultOfACheckItAskedFor)
{
    // The start-up check ends while the box is open and has not asked.
    {
        LoopbackHttpServer server;
        server.set ("/same/", { 200, R"({"latest_version":"0.5.5"})" });
        server.set ("/newer/", { 200, newerDocument });
        server.set ("/gone/", { 404, "<html>Not Found</html>" });
        struct Case { const char* path; const char* logLine; bool notification; };
        const Case cases[] = {
            { "/same", nullptr, false },
            { "/newer", "Version check: Update available - 0.6.0", true },
            { "/gone", "Version check failed: Update server answered with HTTP status 404", false },
        };
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.path);
            // The server stays up for all three rounds, so its count keeps growing. With one
            // request a round, the rounds start from 0, 1 and 2, and each waits for a request
            // beyond its own start.
            const int requests = server.requestCount();
            auto& mc = makeWithServer (server.base (c.path));
            mc.showAboutDialog();
            // The start-up check begins only after updateCheckDelayMs, so the limit is that delay
            // plus five seconds for the request to arrive.
            ASSERT_TRUE (waitUntil ([&] { return server.requestCount() > requests; }, MainComponent::updateCheckDelayMs + 5000));
            ASSERT_TRUE (waitUntil ([] { return ! VersionChecker::getInstance()->isChecking(); }, 15000));
            // The assertions below expect nothing to have changed in the box, which means
            // something only once a result still in the queue has been delivered.
            EXPECT_TRUE (deliverPostedMessages());
            ASSERT_NE (parts (mc).aboutDialog, nullptr);
            EXPECT_EQ (parts (mc).aboutDialog->getUpdateStatus(), juce::String());
            EXPECT_EQ (parts (mc).aboutDialog->getVersionLine(), getText ("about_version"));
            if (c.logLine != nullptr)
            {
                EXPECT_TRUE (logLines().contains (c.logLine));
            }
            EXPECT_EQ (parts (mc).updateNotificationDialog != nullptr, c.notification);
            component.reset();
        }
    }

    // The start-up check hangs until the server goes, and fails then. A box asks meanwhile (no
    // second request goes out); it is closed and another opened before the result, or it stays.
    for (bool replaced : { true, false })
    {
        SCOPED_TRACE (replaced ? "the asking box replaced" : "the asking box stays");
        // Held by pointer so that the test can destroy the server in mid-check, which is what
        // makes the hanging request fail.
        auto server = std::make_unique<LoopbackHttpServer>();
        // The last value makes the server accept the request and leave it unanswered;
        // openHangingConnections() counts such requests.
        server->set ("/", { 200, {}, {}, true });
        auto& mc = makeWithServer (server->base());
        // The start-up check must be under way before the box asks, or the click would start a
        // check of its own and the case would not be tested.
        ASSERT_TRUE (waitUntil ([&] { return server->openHangingConnections() == 1; }, MainComponent::updateCheckDelayMs + 5000));
        mc.showAboutDialog();
        parts (mc).aboutDialog->checkUpdatesButton.triggerClick();
        ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).aboutDialog->getUpdateStatus() == getText ("version_checking"); }));
        // Still one request: the box has joined the running check.
        EXPECT_EQ (server->requestCount(), 1);
        if (replaced)
        {
            parts (mc).aboutDialog->closeButton.triggerClick();
            ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).aboutDialog == nullptr; }));
            mc.showAboutDialog();
        }

        // The "/gone" case and the earlier round log the same "Version check failed: " text. Only
        // lines from this point on are searched: with 40 lines logged so far, removeRange (0, 40)
        // leaves those that follow.
        const int from = logLines().size();
        server.reset();
        ASSERT_TRUE (waitUntil ([] { return ! VersionChecker::getInstance()->isChecking(); }, 15000));
        EXPECT_TRUE (deliverPostedMessages());
        auto lines = logLines();
        lines.removeRange (0, from);
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Version check failed: ")) << lines.joinIntoString ("\n");
        ASSERT_NE (parts (mc).aboutDialog, nullptr);
        // The right to the result belongs to the box that asked, not to whichever box is open: the
        // replacement stays empty, the asking box shows the failure.
        EXPECT_EQ (parts (mc).aboutDialog->getUpdateStatus(), replaced ? juce::String() : getText ("version_check_failed"));
        component.reset();
    }
}

TEST_F (UpdatesAndAboutTest, TheStartUpCheckOpensTheNoticeAndAnUnsafeDownloadAddressIsNotOpened)
{
    LoopbackHttpServer server;
    server.set ("/", { 200, R"({"latest_version":"0.6.0","download_url":"file:///etc/passwd","changelog":["Line"]})" });
    auto& mc = makeWithServer (server.base());
    EXPECT_EQ (server.requestCount(), 0);   // nothing is asked while the window starts

    ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).updateNotificationDialog != nullptr; }, MainComponent::updateCheckDelayMs + 15000));
    EXPECT_TRUE (logLines().contains ("Version check: Update available - 0.6.0"));
    EXPECT_EQ (server.requestedPaths(), lines ({ "/version.json" }));

    bool opened = false;
    parts (mc).updateNotificationDialog->openUrl = [&opened] (const juce::String&) { opened = true; return true; };
    parts (mc).updateNotificationDialog->downloadButton.triggerClick();
    // The notice closes although the address is refused; the refusal shows only in the log.
    ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).updateNotificationDialog == nullptr; }));
    EXPECT_FALSE (opened);
    EXPECT_TRUE (logLines().contains ("WARNING: Download address not opened (not an http or https address): file:///etc/passwd"));
}

TEST_F (UpdatesAndAboutTest, ANewerResultReplacesAnOpenNotice)
{
    auto& mc = make();
    VersionChecker::VersionInfo info;
    info.latestVersion = "0.6.0";
    // Called directly with a made-up result, so neither server nor checker takes part.
    mc.updateAvailable (info);
    auto* first = parts (mc).updateNotificationDialog.get();
    ASSERT_NE (first, nullptr);
    first->remindLaterButton.triggerClick();   // its close is pending while the next one comes
    info.latestVersion = "0.7.0";
    // This replaces the notice that first points to, so first must not be used from here on.
    mc.updateAvailable (info);
    EXPECT_TRUE (deliverPostedMessages());
    // The pending close of the old notice leaves the new one alone.
    ASSERT_NE (parts (mc).updateNotificationDialog, nullptr);
    EXPECT_EQ (parts (mc).updateNotificationDialog->getInfo().latestVersion, "0.7.0");
    // JUCE draws the last child on top, so the highest index means the new notice is in front.
    EXPECT_EQ (mc.getIndexOfChildComponent (parts (mc).updateNotificationDialog.get()), mc.getNumChildComponents() - 1);
}

TEST_F (UpdatesAndAboutTest, QuittingDuringAHangingCheckTearsTheRequestDown)
{
    LoopbackHttpServer server;
    server.set ("/", { 200, {}, {}, true });
    auto& mc = makeWithServer (server.base());
    mc.showAboutDialog();
    parts (mc).aboutDialog->checkUpdatesButton.triggerClick();
    // The request must have reached the server, otherwise the component would be destroyed with
    // nothing to tear down.
    ASSERT_TRUE (waitUntil ([&server] { return server.openHangingConnections() == 1; }));
    EXPECT_EQ (parts (mc).aboutDialog->getUpdateStatus(), getText ("version_checking"));

    component.reset();
    // Read with no message loop run in between, so destroying the component must itself have ended
    // the check.
    EXPECT_FALSE (VersionChecker::getInstance()->isChecking());
    // The client closed its connection itself, before the request's own time-out would have.
    EXPECT_TRUE (waitUntil ([&server] { return server.openHangingConnections() == 0; }, VersionChecker::timeoutMs - 1000));
    // Runs whatever the check left in the queue, now that the component is gone; a callback that
    // still reached for it would show up here.
    EXPECT_TRUE (deliverPostedMessages());
}

TEST_F (UpdatesAndAboutTest, TheMediaToolEntrySaysWhereItLookedWhenTheToolIsMissing)
{
    auto& mc = make();
    // The program's folder is the test program's own, also while the working folder is another.
    zentrel::test::TempFolder elsewhere;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (elsewhere.folder.setAsCurrentWorkingDirectory());
    mc.onMainMenuResult (200);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would run in the wrong folder.
    previous.setAsCurrentWorkingDirectory();
    char testsFolder[PATH_MAX];
    // realpath() resolves symbolic links, so the configured folder is compared in its resolved
    // form; it needs a buffer of PATH_MAX bytes.
    ASSERT_NE (::realpath (ZENTREL_TESTS_FOLDER, testsFolder), nullptr);
    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("App directory: " + juce::String::fromUTF8 (testsFolder))) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("ERROR: Lumbrex not found in any expected location:"));
    EXPECT_EQ (parts (mc).statusLabel.getText(), "ERROR: Lumbrex not found");
}
