#include "ui/exchange/VersionChecker.h"

#include "model/JsonValues.h"

#include <limits>

namespace zentrel::ui::exchange
{
    namespace
    {
        // A version field read as a decimal integer: leading blanks, an optional sign, the digits up
        // to the first other character. Saturates instead of overflowing on absurd lengths.
        juce::int64 fieldValue (const juce::String& field)
        {
            auto p = field.getCharPointer();
            while (juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            bool negative = false;
            if (*p == '-' || *p == '+')
            {
                negative = *p == '-';
                ++p;
            }
            constexpr juce::int64 limit = std::numeric_limits<juce::int64>::max() / 10 - 10;
            juce::int64 value = 0;
            while (juce::CharacterFunctions::isDigit (*p))
            {
                if (value < limit)
                    value = value * 10 + (juce::int64) (*p - '0');
                ++p;
            }
            return negative ? -value : value;
        }

        juce::StringArray splitAtDots (const juce::String& text)
        {
            // Every "." splits, so an empty field still counts as a field.
            juce::StringArray fields;
            fields.addTokens (text, ".", {});
            return fields;
        }

        // The host an address reaches: its authority without a login ("user:password@") and
        // without the port; an IPv6 address keeps its brackets. The framework's getDomain() ends
        // the host at the first ":", so it reads "[::1]" as "[" and the host of
        // "http://localhost:80@example.org/" as "localhost", where the request goes to example.org.
        juce::String hostOf (const juce::String& address)
        {
            const int schemeEnd = address.indexOf ("://");
            if (schemeEnd < 0)
                return {};
            auto authority = address.substring (schemeEnd + 3);
            if (const int end = authority.indexOfAnyOf ("/?#"); end >= 0)
                authority = authority.substring (0, end);
            authority = authority.fromLastOccurrenceOf ("@", false, false);
            if (authority.startsWithChar ('['))
                return authority.upToFirstOccurrenceOf ("]", true, false);
            return authority.upToFirstOccurrenceOf (":", false, false);
        }

        // This machine, named as "localhost" or by an IPv4 loopback address (127.x.x.x). An IPv6
        // address ("[::1]") is not taken as this machine.
        bool isLoopbackHost (const juce::String& host)
        {
            if (host.equalsIgnoreCase ("localhost"))
                return true;
            juce::StringArray parts;
            parts.addTokens (host, ".", {});
            if (parts.size() != 4 || parts[0] != "127")
                return false;
            for (auto& part : parts)
                if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.length() > 3 || part.getIntValue() > 255)
                    return false;
            return true;
        }

        VersionChecker::Outcome failure (const juce::String& error)
        {
            VersionChecker::Outcome outcome;
            outcome.kind = VersionChecker::Outcome::Kind::failed;
            outcome.error = error;
            return outcome;
        }

        // The address a redirect's "Location" names, relative to the address that answered.
        juce::URL redirectTarget (const juce::URL& from, juce::String location)
        {
            location = location.upToFirstOccurrenceOf (",", false, false).trim();
            if (location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://"))
                return juce::URL (location);
            if (location.startsWithChar ('/') && ! location.startsWith ("//"))
            {
                const auto origin = from.toString (false);
                const int pathStart = origin.indexOf (from.getScheme().length() + 3, "/");
                return juce::URL ((pathStart < 0 ? origin : origin.substring (0, pathStart)) + location);
            }
            return {};
        }
    }

    VersionChecker* VersionChecker::instance = nullptr;

    VersionChecker::VersionChecker()
    {
        // The weak reference is made here, on the message thread; the check jobs get copies of it.
        self = this;
    }

    VersionChecker::~VersionChecker()
    {
        // Quitting never waits for the server: the request is torn down, so its job ends within
        // one poll step of the network code; the worker waits at most maxStopWaitMs for it and
        // otherwise leaves it to end on its thread with what it holds.
        cancelCheck();
        if (instance == this)
            instance = nullptr;
    }

