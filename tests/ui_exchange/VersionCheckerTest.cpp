#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include "ui/exchange/VersionChecker.h"

using namespace zentrel::ui::exchange;

using namespace zentrel::test;
using Server = LoopbackHttpServer;

namespace
{
    // Records every listener call in order.
    struct RecordingListener : VersionChecker::Listener
    {
        void updateAvailable (const VersionChecker::VersionInfo& i) override { calls.add ("available " + i.latestVersion); info = i; }
        void updateCheckFailed (const juce::String& error) override { calls.add ("failed " + error); }
        void updateCheckCompleted (bool isLatest) override { calls.add (isLatest ? "completed latest" : "completed not latest"); }

        juce::StringArray calls;
        VersionChecker::VersionInfo info;
    };

    class VersionCheckerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { VersionChecker::getInstance()->addListener (&listener); }
        void TearDown() override
        {
            VersionChecker::getInstance()->cancelCheck();
            VersionChecker::getInstance()->removeListener (&listener);
        }

        // Runs one check to its end and returns the listener calls it made.
        juce::StringArray check (const juce::String& serverUrl)
        {
            listener.calls.clear();
            auto* checker = VersionChecker::getInstance();
            checker->startVersionCheckIfIdle (serverUrl);
            EXPECT_TRUE (waitUntil ([checker] { return ! checker->isChecking(); }, 15000));
            return listener.calls;
        }

        RecordingListener listener;
    };

    const char* newerDocument = R"({"latest_version":"0.6.0","release_date":"2027-01-02","download_url":"https://example.org/get",
                                    "release_notes_url":"https://example.org/notes","changelog":["Faster start","Fewer clicks"],"other":1})";
}

TEST (VersionComparison, NumberFieldsAreComparedFromTheLeft)
{
    struct Case { const char* latest; const char* current; bool newer; };
    const Case cases[] = {
        { "0.5.5", "0.5.5", false },
        { "0.5.10", "0.5.5", true },      // numbers, not text
        { "0.6", "0.5.5", true },
        { "0.5.5.1", "0.5.5", true },
        { "0.5", "0.5.5", false },        // a missing field is 0
        { "1.0-beta", "0.5.5", true },    // fields read 1 and 0
        { "v1.0", "0.5.5", false },       // a leading letter makes the field 0
        { "", "0.5.5", false },
        { "0.5.4", "0.5.5", false },
        { " 0.6", "0.5.5", true },        // leading blanks are skipped
        { "0..6", "0.5.5", false },       // an empty field counts as 0
        { "0.5.5.0", "0.5.5", false },
        { "-1", "0.5.5", false },
        { "99999999999999999999999.0", "0.5.5", true },
    };
    for (auto& c : cases)
        EXPECT_EQ (VersionChecker::isNewerVersion (c.latest, c.current), c.newer) << c.latest << " against " << c.current;
}

