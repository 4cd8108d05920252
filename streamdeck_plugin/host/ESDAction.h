#pragma once

#include "streamdeck_plugin/host/ESDConnection.h"

#include <optional>

/** One placed key or dial of the host (its context) and the operations sent for it. */
class ESDAction
{
public:
    ESDAction (ESDConnection& connection, juce::String actionId, juce::String context);
    virtual ~ESDAction() = default;

    const juce::String& getContext() const noexcept    { return context; }
    const juce::String& getActionId() const noexcept   { return actionId; }
    ESDConnection& getConnection() const noexcept      { return connection; }

    /** Sent only when it differs from the state last sent: a press and the device's answer to it would
        send the same state several times.
    */
    void setState (int state);

    /** The host may show another state than the one last sent (it keeps none across appearances, and
        flips a two-state key by itself on key up): the next setState is sent whatever it is.
    */
    void forgetSentState() noexcept                             { sentState.reset(); }
    void setImage (const juce::String& image, int state = -1)  { connection.setImage (context, image, state); }
    void resetImage()                                           { connection.resetImage (context); }
    void setFeedback (const juce::var& payload)                 { connection.setFeedback (context, payload); }
    void showAlert()                                            { connection.showAlert (context); }
    void getSettings()                                          { connection.getSettings (context); }
    void sendToPropertyInspector (const juce::var& payload)     { connection.sendToPropertyInspector (context, actionId, payload); }

private:
    ESDConnection& connection;
    juce::String actionId;
    juce::String context;
    std::optional<int> sentState;

    JUCE_DECLARE_NON_COPYABLE (ESDAction)
};
