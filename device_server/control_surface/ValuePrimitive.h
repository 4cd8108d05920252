#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

/** What every bound primitive of one value type does alike: show a value and read the surface's.
    int: the current index (1 for any value but 0); float: the current value; text: the shown text.

    A networked surface takes a value the server sends some time later. A move the user makes meanwhile
    is then overwritten there by the older value, and the tree's echo of that move, which would have put
    it right, is not shown (the echo of the user's own move must not be: see setSurfaceValue). So a move
    read soon after a value was sent is checked once the moves settle: the surface's value is read back,
    and the tree's is shown again when they differ; a slow surface is checked again later.
*/
template <typename T>
class ValuePrimitive : public PrimitiveWrapper,
                       public VTWrapper<T>,
                       private juce::Timer
{
public:
    /** How soon after a value was sent a move may have crossed it on its way to the surface. */
    static constexpr std::chrono::milliseconds crossingWindow { 500 };

    /** How long after the last move's write the surface is read back. */
    static constexpr int settleMs = 30;

    ValuePrimitive (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index, int kind, Constructor constructor)
        : PrimitiveWrapper (control, query, index, kind, constructor),
          VTWrapper<T> (owner)
    {
    }

    ~ValuePrimitive() override
    {
        stopTimer();
    }

    void setSurfaceValue (const T& value) override
    {
        {
            // The surface's own last move, not shown over since: it holds this value already, or a newer
            // move whose event is still on its way, which sending this would replace before it is read.
            const std::lock_guard l (reportLock);

            if (reported == value)
                return;

            reported.reset();
            lastSent = Clock::now();
        }

        show (value);
    }

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue()
    {
        T value {};

        if (! readPrimitive (value))
            return;

        {
            const std::lock_guard l (reportLock);
            reported = value;
            lastRead = Clock::now();
            ++movesRead;

            if (lastRead - lastSent < crossingWindow)
                checkDue = true;
        }

        this->takeSurfaceMove (value);
    }

    void handleAsyncUpdate() override
    {
        VTWrapper<T>::handleAsyncUpdate();

        // Each move's write puts the check off, until the moves settle.
        if (isCheckDue())
            startTimer (settleMs);
    }

protected:
    /** Loads the primitive's table from the parameter's value model (no model: no table), then names it
        after the parameter.
    */
    template <typename LoadTable>
    void configureWith (LoadTable&& loadTable)
    {
        auto* primitive = getPrimitive();

        if (primitive == nullptr)
            return;

        if (const auto model = this->processor != nullptr ? this->processor->getValueModel (this->getParameter()) : nullptr)
            loadTable (primitive, *model);

        nameAfter (this->getParameter());
    }

private:
    using Clock = std::chrono::steady_clock;

    void show (const T& value)
    {
        if (auto* primitive = getPrimitive())
        {
            if constexpr (std::is_same_v<T, int>)
                eucon().EuPrimitiveControlSetCurrentIndex (primitive, shownForm (value), 0);
            else if constexpr (std::is_same_v<T, float>)
                eucon().EuPrimitiveControlSetCurrentValueFloat (primitive, value);
            else
                eucon().EuPrimitiveControlChangeText (primitive, value.toRawUTF8(), 0);
        }
    }

    /** What the surface holds when it shows the value. */
    static T shownForm (const T& value)
    {
        if constexpr (std::is_same_v<T, int>)
            return value != 0 ? 1 : 0;
        else
            return value;
    }

    static bool same (const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, float>)
            return a == b || (std::isnan (a) && std::isnan (b));
        else
            return a == b;
    }

    bool readPrimitive (T& value) const
    {
        auto* primitive = getPrimitive();

        if (primitive == nullptr)
            return false;

        if constexpr (std::is_same_v<T, int>)
        {
            int32_t number = 0;

            if (eucon().EuPrimitiveControlGetCurrentValueInt32V21 (primitive, &number) != 0)
                return false;

            value = (int) number;
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            if (eucon().EuPrimitiveControlGetCurrentValueFloatV21 (primitive, &value) != 0)
                return false;
        }
        else
        {
            char text[256] = {};

            if (eucon().EuPrimitiveControlGetCurrentValueString (primitive, text, (int) sizeof (text), 2) != 0)
                return false;

            value = juce::String::fromUTF8 (text);
        }

        return true;
    }

    bool isCheckDue()
    {
        const std::lock_guard l (reportLock);
        return checkDue;
    }

    void timerCallback() override
    {
        stopTimer();

        // A move waiting for its write puts the check off again when it is written.
        if (this->isMovePending())
            return;

        long long movesSeen = 0;

        {
            const std::lock_guard l (reportLock);

            if (! checkDue)
                return;

            // Timers may fire early: the moves have settled only this long after the last one was read.
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (lastRead + std::chrono::milliseconds (settleMs) - Clock::now());

            if (left.count() > 0)
            {
                startTimer ((int) left.count());
                return;
            }

            movesSeen = movesRead;
        }

        const auto& parameter = this->getParameter();
        T onSurface {};

        if (! parameter.hasProperty ("value") || ! readPrimitive (onSurface))
        {
            const std::lock_guard l (reportLock);
            checkDue = false;
            return;
        }

        const auto inTree = VTWrapper<T>::fromVar (parameter.getProperty ("value"));
        std::unique_lock l (reportLock);

        if (movesRead != movesSeen)
            return;   // a move came meanwhile: its write starts the wait again

        if (same (onSurface, shownForm (inTree)))
        {
            // What was sent may still be on its way: looked at once more when it must have arrived.
            differing.reset();
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (lastSent + crossingWindow - Clock::now());
            checkDue = left.count() > 0;

            if (checkDue)
                startTimer (juce::jmax (settleMs, (int) left.count()));

            return;
        }

        // A surface that differs may hold a new move whose event is still on its way: it is shown over
        // only when it still differs as much a settle time later, no move having come.
        if (! differing || ! same (*differing, onSurface) || differingMoves != movesSeen)
        {
            differing = onSurface;
            differingMoves = movesSeen;
            startTimer (settleMs);
            return;
        }

        differing.reset();
        checkDue = false;
        reported.reset();
        lastSent = Clock::now();
        l.unlock();
        show (inTree);
    }

    std::mutex reportLock;
    std::optional<T> reported;          // what the surface last said it holds, while nothing was shown over it
    Clock::time_point lastSent = Clock::now() - crossingWindow;   // when a value last went to the surface
    Clock::time_point lastRead {};                                  // when a move was last read
    long long movesRead = 0;
    bool checkDue = false;                                          // a move was read soon after a value went to the surface
    std::optional<T> differing;                                     // what the surface held at the last check, when not the tree's value
    long long differingMoves = 0;                                   // the moves read by then
};
