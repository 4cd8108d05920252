#pragma once

#include "streamdeck_plugin/host/ESDConnection.h"

/** One placed key or dial of the host (its context) and the operations sent for it. */
class ESDAction
{
public:
    ESDAction (ESDConnection& connection, juce::String actionId, juce::String context);
    virtual ~ESDAction() = default;

    const juce::String& getContext() const noexcept    { return context; }
    const juce::String& getActionId() const noexcept   { return actionId; }
    ESDConnection& getConnection() const noexcept      { return connection; }

    void setState (int state)                                   { connection.setState (context, state); }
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

    JUCE_DECLARE_NON_COPYABLE (ESDAction)
};
