#pragma once

#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/MeterGroupInfo.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The speaker layout that the AES routing tab shows behind its boxes. It is the room panel's; since one
    panel area never includes another's, whoever builds the system panel hands it in through a factory:

        SystemPanel panel (AesOutputView::factoryFor<RoomPanel>());

    Message thread only.
*/
struct AesOutputView
{
    using Factory = std::function<AesOutputView()>;

    std::unique_ptr<juce::Component> component;
    std::function<void (const juce::ValueTree& outputs, shared::ValueModelServicePtr service)> setOutputs;

    /** The bounds of the speaker button at the position and its room-grid column; false when there is none. */
    std::function<bool (int position, juce::Rectangle<int>& bounds, int& column)> getButtonBounds;

    std::function<void (const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid, juce::int32 deviceKey,
                        shared::MeterClient& meterClient)> createOutputWaves;

    /** A room view as the tab shows it: no window state (so no selection is kept), no title, side margin
        35 px and top margin 150 px, which leaves room for the tab's heading.
    */
    template <typename RoomView>
    static Factory factoryFor()
    {
        return []
        {
            auto room = std::make_unique<RoomView> (juce::ValueTree(), false, 35, 150);
            auto* view = room.get();

            AesOutputView result;
            result.setOutputs = [view] (const juce::ValueTree& outputs, shared::ValueModelServicePtr service)
            {
                view->setOutputs (outputs, std::move (service));
            };
            result.getButtonBounds = [view] (int position, juce::Rectangle<int>& bounds, int& column)
            {
                typename RoomView::Cell cell;

                if (! view->getButtonBounds (position, bounds, cell))
                    return false;

                column = cell.column;
                return true;
            };
            result.createOutputWaves = [view] (const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid,
                                               juce::int32 deviceKey, shared::MeterClient& meterClient)
            {
                view->createOutputWaves (meterSet, nodeUid, deviceKey, meterClient);
            };
            result.component = std::move (room);
            return result;
        };
    }
};
