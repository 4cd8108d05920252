#pragma once

#include "shared/model/values/ParameterModelBase.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/model/values/WriteRefusalScope.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace shared
{
    namespace parameterIds = treeIds;

    /** The nodes into which parameter models of this thread are writing back a value they heard (see
        ParameterModel::valueTreePropertyChanged).
    */
    inline thread_local std::vector<const juce::ValueTree*> parameterNodesBeingWrittenBack;

    /** Binds one "param" node to a value model and a change handler; T is int, float or juce::String.

        Device server (creating constructor): the device model registers the value model with its
        ValueModelService first (so it has a vmId), then creates the model, which appends a new node
        {"value" = zero of T, "key" = vmId, "name"} to the parent. Device read-backs are written with
        setValue (x, silent); a client's change arrives through the tree and calls onValueChanged,
        whose handler writes the device.

            auto vm = service.addValueModel (vmTree);
            auto volume = std::make_unique<ParameterModel<float>> (outputsNode, vm, "Vol");
            volume->onValueChanged = [this] (float v) { sendVolume (v); };
            volume->setValue (readBackFromDevice(), ParameterModelBase::silent);

        Control program (binding constructor): binds an existing node of the mirrored tree and finds its
        value model by the node's "key"; setValue constrains and writes the node (through undoManager
        when set), and the synchroniser carries the change to the server.

            auto mute = makeIntParameterModel (outputNode, "Mute", service);
            mute->setValue (1, ParameterModelBase::notifyIfChanged);

        setValue never calls the model's own listener; changes made by anybody else through the tree
        call onValueChanged (not constrained, unless constrainIncomingValues is set). Non-finite numbers
        and numbers that T cannot hold are refused on both paths: the value stays what it was, and a
        refused value heard through the tree is put back. A model that hears what another model writes
        back into the node (a put-back or its own form of the value) takes it without writing back in
        turn, so that models bound to one node never answer each other without end. Destroying the model leaves the node in
        the tree. Message thread only.

        The tree follows the device, not the writer: the handler runs inside a WriteRefusalScope, and
        when the device refuses what it sends, the model puts the value it had before back into the node
        (every other listener hears that, as of any change the server makes) and tells the listener the
        refusal named. A change heard as another model's put-back is never put back in turn. A write sent
        later, outside the handler, is put back with refuseChange.
    */
    template <typename T>
    class ParameterModel : public ParameterModelBase,
                           public juce::ValueTree::Listener
    {
        static_assert (std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, juce::String>,
                       "a parameter is an int, a float or a juce::String");

    public:
        /** Creates the node under parent. valueModel should be registered already (its vmId is the key). */
        ParameterModel (juce::ValueTree parentTree, ValueModelPtr model, const juce::String& name);

        /** Binds an existing node; the value model is the service's model for the node's "key". */
        ParameterModel (juce::ValueTree paramNode, std::shared_ptr<ValueModelService> service);
        ParameterModel (juce::ValueTree paramNode, const ValueModelService& service);

        ~ParameterModel() override;

        ParameterModel (const ParameterModel&) = delete;
        ParameterModel& operator= (const ParameterModel&) = delete;

        using ParameterModelBase::setValue;

        /** How the writes take a T. */
        using Argument = std::conditional_t<std::is_same_v<T, juce::String>, const juce::String&, T>;

        /** Constrains the value through the value model (passed as it is when the node names no model)
            and writes it by the mode (see ParameterModelBase).
        */
        void setValue (std::conditional_t<std::is_same_v<T, juce::String>, const juce::String&, T> newValue,
                       int mode) override;

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        /** Puts held back after the device refused the value the model has, when that was sent outside
            the change handler (by a timer, a batch or a command): the node gets held, which every other
            listener hears, and the listener, when given, is told of the refusal.
        */
        void refuseChange (Argument held, RefusalListener* listener);

        /** A value as its value model shows it ("-20 dB"); its plain text without a model. */
        juce::String getDisplayText (Argument v) const;

        /** Change handler: called with the new value for changes that come through the tree, and for
            setValue by its mode. Empty by default.
        */
        std::function<void (T)> onValueChanged;

        /** Called with isParameterEditable when the node's "editable" changes. Empty by default. */
        std::function<void (bool)> onEditableChanged;

        /** The tree the node was appended to (empty for a bound model). */
        juce::ValueTree parent;

        /** Used by setValue when it writes the node; null by default. */
        juce::UndoManager* undoManager = nullptr;

        std::shared_ptr<ValueModel> valueModel;

        /** The last value written or heard. */
        T value {};

        /** When set, values that others write into the node are constrained through the value model too,
            and the constrained value is written back, so that a client's value stays within its model
            before it reaches a device. Set by the creating constructor (the device server's side),
            not by the binding one.
        */
        bool constrainIncomingValues = false;

        /** The node's form of a T ("value" is an int, a double or a string). */
        static juce::var toVar (const T& v);

        /** A var read as T; numbers out of an int's range are clamped, non-finite numbers give 0. */
        static T fromVar (const juce::var& v);

    private:
        // Set while onValueChanged runs: a listener that writes again (a control redrawing with the
        // value it was given) is not told once more, so a value model that moves each value a little
        // cannot make the two call each other without end.
        bool notifying = false;

        void bindTo (juce::ValueTree paramNode, const ValueModelService* service);
        bool isRefused (const juce::var& v) const;

        /** Writes value into the node, telling the other models of the node that it is an answer. */
        void writeBack();

        /** Calls onValueChanged with value in a WriteRefusalScope; when the device refused what it sent
            and the model may put back, held goes back into the node.
        */
        void callHandler (T held, bool mayPutBack);

        /** A refusal that changes nothing (the handler sent what the node holds) is not told. */
        void putBack (T attempted, T held, RefusalListener* listener);

        /** A number parameter reads a value that a writer stored as text as the number it holds, so that
            the text "inf" is refused and "-300" is constrained like the number -300.
        */
        static juce::var asNumberIfNumeric (const juce::var& v);
    };

    /** A model bound to parent's child whose "name" is name; bound to an empty tree (ignoring every
        write) when there is no such child.
    */
    template <typename T>
    std::unique_ptr<ParameterModel<T>> makeParameterModel (const juce::ValueTree& parent, const juce::String& name,
                                                           std::shared_ptr<ValueModelService> service)
    {
        return std::make_unique<ParameterModel<T>> (parent.getChildWithProperty (parameterIds::name, name),
                                                    std::move (service));
    }

    std::unique_ptr<ParameterModel<int>> makeIntParameterModel (const juce::ValueTree& parent, const juce::String& name,
                                                                std::shared_ptr<ValueModelService> service);
    std::unique_ptr<ParameterModel<float>> makeFloatParameterModel (const juce::ValueTree& parent, const juce::String& name,
                                                                    std::shared_ptr<ValueModelService> service);

    //==============================================================================
    template <typename T>
    ParameterModel<T>::ParameterModel (juce::ValueTree parentTree, ValueModelPtr model, const juce::String& name)
        : parent (std::move (parentTree)), valueModel (std::move (model))
    {
        // The creating side is the device server, where values written by others come from clients.
        constrainIncomingValues = true;
        param = juce::ValueTree (parameterIds::param);
        param.setProperty (parameterIds::value, toVar (value), nullptr);
        param.setProperty (parameterIds::key, valueModel != nullptr ? valueModel->vmId : -1, nullptr);
        param.setProperty (parameterIds::name, name, nullptr);

        if (parent.isValid())
            parent.appendChild (param, nullptr);

        param.addListener (this);
    }

    template <typename T>
    ParameterModel<T>::ParameterModel (juce::ValueTree paramNode, std::shared_ptr<ValueModelService> service)
    {
        bindTo (std::move (paramNode), service.get());
    }

    template <typename T>
    ParameterModel<T>::ParameterModel (juce::ValueTree paramNode, const ValueModelService& service)
    {
        bindTo (std::move (paramNode), &service);
    }

    template <typename T>
    void ParameterModel<T>::bindTo (juce::ValueTree paramNode, const ValueModelService* service)
    {
        param = std::move (paramNode);

        // A node without "key" has no model; reading it as 0 would pick the switch model.
        if (service != nullptr && param.hasProperty (parameterIds::key))
            valueModel = service->getValueModel ((int) param[parameterIds::key]);

        if (const auto stored = asNumberIfNumeric (param[parameterIds::value]);
            param.hasProperty (parameterIds::value) && ! isRefused (stored))
            value = fromVar (stored);

        param.addListener (this);
    }

    template <typename T>
    ParameterModel<T>::~ParameterModel()
    {
        param.removeListener (this);
    }

    template <typename T>
    void ParameterModel<T>::setValue (std::conditional_t<std::is_same_v<T, juce::String>, const juce::String&, T> newValue,
                                      int mode)
    {
        const juce::var given = toVar (newValue);

        if (isRefused (given))
            return;

        const juce::var constrained = valueModel != nullptr ? valueModel->constrain (given) : given;

        if (isRefused (constrained) || ! param.isValid())
            return;

        const T converted = fromVar (constrained);

        // Compared as T: a double 1.0 stored in an int parameter is the value 1, and a float compares
        // with the double the node holds at float precision.
        const bool differs = ! param.hasProperty (parameterIds::value)
                             || isRefused (asNumberIfNumeric (param[parameterIds::value]))
                             || fromVar (asNumberIfNumeric (param[parameterIds::value])) != converted;

        if (! differs && mode != force)
            return;

        const T previous = value;
        value = converted;
        param.setPropertyExcludingListener (this, parameterIds::value, toVar (value), undoManager);

        if (onValueChanged != nullptr && mode != silent && ! notifying)
        {
            const juce::ScopedValueSetter<bool> inCallback (notifying, true);
            callHandler (previous, true);
        }
    }

    template <typename T>
    void ParameterModel<T>::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
    {
        if (tree != param)
            return;

        if (property == parameterIds::value)
        {
            const bool answering = std::any_of (parameterNodesBeingWrittenBack.begin(), parameterNodesBeingWrittenBack.end(),
                                                [this] (const juce::ValueTree* node) { return *node == param; });
            const T previous = value;

            if (param.hasProperty (parameterIds::value))
            {
                auto incoming = asNumberIfNumeric (param[parameterIds::value]);

                if (constrainIncomingValues && valueModel != nullptr && ! isRefused (incoming))
                    incoming = valueModel->constrain (incoming);

                if (isRefused (incoming))
                {
                    // Put the last good value back and tell nobody: nothing changed (see below).
                    if (! answering)
                        writeBack();

                    return;
                }

                value = fromVar (incoming);
            }

            // Normalises a value stored with another type and restores a removed property. A model that
            // hears what another model of the node writes back leaves it: models of one node that each
            // write back their own form of a value (an int and a float, or one refusing what the other
            // puts back) would otherwise answer each other until the stack runs out.
            if (! answering)
                writeBack();

            // A put-back heard from another model of the node is what the device holds already.
            if (onValueChanged != nullptr)
                callHandler (previous, ! answering);
        }
        else if (property == parameterIds::editable)
        {
            if (onEditableChanged != nullptr)
                onEditableChanged (isParameterEditable (*this));
        }
    }

    template <typename T>
    void ParameterModel<T>::writeBack()
    {
        parameterNodesBeingWrittenBack.push_back (&param);
        param.setPropertyExcludingListener (this, parameterIds::value, toVar (value), nullptr);
        parameterNodesBeingWrittenBack.pop_back();
    }

    template <typename T>
    void ParameterModel<T>::callHandler (T held, bool mayPutBack)
    {
        const T attempted = value;
        bool refused = false;
        RefusalListener* listener = nullptr;

        {
            const WriteRefusalScope scope;
            onValueChanged (value);
            refused = scope.isRefused();
            listener = scope.getListener();
        }

        if (refused && mayPutBack)
            putBack (attempted, held, listener);
    }

    template <typename T>
    void ParameterModel<T>::refuseChange (Argument held, RefusalListener* listener)
    {
        putBack (value, held, listener);
    }

    template <typename T>
    void ParameterModel<T>::putBack (T attempted, T held, RefusalListener* listener)
    {
        if (attempted == held)
            return;

        value = held;

        if (param.isValid())
            writeBack();

        if (listener != nullptr)
            listener->changeRefused ({ param[parameterIds::name].toString(), getDisplayText (attempted), getDisplayText (held) });
    }

    template <typename T>
    juce::String ParameterModel<T>::getDisplayText (Argument v) const
    {
        const auto asVar = toVar (v);
        return valueModel != nullptr ? valueModel->getDisplayText (asVar) : asVar.toString();
    }

    template <typename T>
    juce::var ParameterModel<T>::asNumberIfNumeric (const juce::var& v)
    {
        if constexpr (std::is_same_v<T, juce::String>)
            return v;
        else
            return v.isString() ? juce::var ((double) v) : v;
    }

    template <typename T>
    bool ParameterModel<T>::isRefused (const juce::var& v) const
    {
        // A non-finite number has no text either (JUCE's text of a NaN is undefined behaviour).
        if (ValueModel::isNonFiniteNumber (v))
            return true;

        if constexpr (std::is_same_v<T, juce::String>)
        {
            return false;
        }
        else
        {

            // A number that T cannot hold is refused like a non-finite one: 1e308 is a finite double
            // but an infinite float, and 1e12 is no int.
            constexpr auto lowest = (double) std::numeric_limits<T>::lowest(), highest = (double) std::numeric_limits<T>::max();

            if (v.isDouble())
                return (double) v < lowest || (double) v > highest;

            if constexpr (std::is_same_v<T, int>)
                if (v.isInt64())
                    return (juce::int64) v < (juce::int64) std::numeric_limits<int>::min()
                        || (juce::int64) v > (juce::int64) std::numeric_limits<int>::max();

            return false;
        }
    }

    template <typename T>
    juce::var ParameterModel<T>::toVar (const T& v)
    {
        if constexpr (std::is_same_v<T, float>)
            return juce::var ((double) v);
        else
            return juce::var (v);
    }

    template <typename T>
    T ParameterModel<T>::fromVar (const juce::var& v)
    {
        if constexpr (std::is_same_v<T, juce::String>)
        {
            return v.toString();
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            const auto d = (double) v;
            return std::isfinite (d) ? (float) d : 0.0f;
        }
        else
        {
            if (v.isDouble())
            {
                const auto d = (double) v;

                if (! std::isfinite (d))
                    return 0;

                return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                           (double) std::numeric_limits<int>::max(), d);
            }

            if (v.isInt64())
                return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                           (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

            return (int) v;
        }
    }

    extern template class ParameterModel<int>;
    extern template class ParameterModel<float>;
    extern template class ParameterModel<juce::String>;
}
