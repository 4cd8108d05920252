/*
 * Carries values between bound parameters and the device in both directions. A client's change
 * reaches write, which encodes it as its binding says and passes it to the controls manager. A
 * device change reaches readBack through the synchroniser, which looks the id up, reads, decodes
 * and stores the value. The binding must be entered before its read-back is registered, because
 * registration runs the read-back at once and an unknown id is ignored.
 */
#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"

using shared::ParameterModelBase;

MaronelDeviceParameters::MaronelDeviceParameters (MaronelDeviceControlsManager& c, MaronelDeviceSynchroniser* s)
    : controls (c), synchroniser (s)
{
}

MaronelDeviceParameters::~MaronelDeviceParameters()
{
    *alive = false;
}

void MaronelDeviceParameters::addReadBack (int packedId, std::function<void()> readBackFunction)
{
    if (synchroniser == nullptr)
        return;

    synchroniser->addHandler (packedId, [token = std::weak_ptr<bool> (alive), readBackFunction] (int)
    {
        if (const auto isAlive = token.lock(); isAlive != nullptr && *isAlive)
            readBackFunction();
    });
}

void MaronelDeviceParameters::readBack (int packedId)
{
    const auto it = bound.find (packedId);

    if (it == bound.end())
        return;

    const auto& [parameter, encoding, isFloat] = it->second;
    auto raw = controls.readValue (packedId, encoding.readWidth);

    if (! raw.has_value())
        return; // the parameter keeps what it had

    // Sign extension has to come before the scaling below: a read of 0x0000F600 becomes -2560, and
    // -2560 / 256 gives -10 dB. Left unsigned it would come out as 246.
    if (encoding.lowSigned16)
        raw = MaronelDeviceControlsManager::lowSigned16 (*raw);

    if (encoding.signedByte)
        raw = (std::int8_t) (std::uint8_t) *raw;

    if (isFloat)
        parameter->setValue (encoding.fixedPoint ? MaronelDeviceControlsManager::fromFixedPoint (*raw) : (float) *raw,
                             ParameterModelBase::silent);
    else
        parameter->setValue ((int) *raw, ParameterModelBase::silent);
}

void MaronelDeviceParameters::write (const Binding& binding, int packedId, double value)
{
    const auto raw = binding.encoding.fixedPoint ? MaronelDeviceControlsManager::toFixedPoint (value)
                                                 : (std::int32_t) value;

    if (binding.encoding.writeOneByte)
        controls.writeValue8 (packedId, (std::uint8_t) raw);
    else
        controls.writeValue (packedId, raw);
}
