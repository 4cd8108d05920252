#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tavra::platform
{
    /** Keeps one instance of a program per user and lets a later start hand its command line to it.

        JUCE on Linux does not pass a second instance's command line on, so the first instance holds
        a lock file and listens on a Unix socket of its own in a per-user folder (owner-only); a later
        start finds the lock held, sends its command line over the socket and ends. The instance holds two
        locks, each naming its socket: one in the runtime folder beside the socket, and one in a folder that
        every start of the user's programs finds whatever its runtime folder (getUserInstanceLockFolder),
        named after the program alone (not the host name, which may change between two starts); so a start
        that shares either folder with the instance, one with another $XDG_RUNTIME_DIR too, finds it. A lock
        that cannot be taken (a link, not a plain file of this user's) stops the start with the reason
        (folderRefused, getProblem()): never an instance without its lock. Only
        processes of the same user are heard, and only a socket of this user's is sent to; a command
        line is at most maximumMessageSize bytes.
    */
    class SingleInstance
    {
    public:
        enum class Outcome
        {
            becameInstance,     // this process is the one instance
            handedOver,         // another instance runs and has the command line
            failed,             // another instance runs but could not be reached
            folderRefused       // the per-user folder or a lock in it is not this user's alone: nothing was sent (getProblem())
        };

        using CommandLineCallback = std::function<void (const juce::String& commandLine)>;

        /** folder: where the socket lives, by default the per-user temporary folder; lockFolder: where the
            lock lives, by default `folder` when one is given, else getUserInstanceLockFolder().
        */
        explicit SingleInstance (const juce::String& programName, const juce::File& folder = {}, const juce::File& lockFolder = {});

        /** Stops listening and gives the instance up. */
        ~SingleInstance();

        /** Becomes the instance, or hands the command line to the one that runs. */
        Outcome claim (const juce::String& commandLine);

        /** From now on, each command line a later start sends comes to the callback on the message
            thread (those sent earlier wait for it). Only after claim() gave becameInstance.
        */
        void serve (CommandLineCallback callback);

        juce::File getSocketFile() const;
        juce::File getLockFile() const;

        /** Why the per-user folder was refused (empty when it was not). */
        juce::String getProblem() const;

        static constexpr int maximumMessageSize = 64 * 1024;

        /** How long a later start tries to reach an instance that is still starting. */
        static constexpr int connectRetryMs = 3000;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };
}