    VersionChecker* VersionChecker::getInstance()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new VersionChecker();
        return instance;
    }

    void VersionChecker::addListener (Listener* listener)
    {
        listeners.addIfNotAlreadyThere (listener);
    }

    void VersionChecker::removeListener (Listener* listener)
    {
        listeners.removeFirstMatchingValue (listener);
    }

    bool VersionChecker::startVersionCheckIfIdle (const juce::String& serverUrl)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (checkInFlight)
            return true;

        // A cancelled check whose job is still ending is not waited for: this one runs after it.
        request = std::make_shared<Request>();
        request->serverAddress = serverUrl;
        request->number = ++checkNumber;
        checkInFlight = true;
        const bool queued = worker.add ([job = request, checker = self] (const std::atomic<bool>& shouldStop)
        {
            runCheck (*job, shouldStop, checker);
        });
        if (! queued)
        {
            checkInFlight = false;
            notifyCheckFailed (errorConnect);
            return false;
        }
        return true;
    }

    void VersionChecker::cancelCheck()
    {
        if (request != nullptr)
        {
            const juce::ScopedLock lock (request->streamLock);
            request->cancelled = true;
            if (request->activeStream != nullptr)
                request->activeStream->cancel();
        }
        checkInFlight = false;
        ++checkNumber;   // a result already posted is stale
    }

    void VersionChecker::runCheck (Request& request, const std::atomic<bool>& shouldStop, juce::WeakReference<VersionChecker> checker)
    {
        auto stop = [&request, &shouldStop]
        {
            const juce::ScopedLock lock (request.streamLock);
            return request.cancelled || shouldStop.load();
        };
        auto track = [&request] (juce::WebInputStream* stream)
        {
            const juce::ScopedLock lock (request.streamLock);
            request.activeStream = stream;
            // Cancelled before the stream existed: it is torn down before it connects.
            if (request.cancelled && stream != nullptr)
                stream->cancel();
        };

        auto outcome = performCheck (request.serverAddress, stop, track);
        if (stop())
            return;

        juce::MessageManager::callAsync ([checker, outcome, number = request.number]
        {
            if (auto* c = checker.get())
                if (number == c->checkNumber && c->checkInFlight)
                    c->deliver (outcome);
        });
    }

    void VersionChecker::deliver (const Outcome& outcome)
    {
        checkInFlight = false;
        switch (outcome.kind)
        {
            case Outcome::Kind::newer:    notifyUpdateAvailable (outcome.info); break;
            case Outcome::Kind::upToDate: notifyUpToDate(); break;
            case Outcome::Kind::failed:   notifyCheckFailed (outcome.error); break;
        }
    }

    void VersionChecker::notifyUpdateAvailable (const VersionInfo& info)
    {
        callListeners ([&info] (Listener& l) { l.updateAvailable (info); });
    }

    void VersionChecker::notifyCheckFailed (const juce::String& error)
    {
        callListeners ([&error] (Listener& l) { l.updateCheckFailed (error); });
        callListeners ([] (Listener& l) { l.updateCheckCompleted (false); });
    }

    void VersionChecker::notifyUpToDate()
    {
        callListeners ([] (Listener& l) { l.updateCheckCompleted (true); });
    }

    //==============================================================================
    bool VersionChecker::isNewerVersion (const juce::String& latest, const juce::String& current)
    {
        const auto a = splitAtDots (latest);
        const auto b = splitAtDots (current);
        for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        {
            const auto x = i < a.size() ? fieldValue (a[i]) : 0;
            const auto y = i < b.size() ? fieldValue (b[i]) : 0;
            if (x != y)
                return x > y;
        }
        return false;
    }

    bool VersionChecker::isAllowedAddress (const juce::URL& address)
    {
        const auto text = address.toString (true);
        const auto host = hostOf (text);
        if (text.isEmpty() || text.containsAnyOf (" \t\r\n") || host.isEmpty())
            return false;
        const auto scheme = address.getScheme().toLowerCase();
        return scheme == "https" || (scheme == "http" && isLoopbackHost (host));
    }

    juce::URL VersionChecker::documentAddress (const juce::String& serverUrl)
    {
        auto base = serverUrl.trim();
        while (base.endsWithChar ('/'))
            base = base.dropLastCharacters (1);
        if (base.isEmpty())
            return {};
        juce::URL address (base + "/version.json");
        return isAllowedAddress (address) ? address : juce::URL();
    }

    VersionChecker::Outcome VersionChecker::readDocument (const juce::String& body)
    {
        if (body.isEmpty())
            return failure (errorEmpty);

        // The server's reply is outside input: it is parsed through the guard every outside
        // document goes through (the framework's parser alone overflows the stack on deep nesting).
        juce::var document;
        juce::String parseError;
        if (! zentrel::model::json::parse (body, document, parseError) || ! zentrel::model::json::isObject (document))
            return failure (errorJson);
        if (document.getDynamicObject()->getProperties().isEmpty())
            return failure (errorStructure);

        auto text = [&document] (const char* key) { return zentrel::model::json::toText (document[key]); };

        Outcome outcome;
        auto& info = outcome.info;
        info.latestVersion = text ("latest_version");
        info.releaseDate = text ("release_date");
        info.downloadUrl = text ("download_url");
        info.releaseNotesUrl = text ("release_notes_url");
        if (auto* lines = document["changelog"].getArray())
            for (auto& line : *lines)
                info.changelog.add (zentrel::model::json::toText (line));
        info.isNewer = isNewerVersion (info.latestVersion, currentVersion);
        outcome.kind = info.isNewer ? Outcome::Kind::newer : Outcome::Kind::upToDate;
        return outcome;
    }

    VersionChecker::Outcome VersionChecker::performCheck (const juce::String& serverUrl,
                                                          const std::function<bool()>& shouldStop,
                                                          const std::function<void (juce::WebInputStream*)>& onStream)
    {
        // Kept as text: the framework's URL assignment trips over an empty body block.
        auto addressText = documentAddress (serverUrl).toString (true);
        if (addressText.isEmpty())
            return failure (errorAddress);

        for (int redirects = 0;; ++redirects)
        {
            if (shouldStop && shouldStop())
                return failure (errorConnect);

            const juce::URL address (addressText);
            juce::WebInputStream stream (address, false);
            stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

            // Others may cancel the stream only while it is registered; it is unregistered before
            // it goes.
            struct Registration
            {
                const std::function<void (juce::WebInputStream*)>& report;
                ~Registration() { if (report) report (nullptr); }
            } registration { onStream };
            if (onStream)
                onStream (&stream);

            if (! stream.connect (nullptr) || stream.isError())
                return failure (errorConnect);

            const int status = stream.getStatusCode();
            if (status >= 300 && status < 400)
            {
                const auto location = stream.getResponseHeaders()["Location"];
                if (location.isNotEmpty())
                {
                    if (redirects >= maxRedirects)
                        return failure (errorRedirects);
                    const auto next = redirectTarget (address, location);
                    if (! isAllowedAddress (next))
                        return failure (errorAddress);
                    addressText = next.toString (true);
                    continue;
                }
            }
            if (status < 200 || status > 299)
                return failure (errorStatus + juce::String (status));

            juce::MemoryOutputStream body;
            char buffer[8192];
            while (! stream.isExhausted())
            {
                if (shouldStop && shouldStop())
                    return failure (errorConnect);
                const int got = stream.read (buffer, (int) sizeof (buffer));
                if (got <= 0)
                    break;
                body.write (buffer, (size_t) got);
                if (body.getDataSize() > (size_t) maxDocumentBytes)
                    return failure (errorTooLarge);
            }
            // A transfer that broke off (time-out, reset) is a failed connection, not a document.
            if (stream.isError())
                return failure (errorConnect);
            return readDocument (zentrel::model::json::textFromBytes (body.getData(), body.getDataSize()));
        }
    }
}
