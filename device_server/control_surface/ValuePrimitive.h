#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"
#include "shared/network/dispatch/MessageThreadTimer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

/** What every bound primitive of one value type does alike: show a value and read the surface's.
    int: the current index (1 for any value but 0); float: the current value; text: the shown text.

    A networked surface takes a value the server sends some time later (how much later, and whether at
    all, the server cannot know), so a value sent before a move can land after it. One rule keeps the
    surface and the user apart, whatever the surface's delay:
    - While the user holds the control (a move read within the quiet period), nothing older than the
      user's latest move is sent to it: only the tree's answer to that move, and changes from elsewhere.
    - Once the user has let go, the surface is brought to the tree's value: its value is read back and
      the tree's sent again until they agree, with growing gaps, for as long as a value sent may still
      be on its way (the trying time after the last new one, or after the letting go). A move that crossed a value on its way is
      answered with the tree's value at once, as the older value may land after it.
    - A difference the server's own values explain (the surface holds one it was sent) is put right at
      once; only the surface's events count as moves.
    The wanted value is the tree's for a bound primitive, else the last one shown.
*/
template <typename T>
class ValuePrimitive : public PrimitiveWrapper,
                       public VTWrapper<T>,
                       private maronel::network::MessageThreadTimer
{
public:
    /** How long after a move the user still counts as holding the control. */
    static constexpr std::chrono::milliseconds quietPeriod { 400 };

    /** How long after a value went to the surface it may still land there, and so how long it is checked. */
    static constexpr std::chrono::milliseconds tryingTime { 5000 };

    /** The first gap between two checks, and the longest: gaps double from the one to the other. */
    static constexpr std::chrono::milliseconds firstGap { 50 };
    static constexpr std::chrono::milliseconds longestGap { 800 };

    ValuePrimitive (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index, int kind, Constructor constructor)
        : PrimitiveWrapper (control, query, index, kind, constructor),
          VTWrapper<T> (owner)
    {
    }

    ~ValuePrimitive() override
    {
        stopTimer();
    }

    /** Shows the value (any thread), unless the surface holds it from its own move, or it is one of the
        user's older moves while the user holds the control.
    */
    void setSurfaceValue (const T& value) override
    {
        showUnlessHeld (value, false);
    }

    /** Reads the surface's value into the cache in one step (any thread), and schedules the write-back. */
    void readSurfaceValue()
    {
        {
            const std::lock_guard l (this->moveLock);
            T value {};

            if (! readPrimitive (value))
                return;

            const auto now = Clock::now();

            if (! isHeld (now))
                holdMoves = 0;

            // A value sent not long before, other than this, may still land after the move.
            if (now - lastSent < tryingTime && ! same (lastSentValue, value))
                crossed = true;

            reported = value;
            letGo = true;
            lastRead = now;
            ++movesRead;
            moveHistory[(size_t) (holdMoves++ % moveHistory.size())] = value;
            differing.reset();
            this->cacheMove (value);
            requestCheck (now + quietPeriod);
        }

        this->triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        this->writePendingMove();
        armTimer();
    }

protected:
    /** The tree's value, shown as any other, unless a move waits for its write (decided in one step with
        the move's reading).
    */
    void treeValueChanged (const T& value) override
    {
        showUnlessHeld (value, true);
    }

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

    void showUnlessHeld (const T& value, bool fromTree)
    {
        {
            const std::lock_guard l (this->moveLock);

            if (fromTree && this->isMovePendingLocked())
                return;

            wanted = value;

            // The surface's own last move, not shown over since: it holds this value already, or a newer
            // move whose event is still on its way, which sending this would replace before it is read.
            if (reported && same (*reported, value))
                return;

            const auto now = Clock::now();

            if (isHeld (now) && isOlderMove (value))
            {
                requestCheck (lastRead + quietPeriod);
                return;
            }

            noteSent (value, now, true);
        }

        show (value);
        armTimer();
    }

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

    /** With the lock held. */
    bool isHeld (Clock::time_point now) const noexcept
    {
        return movesRead > 0 && now - lastRead < quietPeriod;
    }

    /** With the lock held: one of this hold's moves before its latest. */
    bool isOlderMove (const T& value) const
    {
        const auto count = std::min (holdMoves, (long long) moveHistory.size());

        for (long long i = 1; i < count; ++i)
            if (same (moveHistory[(size_t) ((holdMoves - 1 - i) % (long long) moveHistory.size())], value))
                return true;

        return false;
    }

    /** With the lock held: a value goes to the surface now, and the surface is checked from here on; a
        new one (not sent again for a difference) is tried for the trying time from now.
    */
    void noteSent (const T& value, Clock::time_point now, bool newValue)
    {
        reported.reset();
        differing.reset();
        lastSent = now;
        lastSentValue = value;
        sentHistory[(size_t) (sentCount++ % (long long) sentHistory.size())] = value;

        if (newValue)
        {
            gap = firstGap;
            tryingUntil = std::max (tryingUntil, now + tryingTime);
        }

        requestCheck (now + staggered (gap));
    }

    /** The gap, made up to half again as long by this primitive's own share: the primitives a device's
        binding shows its values on are looked at spread out, not all in one turn of the message loop.
    */
    std::chrono::milliseconds staggered (std::chrono::milliseconds wait) const noexcept
    {
        const auto share = (int) ((reinterpret_cast<std::uintptr_t> (this) / alignof (std::max_align_t)) % 64);
        return wait + wait * share / 128;
    }

    /** With the lock held: one of the values sent within the trying time (they may still land). */
    bool wasSentLately (const T& value, Clock::time_point now) const
    {
        if (now - lastSent >= tryingTime)
            return false;

        const auto count = std::min (sentCount, (long long) sentHistory.size());

        for (long long i = 0; i < count; ++i)
            if (same (shownForm (sentHistory[(size_t) i]), value))
                return true;

        return false;
    }

    /** With the lock held: the surface is looked at no later than then. */
    void requestCheck (Clock::time_point at)
    {
        if (! checkAt || at < *checkAt)
            checkAt = at;
    }

    /** Starts the timer for the next check; from another thread, through the asynchronous update. */
    void armTimer()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            this->triggerAsyncUpdate();
            return;
        }

        std::optional<Clock::time_point> at;

        {
            const std::lock_guard l (this->moveLock);
            at = checkAt;
        }

        if (! at)
        {
            stopTimer();
            return;
        }

        const auto left = std::chrono::ceil<std::chrono::milliseconds> (*at - Clock::now());
        startTimer (juce::jmax (1, (int) left.count()));
    }

    /** What the surface should show: the tree's value when bound, else the last value shown. */
    std::optional<T> wantedValue() const
    {
        const auto& parameter = this->getParameter();

        if (parameter.isValid())
            return parameter.hasProperty ("value") ? std::optional<T> (VTWrapper<T>::fromVar (parameter.getProperty ("value"))) : std::nullopt;

        const std::lock_guard l (this->moveLock);
        return wanted;
    }

    void timerCallback() override
    {
        stopTimer();
        checkSurface();
        armTimer();
    }

    /** Looks at the surface once the user has let go, and sends the wanted value when it differs. */
    void checkSurface()
    {
        long long movesSeen = 0;
        bool answerCrossing = false, lettingGo = false;

        {
            const std::lock_guard l (this->moveLock);
            const auto now = Clock::now();

            // Timers may fire early; a move waiting for its write asks again when it is written.
            if (! checkAt || now < *checkAt || this->isMovePendingLocked())
                return;

            checkAt.reset();

            if (isHeld (now))
            {
                requestCheck (lastRead + quietPeriod);
                return;
            }

            movesSeen = movesRead;
            answerCrossing = std::exchange (crossed, false);
            lettingGo = std::exchange (letGo, false);

            // Tried long enough: a surface that keeps a value of its own (one it rounded, say) is not
            // sent the tree's for ever.
            if (! lettingGo && now >= tryingUntil)
                return;
        }

        const auto target = wantedValue();
        T onSurface {};

        if (! target || (! answerCrossing && ! readPrimitive (onSurface)))
            return;

        {
            const std::lock_guard l (this->moveLock);
            const auto now = Clock::now();

            if (movesRead != movesSeen || this->isMovePendingLocked())
            {
                crossed = crossed || answerCrossing;
                letGo = true;
                requestCheck (lastRead + quietPeriod);
                return;
            }

            if (! answerCrossing && same (onSurface, shownForm (*target)))
            {
                // What was sent may still be on its way: looked at again, less and less often.
                differing.reset();

                if (now < tryingUntil)
                {
                    gap = std::min (gap * 2, longestGap);
                    requestCheck (now + staggered (gap));
                }

                return;
            }

            // A value the server sent explains the difference; anything else may be a move whose event
            // is still on its way, and is put right only when it stays as it is a gap later.
            if (! answerCrossing && ! wasSentLately (onSurface, now)
                && ! (differing && same (*differing, onSurface) && differingMoves == movesSeen))
            {
                differing = onSurface;
                differingMoves = movesSeen;
                letGo = letGo || lettingGo;
                requestCheck (now + firstGap);
                return;
            }

            // Once let go, the tree's value is new to the surface; sent again for a difference, it is not.
            gap = std::min (gap * 2, longestGap);
            noteSent (*target, now, answerCrossing || lettingGo);
        }

        show (*target);
    }

    std::optional<T> reported;                      // what the surface last said it holds, while nothing was shown over it
    std::optional<T> wanted;                        // the last value the surface was to show
    Clock::time_point lastRead {};                  // when a move was last read
    long long movesRead = 0;
    std::array<T, 8> moveHistory {};                // this hold's latest moves
    long long holdMoves = 0;                        // moves read in this hold
    bool crossed = false;                           // a move came while a value sent may still have been on its way
    Clock::time_point lastSent = Clock::now() - tryingTime;   // when a value last went to the surface
    Clock::time_point tryingUntil {};               // until when the surface is checked (the trying time after a new value)
    bool letGo = false;                             // a move came since the surface was last looked at
    T lastSentValue {};
    std::array<T, 8> sentHistory {};                // the latest values sent
    long long sentCount = 0;
    std::optional<Clock::time_point> checkAt;       // when the surface is next looked at
    std::chrono::milliseconds gap = firstGap;       // between two looks, doubling after each
    std::optional<T> differing;                     // what the surface held at the last look, when unexplained
    long long differingMoves = 0;                   // the moves read by then
};
