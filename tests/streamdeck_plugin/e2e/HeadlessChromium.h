#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavra::test
{
    /** Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe: commands
        on the child's fd 3, answers on its fd 4, each a JSON text ended by a zero byte). Opens pages and
        runs scripts in them; ended with the object. Message thread of the test only.
    */
    class HeadlessChromium
    {
    public:
        HeadlessChromium();
        ~HeadlessChromium();

        /** The Debian package's program, or none when Chromium is not installed. */
        static std::optional<juce::File> findProgram();

        bool isRunning() const noexcept     { return pid > 0; }

        /** True once Chromium answers a call: a first start on a busy machine can take long. */
        bool answersWithin (int timeoutMs);

        /** A new page showing the URL; its session, or empty when it could not be opened. */
        juce::String openPage (const juce::String& url);

        /** The value of a script run in the page (promises awaited); void when it failed. */
        juce::var evaluate (const juce::String& session, const juce::String& expression, juce::String* error = nullptr);

        /** Waits until the script's value is true in the page. */
        bool waitFor (const juce::String& session, const juce::String& condition, int timeoutMs = 30000);

        /** For a failure message: where the page is and how far it loaded, whether Chromium still runs, and
            the end of what it wrote to stderr.
        */
        juce::String describe (const juce::String& session);

    private:
        juce::var call (const juce::String& method, const juce::var& params, const juce::String& session = {},
                        int timeoutMs = 30000);
        std::optional<juce::var> readMessage (int timeoutMs);

        pid_t pid = -1;
        int commands = -1, answers = -1;
        int nextId = 1;
        juce::MemoryBlock pending;
        /** Where the profile goes: in memory where there is shared memory, since Chromium writes and syncs
            its new profile as it starts and a disk another build keeps busy held it for longer than any wait.
        */
        static juce::File profileTarget();

        /** This process's environment without umockdev's preload library and its variables. */
        static std::vector<std::string> browserEnvironment();

        juce::TemporaryFile profile { profileTarget() };
        juce::TemporaryFile log { ".log", juce::File::tempDirectory };
    };
}
