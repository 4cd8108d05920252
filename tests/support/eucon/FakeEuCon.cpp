/*
 * Stands in for the EuCon library inside the program under test, exporting its C functions and
 * keeping what they set in ordinary objects that a test can read. An export takes the one lock of
 * the shared state, counts its call, in most cases logs the arguments, and then changes or reads
 * an object found by its handle. The test plays the surface through the functions of the
 * namespace: they change a primitive's value and have a single event thread call the program's
 * processor callback. Values going the other way, from server to surface, can be delayed, jittered
 * or dropped. Tests call reset between runs.
 */
#include "tests/support/eucon/FakeEuCon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

namespace tavra::test::eucon
{
    namespace
    {
        // Everything the exports and the test functions share, guarded by `lock`. The mutex is not
        // recursive: helpers such as create, live, serverSets and surfaceEventFor expect it to be
        // held already, while the functions a test calls take it themselves and must not call one
        // another while holding it.
        struct State
        {
            std::mutex lock;
            // Destroyed objects stay here, marked as not alive, until reset. Their addresses
            // therefore cannot be handed out again meanwhile, and a late call with an old handle
            // is still recognised as one on a destroyed object.
            std::vector<std::unique_ptr<Object>> objects;
            std::unordered_map<EuHandle, Object*> byHandle;
            std::vector<Call> calls;
            std::map<std::string, long long> counts;   // every export's calls by name; nodes stay put
            long long callsOnDestroyed = 0;
            int initializeResult = 0;
            SurfaceLink link;                            // how the values the server sets reach the surface
            // Seeded with a fixed number, so the same order of sets meets the same drops and
            // jitter in each run.
            std::mt19937 linkRandom { 1 };
            // One time for all primitives: no delayed value may be due before the one set ahead of
            // it, whichever primitive that was for.
            std::chrono::steady_clock::time_point lastLanding {};   // of a value the server set

            // Moves the surface makes once the server next sets the primitive's value, their times from then.
            struct ArmedMoves
            {
                std::vector<TimedMove> moves;
                std::optional<float> setTo;   // only when the server sets this value; else on any
                bool hold;
                float tolerance;
                uint16_t eventValue;
            };

            // At most one entry a primitive: arming again replaces the moves still waiting, and
            // the set that triggers an entry removes it.
            std::map<EuHandle, ArmedMoves> armedMoves;
        };

        State& state()
        {
            static State s;
            return s;
        }

        // Delivers events one after another on a thread of its own, as long as the library is loaded: each
        // when it is due (at once, unless posted for later), in that order; events due at one time in the
        // order they were posted.
        class EventThread
        {
        public:
            using Clock = std::chrono::steady_clock;

            EventThread() : thread ([this] { run(); }) {}

            // Events still queued are delivered before the thread ends, without waiting for their
            // due times, because run() stops only on an empty queue and ignores the times once
            // `stopping` is set.
            ~EventThread()
            {
                {
                    const std::lock_guard l (lock);
                    stopping = true;
                }
                wake.notify_all();
                thread.join();
            }

            void post (std::function<void()> event)   { postAt (Clock::now(), std::move (event)); }

            // May be called with the state's lock held, as serverSets does. The order is always
            // state lock first, queue lock second; the thread keeps to it by running events with
            // the queue lock released.
            void postAt (Clock::time_point due, std::function<void()> event)
            {
                {
                    const std::lock_guard l (lock);
                    queue.emplace (due, std::move (event));
                    ++posted;
                }
                // Also wakes a thread that is sleeping towards a later event, so that it looks at
                // the front of the queue again.
                wake.notify_all();
            }

            // Waits for as many deliveries as there were posts on entry, so events posted during
            // the wait do not prolong it. An event counts once it has returned, so a call from
            // within an event cannot see that event finish and may run into the time-out. Call it
            // without the state's lock, which the events may need.
            bool waitUntilDelivered (int timeoutMs)
            {
                std::unique_lock l (lock);
                const auto target = posted;
                return done.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return delivered >= target; });
            }

            std::thread::id id() const    { return thread.get_id(); }

        private:
            void run()
            {
                std::unique_lock l (lock);

                for (;;)
                {
                    wake.wait (l, [this] { return stopping || ! queue.empty(); });

                    // The wait above ends with an empty queue only when stopping, so this is the
                    // thread's one way out.
                    if (queue.empty())
                        return;

                    // Read afresh on each round, since an event with an earlier time may have been
                    // posted during the sleep or the spin.
                    const auto due = queue.begin()->first;

                    if (! stopping && Clock::now() < due)
                    {
                        // Slept while far off, spun at the end: a sleep overshoots gaps of a fraction of a
                        // millisecond. An earlier event posted meanwhile wakes it.
                        if (due - Clock::now() > std::chrono::milliseconds (2))
                        {
                            // An event due in 5 ms is slept for until 4 ms have gone, and the last
                            // millisecond is spun through. A wake-up of any kind leads back to the
                            // top of the loop, so an early one does no harm.
                            wake.wait_until (l, due - std::chrono::milliseconds (1));
                        }
                        else
                        {
                            // The lock is given up on each turn of the spin, so that other threads
                            // can post or stop in the meantime.
                            l.unlock();
                            std::this_thread::yield();
                            l.lock();
                        }

                        continue;
                    }

                    // Moved out and erased before it runs, because the event may itself post to
                    // this queue and the lock is not held then.
                    auto event = std::move (queue.begin()->second);
                    queue.erase (queue.begin());
                    l.unlock();
                    event();
                    l.lock();
                    // Counted after the event has returned, so waitUntilDelivered also waits for
                    // what the callback does.
                    ++delivered;
                    done.notify_all();
                }
            }

