/*
 * Turns encoder ticks into new parameter values and shows values as arc pictures, with two timers
 * pacing the work. A turn goes through takeUserMove to setValue, which shows the picture at once
 * or leaves it dirty for timer to send, and later to setter, which writes the tree and records the
 * write. While answers are awaited, isOvertakenEcho filters what the tree reports; settled then
 * compares the dial with the tree. Binding must rebuild the picture cache before a value of the
 * new parameter can be shown.
 */
#include "streamdeck_plugin/widgets/ESDDial.h"

#include "shared/model/values/RangeValueModel.h"

ESDDial::ESDDial (ESDAction& owner, const WidgetTimerFactory& timers, juce::File folder)
    : VTWidget (owner), packageFolder (std::move (folder)), timer (timers()), settleTimer (timers())
{
    settleTimer->onTick = [this] { settled(); };

    timer->onTick = [this]
    {
        // JUCE's timers may fire a little early; the host must still get at most one picture a period.
        const auto sinceLast = timer->now() - lastImageMs;

        // With 97.2 ms gone of 100, the rest is rounded up to a 3 ms wait, since rounding down
        // could tick early again.
        if (sinceLast < feedbackPeriodMs)
        {
            timer->start (juce::jmax (1, (int) std::ceil (feedbackPeriodMs - sinceLast)));
            return;
        }

        timer->stop();

        if (dirty)
            showCurrentValue();
    };
}

ESDDial::~ESDDial()
{
    // Both callbacks capture this, so neither may tick once the members start to go.
    timer->stop();
    settleTimer->stop();
}

void ESDDial::refresh()
{
    sendImage();
}

void ESDDial::setValue (const juce::var& newValue)
{
    VTWidget::setValue (newValue);
    dirty = true;

    if (timer->isRunning())
        return;

    // A dial that has been still for a period shows the change at once; later ones wait out the period.
    const auto wait = feedbackPeriodMs - (timer->now() - lastImageMs);

    // Before the first picture lastImageMs lies far in the past, so wait is negative and nothing
    // is delayed.
    if (wait > 0)
    {
        timer->start (juce::jmax (1, (int) std::ceil (wait)));
        return;
    }

    showCurrentValue();
}

void ESDDial::showCurrentValue()
{
    dirty = false;

    // A value that comes back to the picture the host has needs none, and uses up no period.
    if (getCurrentImage() != shownImage)
        sendImage();
}

void ESDDial::setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service)
{
    if (! param.isValid() || service == nullptr)
    {
        setValue (0);
        return;
    }

    // Done before listenTo, which reports the current value at once: that value must not be judged
    // against writes to the previous parameter.
    unansweredWrites.clear();
    settleTimer->stop();
    listenTo (param, true);

    if (! param.hasProperty ("key"))
        return;

    model = service->getValueModel ((int) param["key"]);

    if (model == nullptr)
        return;

    const auto range = model->getRange();
    minimum = (float) range.getStart();
    maximum = (float) range.getEnd();
    interval = (float) model->getInterval();
    skew = (float) model->getSkew();
    units = shared::getDisplayUnit (model.get());
    images.rebuild (getScale(), interval, streamdeck::loadSvgIcon (packageFolder, "/imgs/dial/dial"));

    // listenTo has already passed this value on, but before the new pictures existed; setting it
    // again lets it be shown from the rebuilt cache.
    if (param.hasProperty ("value"))
        setValue (param["value"]);

    // Each write restarts the settle period, so during a turn with quick writes settled waits for
    // the last one.
    setter = [this, param]
    {
        if (const auto written = writeParameter (param))
        {
            unansweredWrites.noteWritten (*written);
            settleTimer->start (shared::UnansweredWrites::settleMs);
        }
    };
    setAvailable (true);
}

void ESDDial::setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service, const juce::String& title)
{
    // The title first, so the host has the whole layout when the value's picture comes.
    if (title.isNotEmpty())
        sendHeader (title);

    setParameter (param, service);
}

void ESDDial::sendHeader (const juce::String& title)
{
    auto* header = new juce::DynamicObject();
    header->setProperty ("value", streamdeck::renderDialHeader (title));
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("header", juce::var (header));
    action.setFeedback (juce::var (payload));
}

// Clears available directly, since setAvailable would also send state 0. Recording the unavailable
// picture as shown makes a later value's picture differ from it, so that one is sent.
void ESDDial::showDeviceGone (const juce::String& background)
{
    available = false;
    dirty = false;
    timer->stop();
    settleTimer->stop();

    auto* backgroundItem = new juce::DynamicObject();
    backgroundItem->setProperty ("background", background);
    auto* image = new juce::DynamicObject();
    image->setProperty ("value", unavailablePicture);
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("background", juce::var (backgroundItem));
    payload->setProperty ("image", juce::var (image));
    action.setFeedback (juce::var (payload));
    shownImage = unavailablePicture;
}

bool ESDDial::rotate (int ticks)
{
    if (! available)
        return false;

    // At 9.5 with interval 0.5 and maximum 10, three ticks give 11, which is held to 10.
    const auto turned = (float) value + (float) ticks * interval;
    takeUserMove (juce::jlimit (minimum, maximum, turned));
    return true;
}

bool ESDDial::isOvertakenEcho (const juce::var& newValue)
{
    if (unansweredWrites.isOvertaken (newValue))
        return true;

    settleTimer->stop();
    return false;
}

void ESDDial::settled()
{
    settleTimer->stop();
    unansweredWrites.clear();

    // A value from elsewhere that matched an earlier write was left out: the tree has the last word.
    const auto& followed = getFollowed();

    if (followed.hasProperty ("value") && followed["value"] != value)
        setValue (followed["value"]);
}

juce::String ESDDial::renderArcSvg (double x, juce::XmlElement* dialTemplate) const
{
    return streamdeck::renderDialArcSvg (x, getScale(), dialTemplate);
}

// Ignores the feedback period but starts a new one, so a picture sent by refresh also delays the
// next change.
void ESDDial::sendImage()
{
    const auto image = getCurrentImage();

    if (image.isEmpty())
        return;

    auto* item = new juce::DynamicObject();
    item->setProperty ("value", image);
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("image", juce::var (item));
    action.setFeedback (juce::var (payload));
    shownImage = image;
    lastImageMs = timer->now();
}
