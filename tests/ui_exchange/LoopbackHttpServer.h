#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace zentrel::test
{
    // A small HTTP server on 127.0.0.1 (port chosen by the system) for the update check's tests.
    // Each path prefix has a canned answer; a "hang" answer accepts the request and never
    // answers until the server goes. Every answer closes its connection.
    inline juce::StringArray lines (std::initializer_list<juce::String> texts)
    {
        juce::StringArray a;
        for (auto& t : texts)
            a.add (t);
        return a;
    }

    class LoopbackHttpServer : private juce::Thread
    {
    public:
        struct Answer
        {
            Answer (int statusCode = 200, juce::String text = {}, juce::String headers = {}, bool hangs = false)
                : status (statusCode), body (text), extraHeaders (headers), hang (hangs) {}
            int status = 200;
            juce::String body;
            juce::String extraHeaders;   // lines ending in \r\n
            bool hang = false;
            std::string bytes;           // when not empty, sent as the body byte for byte instead of `body`
        };

        LoopbackHttpServer() : juce::Thread ("test http server")
        {
            listener.createListener (0, "127.0.0.1");
            port = listener.getBoundPort();
            startThread();
        }

        ~LoopbackHttpServer() override
        {
            signalThreadShouldExit();
            waitForThreadToExit (-1);
        }

        // Answers requests whose path starts with `prefix` (the longest prefix wins).
        void set (const juce::String& prefix, Answer answer)
        {
            std::lock_guard<std::mutex> lock (mutex);
            answers[prefix] = answer;
        }

        juce::String base (const juce::String& prefix = {}) const { return "http://127.0.0.1:" + juce::String (port) + prefix; }
        int getPort() const { return port; }

        int requestCount() const { std::lock_guard<std::mutex> lock (mutex); return (int) requests.size(); }
        juce::StringArray requestedPaths() const { std::lock_guard<std::mutex> lock (mutex); return requests; }
        // Connections held by "hang" answers that are still open from the client's side.
        int openHangingConnections() const { std::lock_guard<std::mutex> lock (mutex); return openHanging; }

    private:
        void run() override
        {
            std::vector<std::unique_ptr<juce::StreamingSocket>> held;
            while (! threadShouldExit())
            {
                checkHeld (held);
                if (listener.waitUntilReady (true, 20) != 1)
                    continue;
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
                if (client == nullptr)
                    continue;

                const auto path = readRequestPath (*client);
                Answer answer;
                answer.status = 404;
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    requests.add (path);
                    int best = -1;
                    for (auto& [prefix, a] : answers)
                        if (path.startsWith (prefix) && prefix.length() > best)
                        {
                            best = prefix.length();
                            answer = a;
                        }
                }
                if (answer.hang)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    ++openHanging;
                    held.push_back (std::move (client));
                    continue;
                }
                const auto bodyBytes = answer.bytes.empty() ? answer.body.toStdString() : answer.bytes;
                juce::String head;
                head << "HTTP/1.1 " << answer.status << " Test\r\n"
                     << "Content-Length: " << (int) bodyBytes.size() << "\r\n"
                     << "Connection: close\r\n" << answer.extraHeaders << "\r\n";
                const auto whole = head.toStdString() + bodyBytes;
                ::send (client->getRawSocketHandle(), whole.data(), whole.size(), MSG_NOSIGNAL);
            }
        }

        // A held connection that the client closed reads as end of file.
        void checkHeld (std::vector<std::unique_ptr<juce::StreamingSocket>>& held)
        {
            for (auto it = held.begin(); it != held.end();)
            {
                char byte;
                if ((*it)->waitUntilReady (true, 0) == 1 && ::recv ((*it)->getRawSocketHandle(), &byte, 1, MSG_DONTWAIT) <= 0)
                {
                    it = held.erase (it);
                    std::lock_guard<std::mutex> lock (mutex);
                    --openHanging;
                }
                else
                {
                    ++it;
                }
            }
        }

        static juce::String readRequestPath (juce::StreamingSocket& client)
        {
            juce::MemoryOutputStream request;
            char buffer[1024];
            for (int waited = 0; waited < 200 && ! request.toString().contains ("\r\n\r\n"); ++waited)
            {
                if (client.waitUntilReady (true, 10) != 1)
                    continue;
                const int got = client.read (buffer, (int) sizeof (buffer), false);
                if (got <= 0)
                    break;
                request.write (buffer, (size_t) got);
            }
            return request.toString().upToFirstOccurrenceOf ("\r\n", false, false)
                                     .fromFirstOccurrenceOf (" ", false, false)
                                     .upToFirstOccurrenceOf (" ", false, false);
        }

        juce::StreamingSocket listener;
        int port = 0;
        mutable std::mutex mutex;
        std::map<juce::String, Answer> answers;
        juce::StringArray requests;
        int openHanging = 0;
    };
}