            std::mutex lock;
            std::condition_variable wake, done;
            std::multimap<Clock::time_point, std::function<void()>> queue;   // equal times keep their order
            long long posted = 0, delivered = 0;
            bool stopping = false;
            // Declared last so that it is constructed last: run() starts at once and uses the
            // lock, the conditions and the queue above.
            std::thread thread;
        };

        EventThread& events()
        {
            static EventThread t;
            return t;
        }

        // Looks the handle up in the index without following it, so a null or unknown pointer just
        // gives nullptr. Destroyed objects are found too; use live() where that matters.
        Object* get (EuHandle handle)
        {
            const auto& index = state().byHandle;
            const auto found = index.find (handle);
            return found != index.end() ? found->second : nullptr;
        }

        // The real library frees an object when the program destroys it: a later call with its handle
        // would be a use after free there.
        void noteHandle (EuHandle h)
        {
            if (auto* o = get (h); o != nullptr && ! o->alive)
                ++state().callsOnDestroyed;
        }

        // A handle is logged by its object's number, which is the same from run to run, unlike an
        // address. This is also where calls on destroyed objects get counted for the exports that
        // record their arguments, so a handle left out of the record goes uncounted.
        std::string describe (EuHandle h)
        {
            if (h == nullptr)
                return "null";
            noteHandle (h);
            if (auto* o = get (h))
                return "#" + std::to_string (o->number);
            return "?";
        }

        std::string describe (const char* t)      { return t != nullptr ? std::string (t) : std::string ("null"); }
        // An output buffer's contents are not set yet when the call is logged, so it must not be
        // read as text; the overload for const char* is for input strings.
        std::string describe (char*)              { return "out"; }
        std::string describe (float v)            { char b[64]; std::snprintf (b, sizeof (b), "%g", (double) v); return b; }
        std::string describe (int v)              { return std::to_string (v); }
        std::string describe (unsigned int v)     { return std::to_string (v); }
        std::string describe (unsigned short v)   { return std::to_string (v); }
        std::string describe (EuHandle* h)        { return h != nullptr ? "out" : "null"; }
        std::string describe (int* v)             { return v != nullptr ? "out" : "null"; }
        std::string describe (float* v)           { return v != nullptr ? "out" : "null"; }
        std::string describe (EuPrimitiveCallback) { return "callback"; }

        // The braces make the arguments be described from left to right. A call with the seventh
        // object since the last reset and the value -10 is logged as the export's name with "#7"
        // and "-10".
        template <typename... Args>
        void record (const char* name, Args... args)
        {
            state().calls.push_back ({ name, { describe (args)... } });
        }

        long long& counterFor (const char* name)
        {
            return state().counts[name];
        }

        // The handle given to the program is the object's own address. Numbers start at 1 after a
        // reset and are not reused while objects are kept, as destroyed ones still count towards
        // the size.
        Object* create (ObjectType type, const std::string& kind)
        {
            auto& s = state();
            auto o = std::make_unique<Object>();
            o->number = (int) s.objects.size() + 1;
            o->type = type;
            o->kind = kind;
            s.byHandle[o.get()] = o.get();
            s.objects.push_back (std::move (o));
            return s.objects.back().get();
        }

        // The check nearly every export makes before using a handle: nullptr for a null, unknown
        // or destroyed handle and for one of another type, which the export then answers with its
        // failure value.
        Object* live (EuHandle handle, ObjectType type)
        {
            auto* o = get (handle);
            return o != nullptr && o->alive && o->type == type ? o : nullptr;
        }

        std::string text (const char* t)   { return t != nullptr ? t : ""; }

        // The precision is held to 0..9, so -6.02 gives "-6.0" at precision 1 and "-6" at 0 or
        // below. The largest float has 39 digits before the point; with a sign, the point and nine
        // decimals that is 50 characters, which the buffer holds.
        std::string formatValue (float value, int precision)
        {
            char b[64];
            std::snprintf (b, sizeof (b), "%.*f", precision < 0 ? 0 : (precision > 9 ? 9 : precision), (double) value);
            return b;
        }

        void copyText (const std::string& t, char* out, int capacity)
        {
            if (out == nullptr || capacity <= 0)
                return;

            // One byte is kept for the terminator: "-12.5" into a buffer of 4 becomes "-12".
            // Longer text is cut without telling the caller.
            const auto n = std::min ((size_t) capacity - 1, t.size());
            std::memcpy (out, t.data(), n);
            out[n] = 0;
        }

        // The processor given here is the one that gets the control's events. Without a live one
        // the control is still made, but nothing it does on the surface can be reported.
        EuHandle makeControl (EuHandle processor, const char* kind)
        {
            auto* o = create (ObjectType::control, kind);
            o->processor = live (processor, ObjectType::processor) != nullptr ? processor : nullptr;
            return o;
        }

        // Follows the library's convention of 0 for success and 1 for failure. Either output may
        // be null when the caller does not want it, and both are left untouched on failure.
        int queryPrimitive (EuHandle control, int index, EuHandle* primitive, int* kind)
        {
            auto* c = live (control, ObjectType::control);

            if (c == nullptr)
                return 1;

            const auto found = c->primitives.find (index);

            if (found == c->primitives.end())
                return 1;

            // The control's map keeps entries of destroyed primitives, so being listed is not
            // enough.
            auto* p = live (found->second, ObjectType::primitive);

            if (p == nullptr)
                return 1;

            if (primitive != nullptr)
                *primitive = p;
            if (kind != nullptr)
                *kind = p->primitiveKind;
            return 0;
        }

        // A second primitive at an index takes the place of the first, whose handle then counts as
        // destroyed. The pointer `c` survives the create, because the list holds pointers to the
        // objects and not the objects themselves.
        EuHandle makePrimitive (EuHandle control, int index, const char* kind, int primitiveKind)
        {
            auto* c = live (control, ObjectType::control);

            if (c == nullptr)
                return nullptr;

            auto* p = create (ObjectType::primitive, kind);
            p->control = control;
            p->index = index;
            p->primitiveKind = primitiveKind;

            if (auto* old = live (c->primitives[index], ObjectType::primitive))
                old->alive = false;

            c->primitives[index] = p;
            return p;
        }

        // The primitive's value-changed callback as its processor gets it; empty when it has none.
        std::function<void()> surfaceEventFor (Object* primitive, uint16_t eventValue)
        {
            auto* control = live (primitive->control, ObjectType::control);

            if (control == nullptr)
                return {};

            // A control in an array reports under the array's id together with its own member id;
            // one that stands alone reports its own id and member 0. A cell with member id 3 in an
            // array with id 40 therefore arrives as 40 and 3.
            auto controlId = control->controlId;
            auto memberId = 0;

            if (auto* array = live (control->array, ObjectType::control))
            {
                controlId = array->controlId;
                memberId = control->memberId;
            }

            // Taken from the control itself even when it is an array's member, so the array's
            // processor plays no part.
            auto* processor = live (control->processor, ObjectType::processor);

            if (processor == nullptr || processor->callback == nullptr)
                return {};

            // All that the call needs is copied here, under the lock, so the event can run without
            // it. Destroying the processor or the control afterwards does not take back an event
            // already made.
            auto callback = processor->callback;
            auto context = processor->context;
            auto index = primitive->index;
            return [=] { callback (context, tavra::eucon::valueChangedEvent, controlId, memberId, index, eventValue); };
        }

        // False when there is no callback to tell; nothing is posted then.
        bool postSurfaceEvent (Object* primitive, uint16_t eventValue)
        {
            auto event = surfaceEventFor (primitive, eventValue);

            if (! event)
                return false;

            events().post (std::move (event));
            return true;
        }

        // One move of a timed run, on the fake's thread: the value changes, then the callback follows
        // (outside the lock, as the program calls back into the library from it). A move of a hold puts
        // the user's hand on the control (the first) or takes it off (the last).
        enum class Hand { none, first, during, last };

        void makeMove (EuHandle primitive, float value, uint16_t eventValue, Hand hand = Hand::none, float tolerance = 0.0f)
        {
            std::function<void()> event;

            {
                const std::lock_guard l (state().lock);

                // Looked up again when the move is due: a primitive destroyed since the move was
                // posted makes it do nothing.
                if (auto* p = live (primitive, ObjectType::primitive))
                {
                    p->currentFloat = value;
                    // The value just moved to becomes the place the hand is at, against which
                    // landed() measures values from the server.
                    p->hand = value;

                    if (hand == Hand::first)
                    {
                        p->held = true;
                        // The start of the hold lets landed() excuse values that were already on
                        // their way when the hand came down.
                        p->heldSince = std::chrono::steady_clock::now();
                        p->handTolerance = tolerance;
                    }

                    if (hand == Hand::last)
                        p->held = false;

                    event = surfaceEventFor (p, eventValue);
                }
            }

            // The lock has been released here. The callback may call exports, each of which takes
            // it, and with a mutex that is not recursive this thread would wait for itself.
            if (event)
                event();
        }

        // Only queues the moves, so it works with or without the state's lock; the times in the
        // list count from `start`, not from one another. An empty list posts nothing.
        void postMoves (EuHandle primitive, std::chrono::steady_clock::time_point start, const std::vector<TimedMove>& moves,
                        bool hold, float tolerance, uint16_t eventValue)
        {
            for (size_t i = 0; i < moves.size(); ++i)
            {
                // The last move is tested for first, so three moves of a hold are first, during
                // and last, while a hold of a single move is only a last: the hand is never put on
                // the control.
                const auto hand = ! hold ? Hand::none : i + 1 == moves.size() ? Hand::last : i == 0 ? Hand::first : Hand::during;
                events().postAt (start + moves[i].at, [primitive, value = moves[i].value, eventValue, hand, tolerance]
                                                      { makeMove (primitive, value, eventValue, hand, tolerance); });
            }
        }

        // A server's value lands (lock held): counted when it was sent while the user's hand was on the
        // control and lands further from the hand than the hold allows.
        void landed (Object& primitive, std::chrono::steady_clock::time_point sent)
        {
            // With the hand at -10 and a tolerance of 0.5, a value landing at -10.4 passes and one
            // at -11 is counted. A value sent before the hold began is left out even if it lands
            // during it.
            if (primitive.held && sent >= primitive.heldSince && std::abs (primitive.currentFloat - primitive.hand) > primitive.handTolerance)
                ++primitive.landedInHand;
        }

        // A value the server sets (lock held): on the primitive at once, or as late as the surface takes
        // values, from the fake's thread; then a move armed for this primitive's next set is due.
        template <typename Change>
        void serverSets (Object* primitive, Change change, std::optional<float> value = {})
        {
            auto& s = state();
            const auto now = std::chrono::steady_clock::now();
            EuHandle handle = primitive;
            ++primitive->valuesSet;

            // A setting of 4 drops one value in four on average, 1 drops every value and 0 none.
            // The generator is not touched when drops are off, so switching them on also changes
            // the jitter that follows.
            if (s.link.dropOneIn > 0 && s.linkRandom() % (unsigned) s.link.dropOneIn == 0)
            {
                ++primitive->valuesDropped;
            }
            else if (s.link.delay.count() == 0 && s.link.jitter.count() == 0)
            {
                change (*primitive);
                landed (*primitive, now);
            }
            else
            {
                // In the order they were set, as over one connection.
                const auto jitter = s.link.jitter.count() > 0 ? std::chrono::microseconds (s.linkRandom() % (unsigned) (s.link.jitter.count() + 1))
                                                              : std::chrono::microseconds (0);
                // With a delay of 1000 us and up to 500 us of jitter, a value set at 0 that draws
                // 400 lands at 1400. One set at 100 that draws 0 would land at 1100, ahead of it,
                // so it is moved to 1400; equal times keep the order of posting.
                const auto due = std::max (s.lastLanding, now + s.link.delay + jitter);
                s.lastLanding = due;
                // Carries the handle and the time of sending, not the object: the primitive may
                // have been destroyed by the time the value lands, and it is then lost. `change`
                // must own what it needs, as it runs after the export has returned.
                events().postAt (due, [handle, change, now]
                {
                    const std::lock_guard l (state().lock);

                    if (auto* p = live (handle, ObjectType::primitive))
                    {
                        change (*p);
                        landed (*p, now);
                    }
                });
            }

            // A dropped or delayed value triggers the armed moves all the same, as they answer the
            // server's call and not its landing. The wanted value is compared exactly, and index
            // and text sets, which pass no value, trigger only moves armed for any set.
            if (const auto armed = s.armedMoves.find (handle);
                armed != s.armedMoves.end() && (! armed->second.setTo || (value && *value == *armed->second.setTo)))
            {
                // Copied before the entry is erased, as the moves are still needed. They run from
                // the time of the set: with a link delay of 2000 us and a gap of 500 us the
                // surface moves first and the server's value lands on top of it 1500 us later.
                const auto moves = armed->second;
                s.armedMoves.erase (armed);
                postMoves (handle, now, moves.moves, moves.hold, moves.tolerance, moves.eventValue);
            }
        }

        // The surface's own change takes effect at once, whatever the link's delay. It stays in
        // place even when the result is false because the control has no processor with a
        // callback.
        template <typename Change>
        bool surfaceSets (EuHandle primitive, uint16_t eventValue, Change change)
        {
            const std::lock_guard l (state().lock);
            auto* p = live (primitive, ObjectType::primitive);

            if (p == nullptr)
                return false;

            change (*p);
            return postSurfaceEvent (p, eventValue);
        }
    }

    // Expects the lock to be held, so that reset can use it along with its other changes.
    static void clearCallsLocked()
    {
        state().calls.clear();
        state().callsOnDestroyed = 0;

        // The counters are set to zero and not erased: each export keeps a reference to its own
        // from its first call on, and erasing the entry would leave that reference dangling.
        for (auto& [name, count] : state().counts)
            count = 0;
    }

    void reset()
    {
        // Waits before taking the lock, because the events waited for may need it. Delayed values
        // and timed moves posted earlier are let through here, so that they do not act on the
        // objects of the next test.
        events().waitUntilDelivered (30000);
        const std::lock_guard l (state().lock);
        // From here on old handles are unknown and no longer count as destroyed; a new object may
        // even get the same address.
        state().objects.clear();
        state().byHandle.clear();
        state().initializeResult = 0;
        state().link = {};
        state().linkRandom.seed (1);
        state().lastLanding = {};
        state().armedMoves.clear();
        clearCallsLocked();
    }

    void setInitializeResult (int result)
    {
        const std::lock_guard l (state().lock);
        state().initializeResult = result;
    }

    std::vector<Call> calls()
    {
        const std::lock_guard l (state().lock);
        return state().calls;
    }

    // Includes the calls that load and read table entries, which are counted but do not appear in
    // calls(). A name that was never called gives 0.
    int countCalls (const std::string& name)
    {
        const std::lock_guard l (state().lock);
        const auto found = state().counts.find (name);
        return found != state().counts.end() ? (int) found->second : 0;
    }

    long long countAllCalls()
    {
        const std::lock_guard l (state().lock);
        long long n = 0;

        for (const auto& [name, count] : state().counts)
            n += count;

        return n;
    }

    long long countCallsOnDestroyedObjects()
    {
        const std::lock_guard l (state().lock);
        return state().callsOnDestroyed;
    }

    void clearCalls()
    {
        const std::lock_guard l (state().lock);
        clearCallsLocked();
    }

    // Gives a copy, so the test can look at it while the event thread goes on. A destroyed object
    // is still returned, with `alive` false; an unknown handle gives a default object.
    Object object (EuHandle handle)
    {
        const std::lock_guard l (state().lock);

        if (auto* o = get (handle))
            return *o;

        return {};
    }

    EuHandle findControl (const std::string& persistenceId, EuHandle processor)
    {
        const std::lock_guard l (state().lock);

        // Searched from the newest, so that a control made again under the same id is found ahead
        // of the earlier one. A null processor matches controls of all processors.
        for (auto it = state().objects.rbegin(); it != state().objects.rend(); ++it)
        {
            const auto& o = **it;

            if (o.alive && o.type == ObjectType::control && o.persistenceId == persistenceId
                && (processor == nullptr || o.processor == processor))
                return it->get();
        }

        return nullptr;
    }

    static EuHandle findByPersistenceId (ObjectType type, const std::string& persistenceId)
    {
        const std::lock_guard l (state().lock);

        for (auto it = state().objects.rbegin(); it != state().objects.rend(); ++it)
            if ((*it)->alive && (*it)->type == type && (*it)->persistenceId == persistenceId)
                return it->get();

        return nullptr;
    }

    EuHandle findProcessor (const std::string& persistenceId)   { return findByPersistenceId (ObjectType::processor, persistenceId); }
    EuHandle findNode (const std::string& persistenceId)        { return findByPersistenceId (ObjectType::node, persistenceId); }

    EuHandle primitiveAt (EuHandle control, int index)
    {
        const std::lock_guard l (state().lock);
        EuHandle p = nullptr;
        return queryPrimitive (control, index, &p, nullptr) == 0 ? p : nullptr;
    }

    int countLive (ObjectType type)
    {
        const std::lock_guard l (state().lock);
        int n = 0;

        for (const auto& o : state().objects)
            n += o->alive && o->type == type ? 1 : 0;

        return n;
    }

    // Sets value and index alike, as the server's EuPrimitiveControlSetCurrentIndex does, so that
    // either can be read back.
    bool surfaceSetsInt (EuHandle primitive, int32_t value, uint16_t eventValue)
    {
        return surfaceSets (primitive, eventValue, [value] (Object& p) { p.currentInt = value; p.currentIndex = value; });
    }

    bool surfaceSetsFloat (EuHandle primitive, float value, uint16_t eventValue)
    {
        return surfaceSets (primitive, eventValue, [value] (Object& p) { p.currentFloat = value; });
    }

    bool surfaceSetsText (EuHandle primitive, const std::string& value, uint16_t eventValue)
    {
        return surfaceSets (primitive, eventValue, [value] (Object& p) { p.currentText = value; });
    }

    bool surfaceMovesFloat (EuHandle primitive, std::vector<TimedMove> moves, uint16_t eventValue)
    {
        {
            const std::lock_guard l (state().lock);
            auto* p = live (primitive, ObjectType::primitive);

            // The callback is checked now, so that a test learns at once that nobody would hear
            // the moves; each move looks for it again when it is due.
            if (p == nullptr || ! surfaceEventFor (p, eventValue))
                return false;
        }

        postMoves (primitive, std::chrono::steady_clock::now(), moves, false, 0.0f, eventValue);
        return true;
    }

    // The first move puts the hand on the control and the last takes it off, so a hold needs at
    // least two. Values from the server that land in between, further from the hand than
    // `tolerance`, add to the primitive's landedInHand.
    bool surfaceHoldsFloat (EuHandle primitive, std::vector<TimedMove> moves, float tolerance, uint16_t eventValue)
    {
        {
            const std::lock_guard l (state().lock);
            auto* p = live (primitive, ObjectType::primitive);

            if (p == nullptr || ! surfaceEventFor (p, eventValue))
                return false;
        }

        postMoves (primitive, std::chrono::steady_clock::now(), moves, true, tolerance, eventValue);
        return true;
    }

    void setSurfaceDelay (std::chrono::microseconds delay)
    {
        // Replaces the whole link, so the settings other than the delay go back to their defaults.
        setSurfaceLink ({ delay });
    }

    // Seeding again makes the drops and jitter start over. Values already on their way keep their
    // times, and delayed values set later queue up behind them, but a link with neither delay nor
    // jitter lands values at once, ahead of those still under way.
    void setSurfaceLink (SurfaceLink link)
    {
        const std::lock_guard l (state().lock);
        state().link = link;
        state().linkRandom.seed (link.seed);
    }

    SurfaceLink surfaceLink()
    {
        const std::lock_guard l (state().lock);
        return state().link;
    }

    static bool arm (EuHandle primitive, State::ArmedMoves moves)
    {
        const std::lock_guard l (state().lock);
        auto* p = live (primitive, ObjectType::primitive);

        if (p == nullptr || ! surfaceEventFor (p, moves.eventValue))
            return false;

        // Replaces moves armed earlier for this primitive that have not been triggered.
        state().armedMoves[primitive] = std::move (moves);
        return true;
    }

    bool surfaceMovesAfterNextSet (EuHandle primitive, std::chrono::microseconds gap, float value, uint16_t eventValue)
    {
        // The empty second field means that a set to any value triggers the move, as does an index
        // or text set.
        return arm (primitive, { { { gap, value } }, {}, false, 0.0f, eventValue });
    }

    bool surfaceMovesAfterSetTo (EuHandle primitive, float setTo, std::chrono::microseconds gap, float value, uint16_t eventValue)
    {
        return arm (primitive, { { { gap, value } }, setTo, false, 0.0f, eventValue });
    }

    bool surfaceHoldsAfterSetTo (EuHandle primitive, float setTo, std::vector<TimedMove> moves, float tolerance, uint16_t eventValue)
    {
        return arm (primitive, { std::move (moves), setTo, true, tolerance, eventValue });
    }

    // Sends the callback exactly the numbers given, without looking at any object, so a test can
    // report ids or codes that no control has. The context must still be valid when the event is
    // delivered.
    void postEvent (EuPrimitiveCallback callback, void* context, int eventCode, int controlId, int memberId,
                    int primitiveIndex, uint16_t eventValue)
    {
        events().post ([=] { callback (context, eventCode, controlId, memberId, primitiveIndex, eventValue); });
    }

    bool waitUntilDelivered (int timeoutMs)    { return events().waitUntilDelivered (timeoutMs); }
    std::thread::id eventThread()              { return events().id(); }
}