TEST (VersionDocument, KeysAreReadAsTheirTextAndOthersIgnored)
{
    auto outcome = VersionChecker::readDocument (newerDocument);
    ASSERT_EQ (outcome.kind, VersionChecker::Outcome::Kind::newer);
    EXPECT_EQ (outcome.info.latestVersion, "0.6.0");
    EXPECT_EQ (outcome.info.releaseDate, "2027-01-02");
    EXPECT_EQ (outcome.info.downloadUrl, "https://example.org/get");
    EXPECT_EQ (outcome.info.releaseNotesUrl, "https://example.org/notes");
    EXPECT_TRUE (outcome.info.isNewer);
    EXPECT_EQ (outcome.info.changelog, lines ({ "Faster start", "Fewer clicks" }));

    // A changelog that is no list gives no lines; elements that are not texts give their text.
    outcome = VersionChecker::readDocument (R"({"latest_version":1,"changelog":"one line"})");
    EXPECT_EQ (outcome.kind, VersionChecker::Outcome::Kind::newer);
    EXPECT_EQ (outcome.info.latestVersion, "1");
    EXPECT_TRUE (outcome.info.changelog.isEmpty());
    outcome = VersionChecker::readDocument (R"({"latest_version":"0.7","changelog":[3,"x",true]})");
    EXPECT_EQ (outcome.info.changelog, lines ({ "3", "x", "1" }));

    // A missing version is not newer.
    outcome = VersionChecker::readDocument (R"({"download_url":"https://example.org"})");
    EXPECT_EQ (outcome.kind, VersionChecker::Outcome::Kind::upToDate);
    EXPECT_TRUE (outcome.info.latestVersion.isEmpty());
}

TEST (VersionDocument, EveryBadBodyHasItsFailureText)
{
    struct Case { const char* body; const char* error; };
    const Case cases[] = {
        { "", VersionChecker::errorEmpty },
        { "[1,2]", VersionChecker::errorJson },
        { "\"0.6.0\"", VersionChecker::errorJson },
        { "{\"latest_version\": ", VersionChecker::errorJson },
        { "<html><body>Sign in to the network</body></html>", VersionChecker::errorJson },
        { "{}", VersionChecker::errorStructure },
        { "['\"', [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], '\"']",
          VersionChecker::errorJson },
    };
    for (auto& c : cases)
    {
        const auto outcome = VersionChecker::readDocument (c.body);
        EXPECT_EQ (outcome.kind, VersionChecker::Outcome::Kind::failed) << c.body;
        EXPECT_EQ (outcome.error, c.error) << c.body;
    }

    // A reply nested 100,000 deep overflowed the stack of the framework's parser.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_EQ (VersionChecker::readDocument (deep).error, VersionChecker::errorJson);
    EXPECT_EQ (VersionChecker::readDocument ("{\"changelog\": " + deep + "}").error, VersionChecker::errorJson);
}

TEST (VersionServerAddress, HttpsOrLoopbackHttpOnly)
{
    struct Case { const char* server; const char* document; };
    const Case cases[] = {
        { "https://updates.example.org", "https://updates.example.org/version.json" },
        { "https://updates.example.org/zentrel/", "https://updates.example.org/zentrel/version.json" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/version.json" },
        { "http://localhost:8080/", "http://localhost:8080/version.json" },
        { "http://127.1.2.3", "http://127.1.2.3/version.json" },
        { "  https://a.example  ", "https://a.example/version.json" },
        { "http://updates.example.org", "" },        // plain http beyond this machine
        { "http://127.0.0.1.example.org", "" },
        { "http://localhost.example.org/", "" },      // "localhost" is the whole name, not its start
        { "http://localhostx:8080", "" },
        { "http://LocalHost:8080", "http://LocalHost:8080/version.json" },
        { "http://128.0.0.1", "" },
        { "http://[::1]:8080/", "" },                  // this machine, but by its IPv6 address
        { "https://[2001:db8::1]:8443", "https://[2001:db8::1]:8443/version.json" },
        { "http://localhost:8080@updates.example.org", "" },   // a login: the host follows the "@"
        { "http://zentrel@localhost:8080", "http://zentrel@localhost:8080/version.json" },
        { "ftp://updates.example.org", "" },
        { "file:///etc", "" },
        { "javascript:alert(1)", "" },
        { "/var/www", "" },
        { "", "" },
        { "https://", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (VersionChecker::documentAddress (c.server).toString (true), juce::String (c.document)) << c.server;
}

TEST_F (VersionCheckerTest, EachAnswerOfTheServerEndsInTheListenerCallsItCalls)
{
    Server server;
    server.set ("/newer/", { 200, newerDocument });
    server.set ("/same/", { 200, R"({"latest_version":"0.5.5","changelog":["x"]})" });
    server.set ("/older/", { 200, R"({"latest_version":"0.5.4"})" });
    server.set ("/malformed/", { 200, R"({"latest_version":"0.6")" });
    server.set ("/html/", { 200, "<!DOCTYPE html><html><body>Welcome to the hotel network</body></html>", "Content-Type: text/html\r\n" });
    server.set ("/missing/", { 404, "<html><body>Not Found</body></html>" });
    server.set ("/error-json/", { 500, newerDocument });
    server.set ("/empty/", { 200, "" });
    server.set ("/array/", { 200, "[]" });
    server.set ("/bare/", { 200, "{}" });
    server.set ("/deep/", { 200, juce::String::repeatedString ("{\"a\":", 1000) + juce::String::repeatedString ("}", 1000) });
    server.set ("/moved/", { 302, "", "Location: /newer/version.json\r\n" });
    server.set ("/moved-absolute/", { 301, "", "Location: " + server.base ("/same/version.json") + "\r\n" });
    server.set ("/loop/", { 302, "", "Location: /loop/version.json\r\n" });
    server.set ("/downgrade/", { 302, "", "Location: http://updates.example.org/version.json\r\n" });
    server.set ("/to-file/", { 302, "", "Location: file:///etc/passwd\r\n" });

    auto failed = [] (const juce::String& error) { return lines ({ "failed " + error, "completed not latest" }); };
    struct Case { const char* path; juce::StringArray calls; };
    const Case cases[] = {
        { "/newer", lines ({ "available 0.6.0" }) },
        { "/same", lines ({ "completed latest" }) },
        { "/older", lines ({ "completed latest" }) },
        { "/malformed", failed (VersionChecker::errorJson) },
        { "/html", failed (VersionChecker::errorJson) },
        { "/missing", failed (juce::String (VersionChecker::errorStatus) + "404") },
        { "/error-json", failed (juce::String (VersionChecker::errorStatus) + "500") },
        { "/empty", failed (VersionChecker::errorEmpty) },
        { "/array", failed (VersionChecker::errorJson) },
        { "/bare", failed (VersionChecker::errorStructure) },
        { "/deep", failed (VersionChecker::errorJson) },
        { "/moved", lines ({ "available 0.6.0" }) },
        { "/moved-absolute", lines ({ "completed latest" }) },
        { "/loop", failed (VersionChecker::errorRedirects) },
        { "/downgrade", failed (VersionChecker::errorAddress) },
        { "/to-file", failed (VersionChecker::errorAddress) },
    };
    for (auto& c : cases)
        EXPECT_EQ (check (server.base (c.path)), c.calls) << c.path;

    // The newer version's details reach the listener; the redirect loop stopped after three.
    check (server.base ("/newer"));
    EXPECT_EQ (listener.info.changelog, lines ({ "Faster start", "Fewer clicks" }));
    EXPECT_EQ (listener.info.downloadUrl, "https://example.org/get");
    int loops = 0;
    for (auto& p : server.requestedPaths())
        loops += p == "/loop/version.json" ? 1 : 0;
    EXPECT_EQ (loops, 1 + VersionChecker::maxRedirects);
}

TEST_F (VersionCheckerTest, AddressesThatMayNotBeAskedAndServersThatAreNotThereFail)
{
    const auto addressFailure = lines ({ "failed " + juce::String (VersionChecker::errorAddress), "completed not latest" });
    EXPECT_EQ (check ("http://updates.example.org"), addressFailure);
    EXPECT_EQ (check ("file:///etc"), addressFailure);

    // A port nobody listens on.
    int closedPort = 0;
    {
        juce::StreamingSocket socket;
        ASSERT_TRUE (socket.createListener (0, "127.0.0.1"));
        closedPort = socket.getBoundPort();
    }
    EXPECT_EQ (check ("http://127.0.0.1:" + juce::String (closedPort)),
               lines ({ "failed " + juce::String (VersionChecker::errorConnect), "completed not latest" }));
}

TEST_F (VersionCheckerTest, ASecondStartWhileOneRunsAsksNothingMore)
{
    Server server;
    server.set ("/", { 200, R"({"latest_version":"0.5.5"})" });
    auto* checker = VersionChecker::getInstance();
    EXPECT_TRUE (checker->startVersionCheckIfIdle (server.base()));
    EXPECT_TRUE (checker->startVersionCheckIfIdle (server.base()));
    EXPECT_TRUE (waitUntil ([checker] { return ! checker->isChecking(); }));
    EXPECT_EQ (listener.calls, lines ({ "completed latest" }));
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (VersionCheckerTest, AServerThatNeverAnswersDoesNotHoldTheCallerAndTimesOut)
{
    Server server;
    server.set ("/", { 200, {}, {}, true });
    auto* checker = VersionChecker::getInstance();
    // The start returns while the server holds the request unanswered.
    checker->startVersionCheckIfIdle (server.base());
    ASSERT_TRUE (waitUntil ([&server] { return server.openHangingConnections() == 1; }));
    EXPECT_TRUE (checker->isChecking());
    EXPECT_TRUE (listener.calls.isEmpty());

    // Left alone, the request gives up after its time-out.
    EXPECT_TRUE (waitUntil ([checker] { return ! checker->isChecking(); }, 4 * VersionChecker::timeoutMs));
    EXPECT_EQ (listener.calls, lines ({ "failed " + juce::String (VersionChecker::errorConnect), "completed not latest" }));
}

TEST_F (VersionCheckerTest, ACancelledCheckTearsTheRequestDownAndDeliversNothing)
{
    Server server;
    server.set ("/hang", { 200, {}, {}, true });
    server.set ("/same", { 200, R"({"latest_version":"0.5.5"})" });
    auto* checker = VersionChecker::getInstance();
    checker->startVersionCheckIfIdle (server.base ("/hang"));
    ASSERT_TRUE (waitUntil ([&server] { return server.openHangingConnections() == 1; }));

    checker->cancelCheck();
    EXPECT_FALSE (checker->isChecking());
    // The connection is closed by the client, well before the request's own time-out.
    EXPECT_TRUE (waitUntil ([&server] { return server.openHangingConnections() == 0; }, VersionChecker::timeoutMs - 1000));
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (listener.calls.isEmpty());

    // The next check runs normally.
    EXPECT_EQ (check (server.base ("/same")), lines ({ "completed latest" }));
}

TEST_F (VersionCheckerTest, AResultThatArrivesAfterTheCheckerIsGoneIsDropped)
{
    Server server;
    server.set ("/", { 200, newerDocument });
    for (int round = 0; round < 2; ++round)
    {
        VersionChecker::getInstance()->removeListener (&listener);
        auto* checker = VersionChecker::getInstance();
        checker->addListener (&listener);
        checker->startVersionCheckIfIdle (server.base());
        // The answer is posted (or about to be) while the message loop does not run.
        const int before = server.requestCount();
        while (server.requestCount() == before)
            juce::Thread::sleep (5);
        juce::Thread::sleep (round == 0 ? 0 : 300);
        delete checker;

        EXPECT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (listener.calls.isEmpty());
    }
    VersionChecker::getInstance()->addListener (&listener);
}
