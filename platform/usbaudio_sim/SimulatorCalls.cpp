// The driver's functions as a program's calls carry them (MachineProtocol.h), one row each: how a call's
// numbers and bytes become a call of the simulator, and its results a reply. The exported functions in
// TUsbAudioExports.cpp pack the calls these rows unpack.

#include "platform/usbaudio_sim/Simulator.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace usbaudiosim
{
    namespace
    {
        using protocol::Call;
        using protocol::Function;
        using protocol::Reply;
        using Input = std::span<const uint8_t>;
        using Output = std::span<uint8_t>;

        // Packs the common shape of a reply. The value goes into values[0] whatever the status,
        // but the output length is dropped to 0 unless the status is TSTATUS_SUCCESS, so a row may
        // pass the size of its record unconditionally and a failed call still sends no bytes back.
        Reply replyOf (TUsbAudioStatus status, uint32_t value = 0, uint32_t outputLength = 0)
        {
            Reply reply;
            reply.status = status;
            reply.values[0] = value;
            reply.outputLength = status == TSTATUS_SUCCESS ? outputLength : 0;
            return reply;
        }

        /** The output as `count` records of type T, or null when the caller passed no place for them. */
        template <typename T>
        T* recordsIn (const Call& call, Output output, size_t count = 1)
        {
            // The size test uses `count`. With 0 it passes for an output of any size, which the
            // rows with a caller-given capacity use: they still get a pointer and leave the room
            // check to capacityFor. With the default 1, an output smaller than one record gives
            // null, so the simulator is never handed a place that is too short.
            return call.pointersValid != 0 && output.data() != nullptr && output.size() >= sizeof (T) * count
                       ? reinterpret_cast<T*> (output.data()) : nullptr;
        }

        /** How many records of T the caller asked for and has room for. */
        template <typename T>
        uint32_t capacityFor (uint32_t asked, Output output)
        {
            // The smaller of what was asked for and what fits, in whole records. Asked for 10
            // records of 4 bytes with 14 bytes of output, it gives min (10, 14 / 4) = 3.
            return (uint32_t) std::min<size_t> (asked, output.size() / sizeof (T));
        }

        /** A zero-terminated text's bytes in the output, its terminator included. */
        uint32_t textLength (Output output)
        {
            const auto* text = reinterpret_cast<const char16_t*> (output.data());
            const auto capacity = output.size() / sizeof (char16_t);
            // The search stops at the end of the output, so a text without a terminator gives the
            // full capacity rather than reading past it.
            const auto length = (size_t) (std::find (text, text + capacity, u'\0') - text);
            // "ab" in room for 10 characters has length 2, so 3 characters or 6 bytes are sent.
            // Four characters with no terminator in room for 4 give min (5, 4) = 4 characters or 8
            // bytes, and an empty output gives 0.
            return (uint32_t) (std::min (length + 1, capacity) * sizeof (char16_t));
        }

        // The status argument is the result of the simulator call that fills the output, so the
        // text is complete before it is measured here. On failure the output is not read at all.
        Reply textReply (TUsbAudioStatus status, Output output)
        {
            return replyOf (status, 0, status == TSTATUS_SUCCESS ? textLength (output) : 0);
        }

        /** A list the caller gives room for (clock sources, sample rates): its count, and its records as the bytes. */
        template <typename T>
        Reply listReply (Simulator& s, DriverSession& session, const Call& c, Output out,
                         TUsbAudioStatus (Simulator::*list) (DriverSession&, TUsbAudioHandle, uint32_t, T*, uint32_t*))
        {
            // A caller without valid pointers is passed on as a null count, so that the simulator
            // decides which status such a call gets. The local stays 0 then, and the reply carries
            // no records.
            uint32_t count = 0;
            const auto status = (s.*list) (session, c.handle, capacityFor<T> (c.arguments[0], out), recordsIn<T> (c, out, 0),
                                           c.pointersValid != 0 ? &count : nullptr);
            // The count travels twice: as values[0] for the caller's own counter and, times the
            // record size, as the number of output bytes to carry back. Three records of 4 bytes
            // make 12.
            return replyOf (status, count, count * (uint32_t) sizeof (T));
        }

        // Simulator::call uses the function number as an index into this table, so the position of
        // a row matters as much as its content. A row whose handler is null is answered with
        // TSTATUS_NOT_SUPPORTED there. The names are the ones the "calls" control command prints.
        constexpr std::array<Simulator::DriverFunction, protocol::numFunctions> functions { {
            { Function::hello, "", nullptr },
            { Function::execute, "", nullptr },
            // Carried out with the events that travel beside it (Simulator::registerPnp).
            { Function::registerPnp, "TUSBAUDIO_RegisterPnpNotification", nullptr },

            { Function::unregisterPnp, "TUSBAUDIO_UnregisterPnpNotification",
              [] (Simulator& s, DriverSession& session, const Call&, Input, Output) { return replyOf (s.unregisterPnp (session)); } },

            { Function::enumerate, "TUSBAUDIO_EnumerateDevices",
              [] (Simulator& s, DriverSession& session, const Call&, Input, Output) { return replyOf (s.enumerate (session)); } },

            { Function::getDeviceCount, "TUSBAUDIO_GetDeviceCount",
              [] (Simulator& s, DriverSession& session, const Call&, Input, Output) { return replyOf (TSTATUS_SUCCESS, s.getDeviceCount (session)); } },

            { Function::open, "TUSBAUDIO_OpenDeviceByIndex",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output)
              {
                  // Starts at 0 because the reply carries the handle even when opening fails.
                  TUsbAudioHandle handle = 0;
                  const auto status = s.open (session, c.arguments[0], c.pointersValid != 0 ? &handle : nullptr);
                  return replyOf (status, handle);
              } },

            { Function::close, "TUSBAUDIO_CloseDevice",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output) { return replyOf (s.close (session, c.handle)); } },

            { Function::getInstanceId, "TUSBAUDIO_GetDeviceInstanceIdString",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  auto* text = recordsIn<char16_t> (c, out, 0);
                  // The capacity is counted in characters, not bytes: 20 bytes of output hold at
                  // most 10, however many the caller asked for.
                  return textReply (s.getInstanceId (session, c.handle, text, capacityFor<char16_t> (c.arguments[0], out)), out);
              } },

            { Function::getProperties, "TUSBAUDIO_GetDeviceProperties",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  // An output too small for the whole structure arrives at the simulator as null,
                  // never as a partly usable record.
                  return replyOf (s.getProperties (session, c.handle, recordsIn<TUsbAudioDeviceProperties> (c, out)),
                                  0, sizeof (TUsbAudioDeviceProperties));
              } },

            { Function::getConfigDescriptor, "TUSBAUDIO_GetUsbConfigDescriptor",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  uint32_t returned = 0;
                  // The room is the size of the output itself, with no separate argument for it.
                  // The number of bytes returned serves both as the caller's counter and as the
                  // length to carry back.
                  const auto status = s.getConfigDescriptor (session, c.handle, recordsIn<uint8_t> (c, out, 0), (uint32_t) out.size(),
                                                             c.pointersValid != 0 ? &returned : nullptr);
                  return replyOf (status, returned, returned);
              } },

            { Function::getString, "TUSBAUDIO_GetUsbStringDescriptorString",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  auto* text = recordsIn<char16_t> (c, out, 0);
                  // The first two arguments are narrowed to 8 and 16 bits, the widths the
                  // simulator's function takes. The third is the room in characters, limited again
                  // by the output.
                  return textReply (s.getString (session, c.handle, (uint8_t) c.arguments[0], (uint16_t) c.arguments[1], text,
                                                 capacityFor<char16_t> (c.arguments[2], out)), out);
              } },

            { Function::requestGet, "TUSBAUDIO_AudioControlRequestGet",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  uint32_t transferred = 0;
                  // Four arguments are narrowed to bytes; the second is the request code that
                  // markRepeatable looks at later. The output pointer is passed straight on,
                  // without a record size to test, since the length of a control value depends on
                  // the control.
                  const auto status = s.requestGet (session, c.handle, (uint8_t) c.arguments[0], (uint8_t) c.arguments[1],
                                                    (uint8_t) c.arguments[2], (uint8_t) c.arguments[3],
                                                    c.pointersValid != 0 ? out.data() : nullptr, (uint32_t) out.size(),
                                                    c.pointersValid != 0 ? &transferred : nullptr);
                  return replyOf (status, transferred, transferred);
              } },

            { Function::requestSet, "TUSBAUDIO_AudioControlRequestSet",
              [] (Simulator& s, DriverSession& session, const Call& c, Input in, Output)
              {
                  uint32_t transferred = 0;
                  const auto status = s.requestSet (session, c.handle, (uint8_t) c.arguments[0], (uint8_t) c.arguments[1],
                                                    (uint8_t) c.arguments[2], (uint8_t) c.arguments[3],
                                                    c.pointersValid != 0 ? in.data() : nullptr, (uint32_t) in.size(),
                                                    c.pointersValid != 0 ? &transferred : nullptr);
                  // Only the count goes back. The bytes of a set travel in the input, so the
                  // output length stays 0.
                  return replyOf (status, transferred);
              } },

            { Function::getClockSources, "TUSBAUDIO_GetSupportedClockSources",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  // The record type is deduced from the signature of the member function, so the
                  // capacity and the byte count follow it without being named here.
                  return listReply (s, session, c, out, &Simulator::getClockSources);
              } },

            { Function::getCurrentClockSource, "TUSBAUDIO_GetCurrentClockSource",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  return replyOf (s.getCurrentClockSource (session, c.handle, recordsIn<TUsbAudioClockSource> (c, out)),
                                  0, sizeof (TUsbAudioClockSource));
              } },

            { Function::setCurrentClockSource, "TUSBAUDIO_SetCurrentClockSource",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output)
              {
                  return replyOf (s.setCurrentClockSource (session, c.handle, c.arguments[0]));
              } },

            { Function::getSampleRates, "TUSBAUDIO_GetSupportedSampleRates",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  return listReply (s, session, c, out, &Simulator::getSampleRates);
              } },

            { Function::getSampleRate, "TUSBAUDIO_GetCurrentSampleRate",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output)
              {
                  uint32_t rate = 0;
                  const auto status = s.getSampleRate (session, c.handle, c.pointersValid != 0 ? &rate : nullptr);
                  return replyOf (status, rate);
              } },

            { Function::setSampleRate, "TUSBAUDIO_SetSampleRate",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output)
              {
                  return replyOf (s.setSampleRate (session, c.handle, c.arguments[0]));
              } },

            { Function::getAsioInstance, "TUSBAUDIO_GetASIOInstanceInfo",
              [] (Simulator& s, DriverSession&, const Call& c, Input, Output out)
              {
                  // The ASIO instance belongs to the simulator and not to a session, so each
                  // program sees the same one and no handle is involved.
                  return replyOf (s.getAsioInstance (c.arguments[0], recordsIn<TUsbAudioAsioInstanceDetails> (c, out)),
                                  0, sizeof (TUsbAudioAsioInstanceDetails));
              } },

            { Function::setAsioBufferSize, "TUSBAUDIO_SetASIOBufferPreferredSize",
              [] (Simulator& s, DriverSession&, const Call& c, Input, Output) { return replyOf (s.setAsioBufferSize (c.arguments[0], c.arguments[1])); } },

            { Function::loadFirmware, "TUSBAUDIO_LoadFirmwareImageFromBuffer",
              [] (Simulator& s, DriverSession&, const Call& c, Input in, Output)
              {
                  // The length of the image is the size of the input that came with the call; no
                  // argument repeats it.
                  return replyOf (s.loadFirmware (c.pointersValid != 0 ? in.data() : nullptr, (uint32_t) in.size()));
              } },

            { Function::startDfu, "TUSBAUDIO_StartDfuDownload",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output)
              {
                  return replyOf (s.startDfu (session, c.arguments[0], c.arguments[1], c.arguments[2]));
              } },

            { Function::getDfuStatus, "TUSBAUDIO_GetDfuStatus",
              [] (Simulator& s, DriverSession&, const Call& c, Input, Output)
              {
                  uint32_t state = 0;
                  uint64_t done = 0, total = 0;
                  TUsbAudioStatus completion = TSTATUS_SUCCESS;
                  const bool valid = c.pointersValid != 0;
                  // The three counters follow the caller's pointers, but the completion status
                  // always has a place, since it is sent in a field of its own.
                  const auto status = s.getDfuStatus (valid ? &state : nullptr, valid ? &done : nullptr, valid ? &total : nullptr, &completion);
                  Reply reply = replyOf (status, state);
                  // Two statuses travel apart: reply.status tells whether this query worked,
                  // values[1] how the download ended. The progress figures are 64 bits wide and so
                  // use the wide fields.
                  reply.values[1] = completion;
                  reply.wide[0] = done;
                  reply.wide[1] = total;
                  return reply;
              } },

            { Function::endDfu, "TUSBAUDIO_EndDfuProc",
              [] (Simulator& s, DriverSession&, const Call&, Input, Output) { return replyOf (s.endDfu()); } },

            { Function::unloadFirmware, "TUSBAUDIO_UnloadFirmwareImage",
              [] (Simulator& s, DriverSession&, const Call&, Input, Output) { return replyOf (s.unloadFirmware()); } },

            { Function::getRefusedCount, "TUSBAUDIO_GetRefusedDeviceCount",
              [] (Simulator& s, DriverSession& session, const Call&, Input, Output) { return replyOf (TSTATUS_SUCCESS, s.getRefusedCount (session)); } },

            { Function::getRefusedInfo, "TUSBAUDIO_GetRefusedDeviceInfo",
              [] (Simulator& s, DriverSession& session, const Call& c, Input, Output out)
              {
                  TUsbAudioStatus reason = TSTATUS_SUCCESS;
                  auto* location = reinterpret_cast<char*> (recordsIn<uint8_t> (c, out, 0));
                  const auto maxChars = capacityFor<uint8_t> (c.arguments[1], out);
                  const auto status = s.getRefusedInfo (session, c.arguments[0], location, maxChars, &reason);
                  // The reason is the value and the location the bytes. The location is measured
                  // only on success, because a failed call need not have written one; "1-2" is
                  // sent as 4 bytes with its terminator.
                  return replyOf (status, reason, status == TSTATUS_SUCCESS ? (uint32_t) std::strlen (location) + 1 : 0);
              } },
        } };

        // Evaluated by the compiler, so a row put in the wrong place stops the build. Otherwise
        // call() would run one function's handler with another function's arguments.
        constexpr bool rowsFollowTheProtocol()
        {
            for (size_t i = 0; i < functions.size(); ++i)
                if ((size_t) functions[i].function != i)
                    return false;

            return true;
        }

        static_assert (rowsFollowTheProtocol(), "one row per function, in the protocol's order");
    }

    const std::array<Simulator::DriverFunction, protocol::numFunctions>& Simulator::getDriverFunctions()
    {
        return functions;
    }

    // Runs one driver call for a session and returns its reply. Numbers outside the table and rows
    // without a handler are turned away before the lock, so they are neither counted nor raise the
    // state version. The bounds test has to come first, as the second test indexes the table.
    protocol::Reply Simulator::call (DriverSession& session, const protocol::Call& c, std::span<const uint8_t> input, std::span<uint8_t> output)
    {
        if (c.function >= functions.size() || functions[c.function].run == nullptr)
            return replyOf (TSTATUS_NOT_SUPPORTED);

        // Held until the reply is complete. execute() takes the same lock, so a control command
        // cannot change devices or sessions in the middle of a call, and the counts compared
        // around a read belong to that read alone.
        const std::lock_guard guard (lock);
        countCall ((Function) c.function);

        if ((Function) c.function != Function::requestGet)
        {
            // Any function but a read is assumed to change something. The version goes up before
            // the handler runs, so someone watching the published number drops remembered answers
            // no later than the change takes effect.
            stateMayHaveChanged();
            return functions[c.function].run (*this, session, c, input, output);
        }

        // A read changes the device only by taking a queued change or an injected failure.
        TUsbAudioStatus status;
        // Looked up only to compare the device before and after the read. With an unknown handle
        // it is null, and the handler itself supplies the failing status, so the one written here
        // is not used.
        const auto device = deviceFor (session, c.handle, status);
        const auto queuedBefore = device != nullptr ? device->getNumQueuedChanges() : 0;
        const auto failuresBefore = device != nullptr ? device->getNumRules() : 0;
        return markRepeatable (functions[c.function].run (*this, session, c, input, output), c, device.get(), queuedBefore, failuresBefore);
    }

    // Decides what a finished read means for remembered answers: it either raises the state
    // version or stamps the reply as repeatable, or does neither. It expects the counts taken
    // before the read and the lock still held.
    protocol::Reply Simulator::markRepeatable (Reply reply, const Call& c, const SimulatedDevice* device, size_t queuedBefore, size_t failuresBefore)
    {
        // A read that takes a queued change lowers the count, say from 3 to 2, and one that uses
        // up a failure rule lowers the number of rules. A null device counts as changed, the
        // cautious choice.
        const bool changedNothing = device != nullptr && device->getNumQueuedChanges() == queuedBefore && device->getNumRules() == failuresBefore;

        if (! changedNothing)
        {
            stateMayHaveChanged();
            return reply;
        }

        // A device with failure rules may answer the next read otherwise. Memory (a meter bank read every
        // 90 ms while a client takes the meters) changes only by a write or a command, as controls do.
        if ((c.arguments[1] == TUSBAUDIO_REQUEST_CUR || c.arguments[1] == TUSBAUDIO_REQUEST_MEM) && reply.status == TSTATUS_SUCCESS
             && failuresBefore == 0)
        {
            // values[0] keeps the transferred count. The version in wide[0] tells for which state
            // the answer holds: once the published version differs, the answer has to be read
            // again.
            reply.values[1] = protocol::repeatableRead;
            reply.wide[0] = stateVersion;
        }

        return reply;
    }

    // Needs the lock held, as its callers do: the counter is a plain member, and only the copy in
    // publishedVersion is meant for readers outside. Until a place has been given, the counter
    // still advances.
    void Simulator::stateMayHaveChanged()
    {
        ++stateVersion;

        if (publishedVersion != nullptr)
            publishedVersion->store (stateVersion);
    }

    // Sets where the version is published. The pointer is kept and written on later changes, so
    // its target must stay alive until another place, or null to stop publishing, is set here.
    void Simulator::publishStateVersion (SharedStateVersion* where)
    {
        const std::lock_guard guard (lock);
        publishedVersion = where;
        // Writes a new version to the place at once; it would otherwise hold its former content
        // until the next change.
        stateMayHaveChanged();
    }
}