using namespace tavra::test::eucon;

// C linkage and default visibility keep the plain function name in the library's symbol table,
// where a program that binds its functions by name can find it.
#define FAKE_EUCON_EXPORT extern "C" __attribute__ ((visibility ("default")))
// The lock is a local of the export that uses this, so it is held until that export returns, after
// its result has been worked out. The counter is looked up by name on the export's first call
// only, under the lock, and kept as a reference. Use it once, as the first statement of a
// function.
#define FAKE_EUCON_COUNT() \
    const std::lock_guard fakeLock (state().lock); \
    static long long& fakeCallCount = counterFor (__func__); \
    ++fakeCallCount
#define FAKE_EUCON_ENTER(...) FAKE_EUCON_COUNT(); record (__func__, __VA_ARGS__)
// A form of its own, because with an empty argument list the macro above would leave a comma with
// nothing after it.
#define FAKE_EUCON_ENTER_NO_ARGUMENTS() FAKE_EUCON_COUNT(); record (__func__)

// A table's entries are many (tens of thousands a knob): their calls are counted, and what they load is
// kept in the primitive, but they are not recorded with their arguments; the primitive is looked up once.
#define FAKE_EUCON_TABLE_ENTRY(name) \
    FAKE_EUCON_COUNT(); \
    auto* name = get (primitive); \
    if (name != nullptr && ! name->alive) ++state().callsOnDestroyed; \
    if (name == nullptr || ! name->alive || name->type != ObjectType::primitive) return 1

