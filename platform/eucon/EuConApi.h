/*
 * Lists the EuCon exports once, as rows of an X macro, so that everything made from them stays in
 * step. EuConLibrary expands the rows three times: into a table of function pointers, into the
 * lookup of each export by its name's exact spelling, and into forwarding methods. A single export
 * that cannot be found leaves the whole mapping off, so a row added here becomes a requirement on
 * the library. The pointers are cast to the row's types unchecked, so a wrong parameter type
 * compiles and breaks the call. While nothing is bound, handle results are null and int results
 * callFailed, so a row's result must be one of these.
 */
#pragma once

#include <cstdint>

// Our declarations of the EuCon client library's exports, as the control-surface mapping calls them.
// Objects (nodes, processors, controls, primitives) are opaque handles; texts are UTF-8; results are 0 on
// success. The library is loaded at run time (see platform/EuConLibrary.h), never linked.

extern "C"
{
    using EuHandle = void*;

    /** A processor's primitive callback. `context` is what the processor was constructed with; the
        library may call it from a thread of its own.
    */
    using EuPrimitiveCallback = void (*) (void* context, int eventCode, int controlId, int memberId,
                                          int primitiveIndex, uint16_t value);
}

namespace tavra::eucon
{
    /** The kind a primitive query reports. */
    enum PrimitiveKind : int
    {
        // The GetPrimitive exports report the kind through a plain int pointer, so these numbers
        // are an agreement with the library and must not be reordered or renumbered. The enum is
        // unscoped, so the reported int compares with an enumerator without a cast; none of them
        // is 0, so a kind still at an initial 0 matches nothing. For this kind the list has only a
        // constructor of its own, EuPrimitiveLedConstructor; the rest goes through the shared
        // EuPrimitiveControl exports.
        primitiveLed = 1,
        // Besides its constructor, this kind has EuPrimitiveSwitchSetSwitchModeV21 to itself.
        // Handles are all void*, so the compiler takes a handle of another kind there without a
        // word, and the reported kind is what tells a caller that the call fits. A switch exists
        // on two levels that are as easy to mix up: EuControlSwitchConstructorProcessor makes a
        // control from a processor, EuPrimitiveSwitchConstructor a primitive from a control and an
        // index.
        primitiveSwitch = 2,
        // The two levels use different words here: among the controls there is a fader and no
        // slider, among the primitives a slider and no fader. The kind therefore has to be read
        // from what EuControlFaderGetPrimitiveV21 reports, not from the control's name. Value
        // tables are sized by the uint16_t count of EuPrimitiveControlInitializeV21, so 65535 is
        // the most it can carry: an int of 65536 would be converted to 0 on the way in.
        primitiveSlider = 3,
        // EuPrimitiveKnobSetPositionRingModeV21 is for this kind alone. Knob controls and knob
        // cells each have a GetPrimitive export, but the list has none for the arrays, so a
        // primitive is asked for from a cell and not from the array that holds it. Mind the ints
        // in the array calls: EuControlKnobCellArrayRemove and EuControlKnobCellArrayAddChildV21
        // take a member id, EuControlKnobCellArrayRemoveChild a control id, and a mix-up compiles.
        primitiveKnob = 4,
        // EuPrimitiveControlChangeText takes a text without an index, whereas
        // EuPrimitiveControlLoadValueAtString stores one at an index of the primitive's values.
        // Reading a text back needs a buffer of the caller's, passed with its capacity. As texts
        // are UTF-8, a character can take up to four bytes, so a buffer sized by counting
        // characters may be too short: eight characters can need 32 bytes, before any terminator.
        primitiveTextDisplay = 5
    };

    /** The event code of a primitive's value set on the surface; every other code is ignored. */
    inline constexpr int valueChangedEvent = 43;
}

