#pragma once

#include "shared/model/values/RefusalListener.h"

#include <functional>

namespace shared
{
    /** Collects, for the code that runs while it is open, whether a device refused a write.

        Parameter models open one around the change handler they call; the layers that carry requests
        to a device call refuse() when the device refuses one (stall, error, time-out, busy, gone). When
        the handler has returned, the model puts its previous value back and tells the listener that
        refuse() named (see ParameterModel). A write made where no scope is open (a timer's, a batch's)
        is put back by the code that made it, which refuse() tells by returning false:

            shared::WriteRefusalScope scope;
            onValueChanged (value);

            if (scope.isRefused())
                putBack (previous, scope.getListener());

        Scopes nest, one stack per thread: refuse() marks the innermost one. A scope knows nothing of
        devices; it lives on the stack of the thread that opened it.
    */
    class WriteRefusalScope
    {
    public:
        WriteRefusalScope() noexcept;
        ~WriteRefusalScope();

        WriteRefusalScope (const WriteRefusalScope&) = delete;
        WriteRefusalScope& operator= (const WriteRefusalScope&) = delete;

        /** Marks the innermost scope open on this thread as refused; the first listener named stays.
            False when no scope is open.
        */
        static bool refuse (RefusalListener* listener) noexcept;

        bool isRefused() const noexcept                 { return refused; }

        /** The listener of the first refusal; null when none was named or nothing was refused. */
        RefusalListener* getListener() const noexcept   { return listener; }

        /** Runs a device command's sends in a scope of their own; when the device refused one, the
            listener hears that the command was refused. Returns whether it was.
        */
        static bool runCommand (const juce::String& commandName, const std::function<void()>& send);

        /** Runs code that runs device commands (through runCommand) for a caller that tells the user
            itself: a command the device refuses meanwhile is not told to its listener but comes back
            here. Returns whether one was refused.
        */
        static bool catchCommandRefusals (const std::function<void()>& run);

    private:
        WriteRefusalScope* const outer;
        bool refused = false;
        RefusalListener* listener = nullptr;
    };
}