// A build without this export stands for a library that lacks one of the names the mapping binds.
#ifndef FAKE_EUCON_LEAVE_OUT_THAW
FAKE_EUCON_EXPORT int EuPrimitiveControlThaw (EuHandle p)
{
    // Freezes are counted and not kept as a flag, so nested ones show until each has been thawed.
    FAKE_EUCON_ENTER (p);
    auto* o = live (p, ObjectType::primitive);
    if (o == nullptr) return 1;
    --o->frozen;
    return 0;
}
#endif

// A test makes the start of the library fail by giving another result through setInitializeResult;
// reset puts it back to 0.
FAKE_EUCON_EXPORT int EuConManagerInitializeV21 (int a, int b, int c)   { FAKE_EUCON_ENTER (a, b, c); return state().initializeResult; }
FAKE_EUCON_EXPORT int EuConManagerDestroy()                             { FAKE_EUCON_ENTER_NO_ARGUMENTS(); return 0; }

FAKE_EUCON_EXPORT int EuConRegisterNode (EuHandle node, const char* application)
{
    FAKE_EUCON_ENTER (node, application);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    n->registered = true;
    n->application = text (application);
    return 0;
}

FAKE_EUCON_EXPORT int EuConUnregisterNode (EuHandle node)
{
    FAKE_EUCON_ENTER (node);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    // The application name is kept, so a test can still see what the node was registered under.
    n->registered = false;
    return 0;
}