// X (result type, name, parameter list, argument list): every export the mapping binds.
#define TAVRA_EUCON_EXPORTS(X) \
    X (int, EuConManagerInitializeV21, (int a, int b, int c), (a, b, c)) \
    X (int, EuConManagerDestroy, (), ()) \
    X (int, EuConRegisterNode, (EuHandle node, const char* application), (node, application)) \
    X (int, EuConUnregisterNode, (EuHandle node), (node)) \
    \
    X (EuHandle, EuNodeConstructor, (), ()) \
    X (int, EuNodeDestructor, (EuHandle node), (node)) \
    X (int, EuNodeFreeze, (EuHandle node), (node)) \
    X (int, EuNodeThaw, (EuHandle node), (node)) \
    X (int, EuNodeSetPersistenceID, (EuHandle node, const char* text), (node, text)) \
    X (int, EuNodeSetUserVisibleName, (EuHandle node, const char* text), (node, text)) \
    X (int, EuNodeSetSimpleFriendlyName, (EuHandle node, const char* text), (node, text)) \
    X (int, EuNodeRegisterProcessor, (EuHandle node, EuHandle processor), (node, processor)) \
    X (int, EuNodeUnregisterProcessor, (EuHandle node, EuHandle processor), (node, processor)) \
    X (int, EuNodeUnregisterAllProcessors, (EuHandle node), (node)) \
    X (int, EuNodeSetAppsetForSurface, (EuHandle node, const char* surface, const char* surfaceDetail, const char* path), \
       (node, surface, surfaceDetail, path)) \
    \
    X (EuHandle, EuProcessorConstructor, (EuPrimitiveCallback callback, void* context), (callback, context)) \
    X (int, EuProcessorDestructor, (EuHandle processor), (processor)) \
    X (int, EuProcessorSetPersistenceID, (EuHandle processor, const char* text), (processor, text)) \
    X (int, EuProcessorAddControl, (EuHandle processor, EuHandle control), (processor, control)) \
    X (int, EuProcessorRemoveControl, (EuHandle processor, EuHandle control), (processor, control)) \
    X (int, EuProcessorGetParentNode, (EuHandle processor, EuHandle* node), (processor, node)) \
    \
    X (int, EuCommonSetAttributeInt32Int32, (EuHandle object, int32_t id, int32_t value, int flag), (object, id, value, flag)) \
    X (int, EuCommonSetAttributeInt32String, (EuHandle object, int32_t id, const char* value, int flag), (object, id, value, flag)) \
    X (int, EuCommonSetAttribute2Uint32Int32, (EuHandle object, uint32_t id, int32_t value, int flag), (object, id, value, flag)) \
    X (int, EuCommonSetAttribute2Uint32String, (EuHandle object, uint32_t id, const char* value, int flag), (object, id, value, flag)) \
    \
    X (EuHandle, EuControlFaderConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlKnobConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlSwitchConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlLedConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlTextDisplayConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlKnobCellConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlKnobCellArrayConstructorProcessor, (EuHandle processor), (processor)) \
    X (EuHandle, EuControlSwitchArrayConstructorProcessor, (EuHandle processor), (processor)) \
    X (int, EuControlDestructor, (EuHandle control), (control)) \
    X (int, EuControlSetId, (EuHandle control, int id), (control, id)) \
    X (int, EuControlSetPersistenceID, (EuHandle control, const char* text), (control, text)) \
    X (int, EuControlSetUserVisibleName, (EuHandle control, const char* text), (control, text)) \
    X (int, EuControlSetSimpleFriendlyName, (EuHandle control, const char* text), (control, text)) \
    X (int, EuControlFreeze, (EuHandle control), (control)) \
    X (int, EuControlThaw, (EuHandle control), (control)) \
    X (int, EuControlGetMemberControlIdV21, (EuHandle control, int* memberId), (control, memberId)) \
    X (int, EuControlSwitchSetLedOverride, (EuHandle control, int value), (control, value)) \
    X (int, EuControlFaderGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlKnobGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlSwitchGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlLedGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlTextDisplayGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlKnobCellGetPrimitiveV21, (EuHandle control, int index, EuHandle* primitive, int* kind), (control, index, primitive, kind)) \
    X (int, EuControlSwitchArrayPushBackV21, (EuHandle array, EuHandle control), (array, control)) \
    X (int, EuControlKnobCellArrayPushBackV21, (EuHandle array, EuHandle cell), (array, cell)) \
    X (int, EuControlKnobCellArrayRemove, (EuHandle array, int memberId), (array, memberId)) \
    X (int, EuControlKnobCellArrayAddChildV21, (EuHandle array, int memberId, EuHandle child), (array, memberId, child)) \
    X (int, EuControlKnobCellArrayRemoveChild, (EuHandle array, int controlId), (array, controlId)) \
    \
    X (EuHandle, EuPrimitiveLedConstructor, (EuHandle control, int index), (control, index)) \
    X (EuHandle, EuPrimitiveSwitchConstructor, (EuHandle control, int index), (control, index)) \
    X (EuHandle, EuPrimitiveSliderConstructor, (EuHandle control, int index), (control, index)) \
    X (EuHandle, EuPrimitiveKnobConstructor, (EuHandle control, int index), (control, index)) \
    X (EuHandle, EuPrimitiveTextDisplayConstructor, (EuHandle control, int index), (control, index)) \
    X (int, EuPrimitiveDestructor, (EuHandle primitive), (primitive)) \
    X (int, EuPrimitiveControlInitializeV21, (EuHandle primitive, int tableKind, uint16_t count), (primitive, tableKind, count)) \
    X (int, EuPrimitiveControlLoadValueTableInterpolatedInt32, (EuHandle primitive, int32_t first, int32_t last), (primitive, first, last)) \
    X (int, EuPrimitiveSwitchSetSwitchModeV21, (EuHandle primitive, int mode), (primitive, mode)) \
    X (int, EuPrimitiveKnobSetPositionRingModeV21, (EuHandle primitive, int mode), (primitive, mode)) \
    X (int, EuPrimitiveControlLoadValueAtFloatV21, (EuHandle primitive, int index, float value, int precision), (primitive, index, value, precision)) \
    X (int, EuPrimitiveControlGetValueAtString, (EuHandle primitive, int index, char* text, int capacity, int form), (primitive, index, text, capacity, form)) \
    X (int, EuPrimitiveControlGetValueAtFloatV21, (EuHandle primitive, int index, float* value), (primitive, index, value)) \
    X (int, EuPrimitiveControlLoadValueAtString, (EuHandle primitive, int index, const char* text), (primitive, index, text)) \
    X (int, EuPrimitiveControlLoadValueAtStrings48Long, (EuHandle primitive, int index, const char* second, const char* third, const char* longText), \
       (primitive, index, second, third, longText)) \
    X (int, EuPrimitiveControlSetCurrentIndex, (EuHandle primitive, int index, int flag), (primitive, index, flag)) \
    X (int, EuPrimitiveControlSetCurrentValueFloat, (EuHandle primitive, float value), (primitive, value)) \
    X (int, EuPrimitiveControlChangeText, (EuHandle primitive, const char* text, int flag), (primitive, text, flag)) \
    X (int, EuPrimitiveControlGetCurrentValueInt32V21, (EuHandle primitive, int32_t* value), (primitive, value)) \
    X (int, EuPrimitiveControlGetCurrentValueFloatV21, (EuHandle primitive, float* value), (primitive, value)) \
    X (int, EuPrimitiveControlGetCurrentValueString, (EuHandle primitive, char* text, int capacity, int form), (primitive, text, capacity, form)) \
    X (int, EuPrimitiveControlSetUserVisibleName, (EuHandle primitive, const char* text), (primitive, text)) \
    X (int, EuPrimitiveControlSetSimpleFriendlyName, (EuHandle primitive, const char* text), (primitive, text)) \
    X (int, EuPrimitiveControlFreeze, (EuHandle primitive), (primitive)) \
    X (int, EuPrimitiveControlReset, (EuHandle primitive), (primitive)) \
    X (int, EuPrimitiveControlRefresh, (EuHandle primitive), (primitive)) \
    X (int, EuPrimitiveControlThaw, (EuHandle primitive), (primitive)) \
    X (int, EuPrimitiveControlGetParent, (EuHandle primitive, EuHandle* control), (primitive, control))
