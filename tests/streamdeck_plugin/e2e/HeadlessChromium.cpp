/*
 * Starts a Chromium process, exchanges JSON messages with it over two pipes, and turns the replies
 * into values for tests. The constructor creates the pipes and spawns the browser; the destructor
 * kills it and removes its profile and log. Page operations are built on one request routine,
 * which writes a numbered message and then reads until the reply with that number arrives. Bytes
 * read beyond one message stay in a shared buffer for the next read. A page must be opened first,
 * because scripts are addressed by the session that opening returns.
 */
#include "HeadlessChromium.h"

#include "tests/support/MessageLoop.h"

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavra::test
{
    // The first path that is an existing file wins, so the order of the list is the order of
    // preference.
    std::optional<juce::File> HeadlessChromium::findProgram()
    {
        for (const auto* path : { "/usr/bin/chromium", "/usr/lib/chromium/chromium" })
            if (juce::File (path).existsAsFile())
                return juce::File (path);

        return std::nullopt;
    }

    // This is only a base for a name: TemporaryFile picks an unused sibling of it, so the path
    // returned here is not itself the profile.
    juce::File HeadlessChromium::profileTarget()
    {
        const juce::File memory ("/dev/shm");
        const auto parent = memory.isDirectory() && memory.hasWriteAccess() ? memory
                                                                            : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return parent.getChildFile ("tavra-chromium-profile");
    }

    std::vector<std::string> HeadlessChromium::browserEnvironment()
    {
        // The browser is no program of the emulated machine: under umockdev's preload library, once a
        // test has made the emulated bus, it met an emulated /sys and ended at its first start.
        std::vector<std::string> environment;

        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);

            if (entry.rfind ("UMOCKDEV_", 0) == 0)
                continue;

            // LD_PRELOAD may separate libraries with colons or spaces, so both split the list.
            // "LD_PRELOAD=libumockdev-preload.so.0:libfoo.so" becomes "LD_PRELOAD=libfoo.so"; if
            // nothing is left, the variable is dropped altogether.
            if (entry.rfind ("LD_PRELOAD=", 0) == 0)
            {
                juce::StringArray kept;

                for (const auto& library : juce::StringArray::fromTokens (juce::String (entry.substr (11)), ": ", {}))
                    if (library.isNotEmpty() && ! library.contains ("libumockdev-preload"))
                        kept.add (library);

                if (! kept.isEmpty())
                    environment.push_back ("LD_PRELOAD=" + kept.joinIntoString (":").toStdString());

                continue;
            }

            environment.push_back (entry);
        }

        return environment;
    }

    HeadlessChromium::HeadlessChromium()
    {
        const auto program = findProgram();
        int toChild[2], fromChild[2];

        // On an early return pid, commands and answers keep their -1, so isRunning() is false and
        // call() returns void without writing.
        if (! program || ::pipe (toChild) != 0)
            return;

        if (::pipe (fromChild) != 0)
        {
            ::close (toChild[0]);
            ::close (toChild[1]);
            return;
        }

        profile.getFile().createDirectory();
        std::vector<std::string> words { program->getFullPathName().toStdString(), "--headless", "--disable-gpu",
                                         "--disable-quic", "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync", "--remote-debugging-pipe",
                                         "--user-data-dir=" + profile.getFile().getFullPathName().toStdString() };

        // Chromium's sandbox refuses to run as root; as any other user it stays on.
        if (::geteuid() == 0)
            words.push_back ("--no-sandbox");

        words.push_back ("about:blank");

        // argv points into the strings of words, so words must be complete before this loop and
        // stay unchanged until the spawn.
        std::vector<char*> argv;

        for (auto& word : words)
            argv.push_back (word.data());

        argv.push_back (nullptr);

        // The child carries these actions out in the order they are added, so the pipe ends are
        // put on 3 and 4 before the originals are closed. Its stderr goes to the log that
        // describe() quotes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFile().getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 3);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 4);

        // Descriptors 3 and 4 now carry the child's pipes, so an original end that already had
        // such a low number must not be closed. Closing the rest keeps the child from holding the
        // parent's ends open.
        for (const auto fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
            if (fd > 4)
                posix_spawn_file_actions_addclose (&actions, fd);

        auto environment = browserEnvironment();
        std::vector<char*> envp;

        for (auto& entry : environment)
            envp.push_back (entry.data());

        envp.push_back (nullptr);

        const auto result = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (toChild[0]);
        ::close (fromChild[1]);
        commands = toChild[1];
        answers = fromChild[0];

        // posix_spawn returns an error number and may leave pid unspecified, so -1 is put back to
        // mean that there is no child.
        if (result != 0)
            pid = -1;
    }

    HeadlessChromium::~HeadlessChromium()
    {
        if (commands >= 0)
            ::close (commands);

        if (answers >= 0)
            ::close (answers);

        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal. Waiting reaps the child, and comes before the deletion so that the browser
        // process no longer writes to its profile.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        profile.getFile().deleteRecursively();
        log.getFile().deleteFile();
    }

    // Returns the next complete message, looking in the buffer before the clock, so one that is
    // already there is returned even with a timeout of 0. With {"id":1}, a zero byte and {"me
    // pending, length is 8, 9 bytes are removed, and {"me waits for its remainder.
    std::optional<juce::var> HeadlessChromium::readMessage (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            const auto* data = static_cast<const char*> (pending.getData());

            // An empty block has no data at all: memchr may not be handed its null pointer.
            if (const auto* end = pending.getSize() > 0 ? static_cast<const char*> (std::memchr (data, 0, pending.getSize())) : nullptr)
            {
                const auto length = (size_t) (end - data);
                const auto text = juce::String::fromUTF8 (data, (int) length);
                pending.removeSection (0, length + 1);
                return juce::JSON::parse (text);
            }

            const auto now = juce::Time::getMillisecondCounter();

            if (answers < 0 || now >= deadline)
                return std::nullopt;

            pollfd fd { answers, POLLIN, 0 };

            // Each wait lasts at most 100 ms: with 250 ms left, poll gets 100, then 100, then
            // about 50. A poll that times out just goes round to the deadline check.
            if (::poll (&fd, 1, (int) juce::jmin<juce::uint32> (deadline - now, 100)) > 0)
            {
                char buffer[65536];
                const auto got = ::read (answers, buffer, sizeof (buffer));

                // A read of 0 bytes means that the other end of the pipe is closed, so no further
                // message can come.
                if (got <= 0)
                    return std::nullopt;

                pending.append (buffer, (size_t) got);
            }
        }
    }

    bool HeadlessChromium::answersWithin (int timeoutMs)
    {
        return call ("Browser.getVersion", {}, {}, timeoutMs)["result"]["product"].toString().isNotEmpty();
    }

    // Messages without an id, such as events, read as id 0 and cannot match, since nextId starts
    // at 1. A late reply to an earlier call is dropped in the same way, by its different number.
    juce::var HeadlessChromium::call (const juce::String& method, const juce::var& params, const juce::String& session, int timeoutMs)
    {
        if (commands < 0)
            return {};

        const auto id = nextId++;
        auto* message = new juce::DynamicObject();
        message->setProperty ("id", id);
        message->setProperty ("method", method);
        message->setProperty ("params", params.isVoid() ? juce::var (new juce::DynamicObject()) : params);

        if (session.isNotEmpty())
            message->setProperty ("sessionId", session);

        // The temporary var takes over the reference-counted object and frees it at the end of
        // this statement, so message must not be used afterwards.
        const auto text = juce::JSON::toString (juce::var (message), true).toStdString();

        // The extra byte is the string's terminating zero, which ends the message for Chromium. A
        // shorter write counts as failure.
        if (::write (commands, text.c_str(), text.size() + 1) != (ssize_t) (text.size() + 1))
            return {};

        // Events of the pages come in between; only the answer to this call is kept.
        while (const auto answer = readMessage (timeoutMs))
            if ((int) (*answer)["id"] == id)
                return *answer;

        return {};
    }

    juce::String HeadlessChromium::openPage (const juce::String& url)
    {
        // A blank page first, navigated once attached: a busy Chromium can leave a page created with its
        // address at about:blank for good.
        auto* target = new juce::DynamicObject();
        target->setProperty ("url", "about:blank");
        const auto created = call ("Target.createTarget", juce::var (target));
        const auto targetId = created["result"]["targetId"].toString();

        if (targetId.isEmpty())
            return {};

        auto* attach = new juce::DynamicObject();
        attach->setProperty ("targetId", targetId);
        // Flattened sessions share the one pipe: commands for the page go out as ordinary messages
        // carrying its sessionId, as call() writes them.
        attach->setProperty ("flatten", true);
        const auto session = call ("Target.attachToTarget", juce::var (attach))["result"]["sessionId"].toString();

        if (session.isEmpty())
            return {};

        auto* navigate = new juce::DynamicObject();
        navigate->setProperty ("url", url);
        const auto navigated = call ("Page.navigate", juce::var (navigate), session);
        // A frameId does not mean that the page has finished loading, so callers use waitFor()
        // before relying on its scripts.
        return navigated["result"]["frameId"].toString().isNotEmpty() ? session : juce::String();
    }

    // The outer result is the protocol's reply, the inner one the script's value, sent as plain
    // JSON because of returnByValue. Indexing a void var gives void again, so a missing reply
    // needs no check of its own. Only a script exception fills error.
    juce::var HeadlessChromium::evaluate (const juce::String& session, const juce::String& expression, juce::String* error)
    {
        auto* params = new juce::DynamicObject();
        params->setProperty ("expression", expression);
        params->setProperty ("returnByValue", true);
        params->setProperty ("awaitPromise", true);
        const auto answer = call ("Runtime.evaluate", juce::var (params), session);

        if (error != nullptr)
            *error = answer["result"]["exceptionDetails"].isVoid() ? juce::String() : juce::JSON::toString (answer["result"]["exceptionDetails"]);

        return answer["result"]["result"]["value"];
    }

    bool HeadlessChromium::waitFor (const juce::String& session, const juce::String& condition, int timeoutMs)
    {
        // Boolean() makes a truthy result, such as a DOM element, a plain true. An exception or
        // missing reply gives void, which converts to false and counts as not yet.
        return pumpMessagesUntil ([&] { return (bool) evaluate (session, "Boolean(" + condition + ")"); }, timeoutMs);
    }

    juce::String HeadlessChromium::describe (const juce::String& session)
    {
        const auto page = evaluate (session, "location.href + ' (' + document.readyState + ')'");
        auto running = false;

        if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == pid)
            pid = -1; // reaped: never signalled again
        else
            running = pid > 0;

        juce::StringArray lines;
        lines.addLines (log.getFile().loadFileAsString());
        // Keeps the last 20 lines: of 50, the first 30 go; with 12, the count is -8 and nothing is
        // removed.
        lines.removeRange (0, lines.size() - 20);

        return "\npage: " + (page.isVoid() ? juce::String ("no answer") : page.toString())
             + "\nChromium " + (running ? "still runs" : "has ended") + "; the end of its stderr:\n" + lines.joinIntoString ("\n") + "\n";
    }
}