FAKE_EUCON_EXPORT EuHandle EuNodeConstructor()   { FAKE_EUCON_ENTER_NO_ARGUMENTS(); return create (ObjectType::node, "Node"); }

FAKE_EUCON_EXPORT int EuNodeDestructor (EuHandle node)
{
    FAKE_EUCON_ENTER (node);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    // Only the node is marked: its processors stay alive and must be destroyed by calls of their
    // own.
    n->alive = false;
    return 0;
}

// Freezing is only counted. Values set while a node, control or primitive is frozen reach the
// primitive just as they would otherwise.
FAKE_EUCON_EXPORT int EuNodeFreeze (EuHandle node)   { FAKE_EUCON_ENTER (node); if (auto* n = live (node, ObjectType::node)) { ++n->frozen; return 0; } return 1; }
FAKE_EUCON_EXPORT int EuNodeThaw (EuHandle node)     { FAKE_EUCON_ENTER (node); if (auto* n = live (node, ObjectType::node)) { --n->frozen; return 0; } return 1; }

FAKE_EUCON_EXPORT int EuNodeSetPersistenceID (EuHandle node, const char* t)      { FAKE_EUCON_ENTER (node, t); if (auto* n = live (node, ObjectType::node)) { n->persistenceId = text (t); return 0; } return 1; }
FAKE_EUCON_EXPORT int EuNodeSetUserVisibleName (EuHandle node, const char* t)    { FAKE_EUCON_ENTER (node, t); if (auto* n = live (node, ObjectType::node)) { n->visibleName = text (t); return 0; } return 1; }
FAKE_EUCON_EXPORT int EuNodeSetSimpleFriendlyName (EuHandle node, const char* t) { FAKE_EUCON_ENTER (node, t); if (auto* n = live (node, ObjectType::node)) { n->friendlyName = text (t); return 0; } return 1; }

FAKE_EUCON_EXPORT int EuNodeRegisterProcessor (EuHandle node, EuHandle processor)
{
    FAKE_EUCON_ENTER (node, processor);
    auto* n = live (node, ObjectType::node);
    auto* p = live (processor, ObjectType::processor);
    if (n == nullptr || p == nullptr) return 1;
    n->processors.push_back (processor);
    // Each side now knows the other: the node lists the processor, and EuProcessorGetParentNode
    // answers from this field.
    p->parentNode = node;
    return 0;
}

FAKE_EUCON_EXPORT int EuNodeUnregisterProcessor (EuHandle node, EuHandle processor)
{
    FAKE_EUCON_ENTER (node, processor);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    // Removes every entry of the processor, even if it was registered twice. As it goes by the
    // handle alone, it also clears out a processor that was destroyed before being unregistered.
    std::erase (n->processors, processor);
    // A processor that has since been registered with another node keeps that one as its parent.
    if (auto* p = live (processor, ObjectType::processor); p != nullptr && p->parentNode == node)
        p->parentNode = nullptr;
    return 0;
}

FAKE_EUCON_EXPORT int EuNodeUnregisterAllProcessors (EuHandle node)
{
    FAKE_EUCON_ENTER (node);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    for (auto* processor : n->processors)
        if (auto* p = live (processor, ObjectType::processor))
            p->parentNode = nullptr;
    n->processors.clear();
    return 0;
}

// `detail` appears only in the recorded call; the surface and the path are also kept on the node.
FAKE_EUCON_EXPORT int EuNodeSetAppsetForSurface (EuHandle node, const char* surface, const char* detail, const char* path)
{
    FAKE_EUCON_ENTER (node, surface, detail, path);
    auto* n = live (node, ObjectType::node);
    if (n == nullptr) return 1;
    n->appsetSurface = text (surface);
    n->appsetPath = text (path);
    return 0;
}

