#pragma once

#include "shared/model/values/ParameterModel.h"
#include "device_server/models/tavra_mini/MaronelDeviceControlsManager.h"
#include "device_server/models/tavra_mini/MaronelDeviceSynchroniser.h"
#include "shared/model/values/ParameterModel.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The parameters of one TAVRA Mini model and their vendor parameters.

    A bound parameter writes a client's value to its address in its encoding, is entered under its
    packed id, and has a read-back registered with the synchroniser (which runs it at once). A read-back
    writes the device's value silently, so nothing is echoed; a read that fails leaves the parameter
    as it was.

        auto& volume = parameters.create<float> (master, levelModel, "Vol");
        parameters.bind (volume, 0x50300, MaronelDeviceParameters::Encoding::level());

    Read-backs left in a synchroniser that outlives the set do nothing. Message thread only.
*/
class MaronelDeviceParameters
{
public:
    using Width = MaronelDeviceControlsManager::ValueWidth;

    /** How a value travels: writes are 4 bytes (or one), reads have their own width. */
    struct Encoding
    {
        Width readWidth = Width::bits8;
        bool fixedPoint = false;     // dB and ms: rnd (x × 256) written, raw ÷ 256 read
        bool lowSigned16 = false;    // the read's low 16 bits, signed
        bool signedByte = false;     // a one-byte read holding -128 to 127
        bool writeOneByte = false;
        bool written = true;         // false: the device's value only, never written

        /** Switches and indices: written as 4 bytes, read as one. */
        static Encoding value()         { return {}; }

        /** A single byte both ways. */
        static Encoding byte()          { return { .writeOneByte = true }; }

        /** Written as 4 bytes, read as one signed byte (an index whose "none" is -1). */
        static Encoding signedValue()   { return { .signedByte = true }; }

        /** Read as one byte, never written. */
        static Encoding readOnly()      { return { .written = false }; }

        /** dB: rnd (dB × 256) in 4 bytes; read as 4 bytes whose low 16 bits are signed. */
        static Encoding level()         { return { .readWidth = Width::bits32, .fixedPoint = true, .lowSigned16 = true }; }

        /** ms: rnd (ms × 256) in 4 bytes; read as 2 unsigned bytes. */
        static Encoding time()          { return { .readWidth = Width::bits16, .fixedPoint = true }; }
    };

    /** The synchroniser may be null: then nothing is read back. */
    MaronelDeviceParameters (MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser* synchroniser);
    ~MaronelDeviceParameters();

    MaronelDeviceParameters (const MaronelDeviceParameters&) = delete;
    MaronelDeviceParameters& operator= (const MaronelDeviceParameters&) = delete;

    /** A parameter under parent, owned here; a client's value is held to its value model. */
    template <typename T>
    shared::ParameterModel<T>& create (juce::ValueTree parent, shared::ValueModelPtr valueModel, const juce::String& name);

    /** Binds a parameter created here to its address (packed id), then reads it back. */
    template <typename T>
    void bind (shared::ParameterModel<T>& parameter, int packedId, Encoding encoding);

    /** Registers a read-back of the owner's own, called with nothing once this set is gone. */
    void addReadBack (int packedId, std::function<void()> readBack);

    /** Reads a bound parameter back; nothing for an id that is not bound. */
    void readBack (int packedId);

    bool isBound (int packedId) const { return bound.count (packedId) > 0; }

    MaronelDeviceControlsManager& getControls() const noexcept { return controls; }

private:
    struct Binding
    {
        shared::ParameterModelBase* parameter = nullptr;
        Encoding encoding;
        bool isFloat = false;
    };

    void write (const Binding& binding, int packedId, double value);

    MaronelDeviceControlsManager& controls;
    MaronelDeviceSynchroniser* synchroniser;
    std::vector<std::unique_ptr<shared::ParameterModelBase>> owned;
    std::map<int, Binding> bound;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

//==============================================================================
template <typename T>
shared::ParameterModel<T>& MaronelDeviceParameters::create (juce::ValueTree parent, shared::ValueModelPtr valueModel,
                                                            const juce::String& name)
{
    auto parameter = std::make_unique<shared::ParameterModel<T>> (std::move (parent), std::move (valueModel), name);
    auto& result = *parameter;
    owned.push_back (std::move (parameter));
    return result;
}

template <typename T>
void MaronelDeviceParameters::bind (shared::ParameterModel<T>& parameter, int packedId, Encoding encoding)
{
    static_assert (! std::is_same_v<T, juce::String>, "texts have reads and writes of their own");

    const Binding binding { &parameter, encoding, std::is_same_v<T, float> };
    bound[packedId] = binding;

    if (encoding.written)
        parameter.onValueChanged = [this, binding, packedId] (T v) { write (binding, packedId, (double) v); };

    addReadBack (packedId, [this, packedId] { readBack (packedId); });
}
