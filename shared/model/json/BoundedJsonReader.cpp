#include "shared/model/json/BoundedJsonReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace shared
{
    namespace
    {
        // Builds the var directly from parse events, with an explicit stack: nothing here recurses, and
        // nlohmann's own parser does not either.
        class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
        {
        public:
            juce::var result;
            juce::String error;

            bool null() override                                   { return add ({}); }
            bool boolean (bool value) override                     { return add (value); }
            bool number_integer (number_integer_t value) override  { return addInteger (value); }
            bool binary (binary_t&) override                       { return fail ("binary data"); }

            bool number_unsigned (number_unsigned_t value) override
            {
                if (value <= (number_unsigned_t) std::numeric_limits<juce::int64>::max())
                    return addInteger ((juce::int64) value);

                return add ((double) value);
            }

            bool number_float (number_float_t value, const string_t&) override
            {
                if (! std::isfinite (value))
                    return fail ("number out of range");

                return add (value);
            }

            bool string (string_t& value) override
            {
                return add (juce::String::fromUTF8 (value.data(), (int) value.size()));
            }

            bool start_object (std::size_t) override  { return open (juce::var (new juce::DynamicObject())); }
            bool start_array (std::size_t) override   { return open (juce::var (juce::Array<juce::var>())); }
            bool end_object() override                { return close(); }
            bool end_array() override                 { return close(); }

            bool key (string_t& name) override
            {
                if (name.empty())
                    return fail ("empty member name");

                pendingKey = juce::String::fromUTF8 (name.data(), (int) name.size());
                return true;
            }

            bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception& e) override
            {
                return fail (juce::String ("not JSON (") + e.what() + ")");
            }

        private:
            struct Open
            {
                juce::var container;
                juce::String key; // the member name under which the container goes into its parent
            };

            std::vector<Open> stack;
            juce::String pendingKey;

            bool fail (const juce::String& message)
            {
                if (error.isEmpty())
                    error = message;

                return false;
            }

            bool addInteger (juce::int64 value)
            {
                if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                    return add ((int) value);

                return add (value);
            }

            bool add (const juce::var& value)
            {
                if (stack.empty())
                    return fail ("an object or an array must come first");

                auto& parent = stack.back().container;

                if (auto* object = parent.getDynamicObject())
                    object->setProperty (pendingKey, value);
                else
                    parent.append (value);

                return true;
            }

            bool open (const juce::var& container)
            {
                if ((int) stack.size() >= maxJsonNesting)
                    return fail ("nested deeper than " + juce::String (maxJsonNesting) + " levels");

                stack.push_back ({ container, pendingKey });
                return true;
            }

            bool close()
            {
                auto finished = std::move (stack.back());
                stack.pop_back();

                if (stack.empty())
                {
                    result = finished.container;
                    return true;
                }

                pendingKey = finished.key;
                return add (finished.container);
            }
        };
    }

    juce::var parseBoundedJson (const juce::String& text, juce::String& errorMessage)
    {
        VarBuilder builder;
        const auto utf8 = text.toStdString();
        const auto parsed = nlohmann::json::sax_parse (utf8, &builder, nlohmann::json::input_format_t::json, true, false);

        if (! parsed || builder.result.isVoid())
        {
            errorMessage = builder.error.isNotEmpty() ? builder.error : juce::String ("no JSON value");
            return {};
        }

        errorMessage.clear();
        return builder.result;
    }
}