FAKE_EUCON_EXPORT EuHandle EuProcessorConstructor (EuPrimitiveCallback callback, void* context)
{
    // The context is left out of the record, being an address that means nothing to a test.
    FAKE_EUCON_ENTER (callback);
    auto* p = create (ObjectType::processor, "Processor");
    p->callback = callback;
    p->context = context;
    return p;
}

FAKE_EUCON_EXPORT int EuProcessorDestructor (EuHandle processor)
{
    FAKE_EUCON_ENTER (processor);
    auto* p = live (processor, ObjectType::processor);
    if (p == nullptr) return 1;
    p->alive = false;
    return 0;
}

FAKE_EUCON_EXPORT int EuProcessorSetPersistenceID (EuHandle processor, const char* t)
{
    FAKE_EUCON_ENTER (processor, t);
    if (auto* p = live (processor, ObjectType::processor)) { p->persistenceId = text (t); return 0; }
    return 1;
}

// Only lists the control. Its events go to the processor it was constructed with, which this call
// does not change.
FAKE_EUCON_EXPORT int EuProcessorAddControl (EuHandle processor, EuHandle control)
{
    FAKE_EUCON_ENTER (processor, control);
    auto* p = live (processor, ObjectType::processor);
    if (p == nullptr || live (control, ObjectType::control) == nullptr) return 1;
    p->controls.push_back (control);
    return 0;
}

FAKE_EUCON_EXPORT int EuProcessorRemoveControl (EuHandle processor, EuHandle control)
{
    FAKE_EUCON_ENTER (processor, control);
    auto* p = live (processor, ObjectType::processor);
    if (p == nullptr) return 1;
    std::erase (p->controls, control);
    return 0;
}

FAKE_EUCON_EXPORT int EuProcessorGetParentNode (EuHandle processor, EuHandle* node)
{
    FAKE_EUCON_ENTER (processor, node);
    auto* p = live (processor, ObjectType::processor);
    // A processor that is not registered with a node is answered with failure, and the output is
    // left as it was.
    if (p == nullptr || p->parentNode == nullptr || node == nullptr) return 1;
    *node = p->parentNode;
    return 0;
}

// Takes objects of every type, so it checks for life only. The id comes as a long long so that
// signed and unsigned ids both fit: -1 and 4294967295 stay two different keys. Expects the caller
// to hold the lock.
static int setAttribute (EuHandle object, long long id, const std::string& value)
{
    auto* o = get (object);
    if (o == nullptr || ! o->alive) return 1;
    o->attributes[std::to_string (id)] = value;
    return 0;
}

// In this and the three below, the flag is recorded and has no effect here. Numbers are stored as
// text beside the strings, so an attribute set to 5 and one set to "5" look the same.
FAKE_EUCON_EXPORT int EuCommonSetAttributeInt32Int32 (EuHandle o, int32_t id, int32_t v, int flag)            { FAKE_EUCON_ENTER (o, id, v, flag); return setAttribute (o, id, std::to_string (v)); }
FAKE_EUCON_EXPORT int EuCommonSetAttributeInt32String (EuHandle o, int32_t id, const char* v, int flag)       { FAKE_EUCON_ENTER (o, id, v, flag); return setAttribute (o, id, text (v)); }
FAKE_EUCON_EXPORT int EuCommonSetAttribute2Uint32Int32 (EuHandle o, uint32_t id, int32_t v, int flag)         { FAKE_EUCON_ENTER (o, id, v, flag); return setAttribute (o, id, std::to_string (v)); }
FAKE_EUCON_EXPORT int EuCommonSetAttribute2Uint32String (EuHandle o, uint32_t id, const char* v, int flag)     { FAKE_EUCON_ENTER (o, id, v, flag); return setAttribute (o, id, text (v)); }

