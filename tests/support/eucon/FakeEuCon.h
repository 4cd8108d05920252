#pragma once

#include "platform/eucon/EuConApi.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

/** A stand-in for the EuCon client library, built as a shared object that exports the names the
    mapping binds (platform/eucon/EuConApi.h). It keeps every object the program creates, counts every
    call, records every call but a table entry's with its arguments, hands out member ids, formats an
    entry's text by the precision it was loaded with, and plays the surface: a test sets a primitive's current value and the primitive callback
    follows from the fake's own thread, as the real library may call it.

    Tests link it and bind the same file through EuConLibrary, so both see one state. Objects are never
    freed before reset(): a handle the program dropped still reads as destroyed.
*/
namespace tavra::test::eucon
{
    struct Call
    {
        std::string name;
        std::vector<std::string> arguments;   // handles as "#<object number>", numbers and texts as written
    };

    enum class ObjectType { node, processor, control, primitive };

    /** One library object as the program left it. */
    struct Object
    {
        int number = 0;
        ObjectType type = ObjectType::node;
        bool alive = true;
        std::string kind;                       // control and primitive kinds: "Fader", "Slider", ...
        std::string persistenceId, visibleName, friendlyName;
        std::map<std::string, std::string> attributes;   // "35" -> "21"
        int frozen = 0;                         // freezes minus thaws

        // node
        bool registered = false;
        std::string application, appsetSurface, appsetPath;
        std::vector<EuHandle> processors;

        // processor
        EuPrimitiveCallback callback = nullptr;
        void* context = nullptr;
        EuHandle parentNode = nullptr;
        std::vector<EuHandle> controls;

        // control
        EuHandle processor = nullptr;
        int controlId = -1;
        EuHandle array = nullptr;               // the array it was pushed into
        int memberId = 0;
        int ledOverride = 0;
        std::map<int, EuHandle> primitives;     // by primitive index
        std::map<int, EuHandle> members;        // an array's members by member id
        std::map<int, EuHandle> children;       // a knob-cell array's sub-arrays by member id
        int nextMemberId = 1;

        // primitive
        EuHandle control = nullptr;
        int index = 0;
        int primitiveKind = 0;
        int tableKind = -1;
        std::vector<float> values;
        std::vector<int> precisions;
        std::vector<std::string> texts;         // loaded with LoadValueAtString
        std::vector<std::string> longTexts;     // the long text of LoadValueAtStrings48Long (empty until one is loaded)
        int switchMode = -1, ringMode = -1;
        int currentIndex = -1;
        int32_t currentInt = 0;
        float currentFloat = 0.0f;
        std::string currentText;
        int resets = 0, refreshes = 0;
        long long valuesSet = 0, valuesDropped = 0;   // values the server set, and those the surface lost

        // The user's hand, during a hold: where it holds the control, and the server's values that were
        // sent since it took hold and landed further from it than the hold allows.
        bool held = false;
        float hand = 0.0f, handTolerance = 0.0f;
        std::chrono::steady_clock::time_point heldSince {};
        int landedInHand = 0;
    };

    void reset();
    void setInitializeResult (int result);

    /** Every call with its arguments, in order, but the per-entry table calls (LoadValueAtFloatV21,
        GetValueAtString, GetValueAtFloatV21, LoadValueAtString): those are counted, and what they load
        is in the primitive's values, precisions and texts.
    */
    std::vector<Call> calls();

    /** Calls of one export, table entries included. */
    int countCalls (const std::string& name);
    long long countAllCalls();

    /** Calls that passed a handle the program had destroyed (in the real library, a freed object). */
    long long countCallsOnDestroyedObjects();

    void clearCalls();

    /** A copy of the object behind a handle (an empty object of number 0 for an unknown handle). */
    Object object (EuHandle handle);

    /** Live objects only: the last one created with the persistence id, below the processor when one is given. */
    EuHandle findControl (const std::string& persistenceId, EuHandle processor = nullptr);
    EuHandle findProcessor (const std::string& persistenceId);
    EuHandle findNode (const std::string& persistenceId);
    EuHandle primitiveAt (EuHandle control, int index);
    int countLive (ObjectType type);

    /** The surface's side: the primitive's current value changes, then the callback of the processor that
        holds it follows from the fake's thread (event 43; control id and member id as the primitive sits:
        in an array, the array's id and its member id). False when the primitive has no processor.
    */
    bool surfaceSetsInt (EuHandle primitive, int32_t value, uint16_t eventValue = 1);
    bool surfaceSetsFloat (EuHandle primitive, float value, uint16_t eventValue = 1);
    bool surfaceSetsText (EuHandle primitive, const std::string& value, uint16_t eventValue = 1);

    /** A surface move in a timed run: its value, and when the surface makes it, from the run's start. */
    struct TimedMove
    {
        std::chrono::microseconds at;
        float value;
    };

    /** The surface's side of a run of moves on one primitive: on the fake's thread each move changes the
        current value at its time, and its callback follows at once. Other events due meanwhile (a value
        the server set, arriving late) come between the moves at their times. False when the primitive
        has no processor.
    */
    bool surfaceMovesFloat (EuHandle primitive, std::vector<TimedMove> moves, uint16_t eventValue = 1);

    /** How the values the server sets (current index, value, text) reach the primitive, as on a networked
        surface: each that much later plus a random part of the jitter, in the order they were set (as over
        one connection), and one in dropOneIn at random lost (0: none). The random choices repeat for a
        seed. All zero (the default, and after reset) sets them during the call.
    */
    struct SurfaceLink
    {
        std::chrono::microseconds delay {}, jitter {};
        int dropOneIn = 0;
        unsigned seed = 1;
    };

    void setSurfaceLink (SurfaceLink link);
    SurfaceLink surfaceLink();

    /** The link with that delay only. */
    void setSurfaceDelay (std::chrono::microseconds delay);

    /** The user's move that crosses a value the server sends: the next time the server sets this
        primitive's value, the surface moves it to the value the gap after that call (on the fake's thread,
        the callback following at once), whatever of the server's value has arrived by then. False when
        the primitive has no processor.
    */
    bool surfaceMovesAfterNextSet (EuHandle primitive, std::chrono::microseconds gap, float value, uint16_t eventValue = 1);

    /** The user's hand on the control: the moves as a timed run, the hand taking hold at the first and
        letting go at the last. Meanwhile every value the server sends that lands further than the
        tolerance from where the hand holds it counts in the primitive's landedInHand.
    */
    bool surfaceHoldsFloat (EuHandle primitive, std::vector<TimedMove> moves, float tolerance, uint16_t eventValue = 1);

    /** The crossing move, made only once the server sets this primitive to the value setTo (a value
        sent before, of another trial, does not start it).
    */
    bool surfaceMovesAfterSetTo (EuHandle primitive, float setTo, std::chrono::microseconds gap, float value, uint16_t eventValue = 1);

    /** A hold that starts as the server sets this primitive to the value setTo, the moves' times from then. */
    bool surfaceHoldsAfterSetTo (EuHandle primitive, float setTo, std::vector<TimedMove> moves, float tolerance, uint16_t eventValue = 1);

    /** Any callback, from the fake's thread, as the library might still send it. */
    void postEvent (EuPrimitiveCallback callback, void* context, int eventCode, int controlId, int memberId,
                    int primitiveIndex, uint16_t eventValue);

    /** True once every event posted so far has been delivered, those due later included (waits up to the
        time given).
    */
    bool waitUntilDelivered (int timeoutMs);

    /** The thread the fake delivers events on. */
    std::thread::id eventThread();
}