// The word given becomes both part of the export's name and the object's kind: Fader makes
// EuControlFaderConstructorProcessor, whose objects have the kind "Fader".
#define FAKE_EUCON_CONTROL_CONSTRUCTOR(kind) \
    FAKE_EUCON_EXPORT EuHandle EuControl##kind##ConstructorProcessor (EuHandle processor) \
    { \
        FAKE_EUCON_ENTER (processor); \
        return makeControl (processor, #kind); \
    }

FAKE_EUCON_CONTROL_CONSTRUCTOR (Fader)
FAKE_EUCON_CONTROL_CONSTRUCTOR (Knob)
FAKE_EUCON_CONTROL_CONSTRUCTOR (Switch)
FAKE_EUCON_CONTROL_CONSTRUCTOR (Led)
FAKE_EUCON_CONTROL_CONSTRUCTOR (TextDisplay)
FAKE_EUCON_CONTROL_CONSTRUCTOR (KnobCell)
FAKE_EUCON_CONTROL_CONSTRUCTOR (KnobCellArray)
FAKE_EUCON_CONTROL_CONSTRUCTOR (SwitchArray)

FAKE_EUCON_EXPORT int EuControlDestructor (EuHandle control)
{
    FAKE_EUCON_ENTER (control);
    auto* c = live (control, ObjectType::control);
    if (c == nullptr) return 1;
    c->alive = false;
    // The control's primitives go with it, so a later call with one of their handles is counted as
    // a call on a destroyed object. Those already destroyed are passed over.
    for (auto& [index, primitive] : c->primitives)
        if (auto* p = live (primitive, ObjectType::primitive))
            p->alive = false;
    return 0;
}

FAKE_EUCON_EXPORT int EuControlSetId (EuHandle control, int id)   { FAKE_EUCON_ENTER (control, id); if (auto* c = live (control, ObjectType::control)) { c->controlId = id; return 0; } return 1; }
FAKE_EUCON_EXPORT int EuControlSetPersistenceID (EuHandle control, const char* t)      { FAKE_EUCON_ENTER (control, t); if (auto* c = live (control, ObjectType::control)) { c->persistenceId = text (t); return 0; } return 1; }
FAKE_EUCON_EXPORT int EuControlSetUserVisibleName (EuHandle control, const char* t)    { FAKE_EUCON_ENTER (control, t); if (auto* c = live (control, ObjectType::control)) { c->visibleName = text (t); return 0; } return 1; }
FAKE_EUCON_EXPORT int EuControlSetSimpleFriendlyName (EuHandle control, const char* t) { FAKE_EUCON_ENTER (control, t); if (auto* c = live (control, ObjectType::control)) { c->friendlyName = text (t); return 0; } return 1; }
FAKE_EUCON_EXPORT int EuControlFreeze (EuHandle control)   { FAKE_EUCON_ENTER (control); if (auto* c = live (control, ObjectType::control)) { ++c->frozen; return 0; } return 1; }
FAKE_EUCON_EXPORT int EuControlThaw (EuHandle control)     { FAKE_EUCON_ENTER (control); if (auto* c = live (control, ObjectType::control)) { --c->frozen; return 0; } return 1; }

FAKE_EUCON_EXPORT int EuControlGetMemberControlIdV21 (EuHandle control, int* memberId)
{
    FAKE_EUCON_ENTER (control, memberId);
    auto* c = live (control, ObjectType::control);
    // A control that has not been pushed into an array has no member id to give, and the call
    // fails.
    if (c == nullptr || c->array == nullptr || memberId == nullptr) return 1;
    *memberId = c->memberId;
    return 0;
}

FAKE_EUCON_EXPORT int EuControlSwitchSetLedOverride (EuHandle control, int value)
{
    FAKE_EUCON_ENTER (control, value);
    if (auto* c = live (control, ObjectType::control)) { c->ledOverride = value; return 0; }
    return 1;
}

// The exports differ in name only: the control's own kind is not compared with the one in the
// name.
#define FAKE_EUCON_PRIMITIVE_QUERY(kind) \
    FAKE_EUCON_EXPORT int EuControl##kind##GetPrimitiveV21 (EuHandle control, int index, EuHandle* primitive, int* primitiveKind) \
    { \
        FAKE_EUCON_ENTER (control, index, primitive, primitiveKind); \
        return queryPrimitive (control, index, primitive, primitiveKind); \
    }

FAKE_EUCON_PRIMITIVE_QUERY (Fader)
FAKE_EUCON_PRIMITIVE_QUERY (Knob)
FAKE_EUCON_PRIMITIVE_QUERY (Switch)
FAKE_EUCON_PRIMITIVE_QUERY (Led)
FAKE_EUCON_PRIMITIVE_QUERY (TextDisplay)
FAKE_EUCON_PRIMITIVE_QUERY (KnobCell)

static int pushBack (EuHandle array, EuHandle member)
{
    // Gives the new member's id, so here 0 stands for failure, unlike in the exports where it
    // means success. Expects the lock to be held.
    auto* a = live (array, ObjectType::control);
    auto* m = live (member, ObjectType::control);
    if (a == nullptr || m == nullptr) return 0;
    // From now on the member's events carry the array's control id and this member id; see
    // surfaceEventFor.
    m->array = array;
    // The number only goes up, so the id of a removed member is not given to a later one.
    m->memberId = a->nextMemberId++;
    a->members[m->memberId] = member;
    return m->memberId;
}

FAKE_EUCON_EXPORT int EuControlSwitchArrayPushBackV21 (EuHandle array, EuHandle control)   { FAKE_EUCON_ENTER (array, control); return pushBack (array, control); }
FAKE_EUCON_EXPORT int EuControlKnobCellArrayPushBackV21 (EuHandle array, EuHandle cell)    { FAKE_EUCON_ENTER (array, cell); return pushBack (array, cell); }

FAKE_EUCON_EXPORT int EuControlKnobCellArrayRemove (EuHandle array, int memberId)
{
    FAKE_EUCON_ENTER (array, memberId);
    auto* a = live (array, ObjectType::control);
    if (a == nullptr) return 1;
    // An id that the array does not have is no failure.
    a->members.erase (memberId);
    return 0;
}

FAKE_EUCON_EXPORT int EuControlKnobCellArrayAddChildV21 (EuHandle array, int memberId, EuHandle child)
{
    FAKE_EUCON_ENTER (array, memberId, child);
    auto* a = live (array, ObjectType::control);
    if (a == nullptr || live (child, ObjectType::control) == nullptr) return 1;
    // One child for each member id: a second one replaces the first.
    a->children[memberId] = child;
    return 0;
}

FAKE_EUCON_EXPORT int EuControlKnobCellArrayRemoveChild (EuHandle array, int controlId)
{
    FAKE_EUCON_ENTER (array, controlId);
    auto* a = live (array, ObjectType::control);
    if (a == nullptr) return 1;
    // Children are kept by member id but removed by their control id, so the whole map is searched
    // and all matches go. get() is used and not live(), so that a child destroyed beforehand is
    // still found.
    std::erase_if (a->children, [controlId] (const auto& entry)
    {
        auto* child = get (entry.second);
        return child != nullptr && child->controlId == controlId;
    });
    return 0;
}

// The first word names the export and the object's kind, the second the constant that the
// GetPrimitive exports report. A dead or unknown control gives a null handle.
#define FAKE_EUCON_PRIMITIVE_CONSTRUCTOR(kind, primitiveKind) \
    FAKE_EUCON_EXPORT EuHandle EuPrimitive##kind##Constructor (EuHandle control, int index) \
    { \
        FAKE_EUCON_ENTER (control, index); \
        return makePrimitive (control, index, #kind, tavra::eucon::primitiveKind); \
    }

FAKE_EUCON_PRIMITIVE_CONSTRUCTOR (Led, primitiveLed)
FAKE_EUCON_PRIMITIVE_CONSTRUCTOR (Switch, primitiveSwitch)
FAKE_EUCON_PRIMITIVE_CONSTRUCTOR (Slider, primitiveSlider)
FAKE_EUCON_PRIMITIVE_CONSTRUCTOR (Knob, primitiveKnob)
FAKE_EUCON_PRIMITIVE_CONSTRUCTOR (TextDisplay, primitiveTextDisplay)

FAKE_EUCON_EXPORT int EuPrimitiveDestructor (EuHandle primitive)
{
    FAKE_EUCON_ENTER (primitive);
    auto* p = live (primitive, ObjectType::primitive);
    if (p == nullptr) return 1;
    // The control still lists the primitive, but queries for its index fail until another one is
    // made there.
    p->alive = false;
    return 0;
}

// Returns from the export that uses it when the handle is not a live primitive. It relies on a
// parameter called `primitive` and must come after FAKE_EUCON_ENTER, which takes the lock.
#define FAKE_EUCON_PRIMITIVE(name) auto* name = live (primitive, ObjectType::primitive); if (name == nullptr) return 1

FAKE_EUCON_EXPORT int EuPrimitiveControlInitializeV21 (EuHandle primitive, int tableKind, uint16_t count)
{
    FAKE_EUCON_ENTER (primitive, tableKind, count);
    FAKE_EUCON_PRIMITIVE (p);
    p->tableKind = tableKind;
    // Sets the size against which the table calls check their index, and discards what an earlier
    // table held. With a count of 0 every load of an entry fails.
    p->values.assign (count, 0.0f);
    p->precisions.assign (count, 0);
    p->texts.assign (count, {});
    p->longTexts.clear();
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlLoadValueTableInterpolatedInt32 (EuHandle primitive, int32_t first, int32_t last)
{
    FAKE_EUCON_ENTER (primitive, first, last);
    FAKE_EUCON_PRIMITIVE (p);
    const auto n = p->values.size();
    // Spreads the values evenly with both ends included: -10 to 10 over five entries gives -10,
    // -5, 0, 5 and 10. A single entry gets the first value, since n - 1 would make the division
    // one by zero.
    for (size_t i = 0; i < n; ++i)
        p->values[i] = n == 1 ? (float) first : (float) first + (float) (last - first) * (float) i / (float) (n - 1);
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveSwitchSetSwitchModeV21 (EuHandle primitive, int mode)     { FAKE_EUCON_ENTER (primitive, mode); FAKE_EUCON_PRIMITIVE (p); p->switchMode = mode; return 0; }
FAKE_EUCON_EXPORT int EuPrimitiveKnobSetPositionRingModeV21 (EuHandle primitive, int mode) { FAKE_EUCON_ENTER (primitive, mode); FAKE_EUCON_PRIMITIVE (p); p->ringMode = mode; return 0; }

FAKE_EUCON_EXPORT int EuPrimitiveControlLoadValueAtFloatV21 (EuHandle primitive, int index, float value, int precision)
{
    // Counts the call and returns 1 for a handle that is not a live primitive. It looks for
    // destroyed objects itself, as no argument is described here that would do so.
    FAKE_EUCON_TABLE_ENTRY (p);
    if (index < 0 || (size_t) index >= p->values.size()) return 1;
    p->values[(size_t) index] = value;
    // Kept for EuPrimitiveControlGetValueAtString, which writes the entry out with this many
    // decimals.
    p->precisions[(size_t) index] = precision;
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlGetValueAtString (EuHandle primitive, int index, char* out, int capacity, int form)
{
    FAKE_EUCON_TABLE_ENTRY (p);
    if (index < 0 || (size_t) index >= p->values.size()) return 1;
    // Checking the index against the values covers the precisions too, as both were given the same
    // size at initialisation.
    copyText (formatValue (p->values[(size_t) index], p->precisions[(size_t) index]), out, capacity);
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlGetValueAtFloatV21 (EuHandle primitive, int index, float* value)
{
    FAKE_EUCON_TABLE_ENTRY (p);
    if (index < 0 || (size_t) index >= p->values.size() || value == nullptr) return 1;
    *value = p->values[(size_t) index];
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlLoadValueAtString (EuHandle primitive, int index, const char* t)
{
    FAKE_EUCON_TABLE_ENTRY (p);
    if (index < 0 || (size_t) index >= p->texts.size()) return 1;
    p->texts[(size_t) index].assign (t != nullptr ? t : "");
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlLoadValueAtStrings48Long (EuHandle primitive, int index, const char* second, const char* third, const char* longText)
{
    FAKE_EUCON_ENTER (primitive, index, second, third, longText);
    FAKE_EUCON_PRIMITIVE (p);
    if (index < 0 || (size_t) index >= p->texts.size()) return 1;
    // The two short texts share one entry, joined by a bar: "Lo" and "Low" are kept as "Lo|Low".
    p->texts[(size_t) index] = text (second) + "|" + text (third);
    // The long texts get their size only when the first one is loaded, so a table without them has
    // an empty list.
    p->longTexts.resize (p->texts.size());
    p->longTexts[(size_t) index] = text (longText);
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlSetCurrentIndex (EuHandle primitive, int index, int flag)
{
    FAKE_EUCON_ENTER (primitive, index, flag);
    FAKE_EUCON_PRIMITIVE (p);
    // The index is not checked against the table. No value is passed on, so a move armed for a
    // certain value is not triggered by this call.
    serverSets (p, [index] (Object& o) { o.currentIndex = index; o.currentInt = index; });
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlSetCurrentValueFloat (EuHandle primitive, float value)
{
    FAKE_EUCON_ENTER (primitive, value);
    FAKE_EUCON_PRIMITIVE (p);
    // The value is given twice: once for the change that may land later, and once for comparing
    // with an armed move now.
    serverSets (p, [value] (Object& o) { o.currentFloat = value; }, value);
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlChangeText (EuHandle primitive, const char* t, int flag)
{
    FAKE_EUCON_ENTER (primitive, t, flag);
    FAKE_EUCON_PRIMITIVE (p);
    // The text is copied into the change, because with a slow link it lands after this call has
    // returned and the caller's string may be gone by then.
    serverSets (p, [shown = text (t)] (Object& o) { o.currentText = shown; });
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlGetCurrentValueInt32V21 (EuHandle primitive, int32_t* value)
{
    FAKE_EUCON_ENTER (primitive, value);
    FAKE_EUCON_PRIMITIVE (p);
    if (value == nullptr) return 1;
    *value = p->currentInt;
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlGetCurrentValueFloatV21 (EuHandle primitive, float* value)
{
    FAKE_EUCON_ENTER (primitive, value);
    FAKE_EUCON_PRIMITIVE (p);
    if (value == nullptr) return 1;
    *value = p->currentFloat;
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlGetCurrentValueString (EuHandle primitive, char* out, int capacity, int form)
{
    FAKE_EUCON_ENTER (primitive, out, capacity, form);
    FAKE_EUCON_PRIMITIVE (p);
    // The text is cut to fit the buffer and terminated; `form` is recorded and does not alter it.
    copyText (p->currentText, out, capacity);
    return 0;
}

FAKE_EUCON_EXPORT int EuPrimitiveControlSetUserVisibleName (EuHandle primitive, const char* t)    { FAKE_EUCON_ENTER (primitive, t); FAKE_EUCON_PRIMITIVE (p); p->visibleName = text (t); return 0; }
FAKE_EUCON_EXPORT int EuPrimitiveControlSetSimpleFriendlyName (EuHandle primitive, const char* t) { FAKE_EUCON_ENTER (primitive, t); FAKE_EUCON_PRIMITIVE (p); p->friendlyName = text (t); return 0; }
FAKE_EUCON_EXPORT int EuPrimitiveControlFreeze (EuHandle primitive)   { FAKE_EUCON_ENTER (primitive); FAKE_EUCON_PRIMITIVE (p); ++p->frozen; return 0; }
// Resets and refreshes are counted for the test to check; neither one changes the primitive's
// value or its tables.
FAKE_EUCON_EXPORT int EuPrimitiveControlReset (EuHandle primitive)    { FAKE_EUCON_ENTER (primitive); FAKE_EUCON_PRIMITIVE (p); ++p->resets; return 0; }
FAKE_EUCON_EXPORT int EuPrimitiveControlRefresh (EuHandle primitive)  { FAKE_EUCON_ENTER (primitive); FAKE_EUCON_PRIMITIVE (p); ++p->refreshes; return 0; }

FAKE_EUCON_EXPORT int EuPrimitiveControlGetParent (EuHandle primitive, EuHandle* control)
{
    FAKE_EUCON_ENTER (primitive, control);
    FAKE_EUCON_PRIMITIVE (p);
    if (control == nullptr) return 1;
    *control = p->control;
    return 0;
}
