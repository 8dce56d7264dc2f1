/*
 * Answers typed reads from a parsed tree, where a source is just a pointer to the current node and
 * one to a shared error string. Callers classify with kind() before they read. ValueSeq and
 * ValueMap step by pointing their held source at the next child, so a reference to it follows each
 * step, and the tree must outlive the walk unchanged.
 */
#include "core/json/value_source.hpp"

#include <algorithm>

#include "core/json/messages.hpp"

namespace ruvo::json::detail {

using Value = nlohmann::ordered_json::value_t;

Number number_of(const nlohmann::ordered_json& value) {
    Number number;
    if (value.type() == Value::number_float) {
        number.type = Number::Type::floating_point;
        number.floating_value = value.get<double>();
    } else if (value.type() == Value::number_integer && value.get<std::int64_t>() < 0) {
        number.type = Number::Type::negative_integer;
        number.negative_value = value.get<std::int64_t>();
    } else {
        // Reached only after negative values are handled, since this conversion would turn -1 into
        // 18446744073709551615. The type keeps its default, unsigned_integer.
        number.unsigned_value = value.get<std::uint64_t>();
    }
    return number;
}

std::string describe_value(const nlohmann::ordered_json& value) {
    switch (value.type()) {
    case Value::null: return "null";
    case Value::boolean: return describe_bool(value.get<bool>());
    case Value::string: return describe_string(value.get_ref<const std::string&>());
    case Value::array: return "sequence";
    case Value::object: return "map";
    case Value::binary: return "byte array";
    case Value::discarded: return "discarded value";
    case Value::number_integer:
    case Value::number_unsigned:
    case Value::number_float: break;
    }
    return describe_number(number_of(value));
}

Kind ValueSource::kind() {
    switch (value_->type()) {
    case Value::null: return Kind::null;
    case Value::boolean: return Kind::boolean;
    case Value::string: return Kind::string;
    case Value::array: return Kind::array;
    case Value::object: return Kind::object;
    case Value::number_integer:
    case Value::number_unsigned:
    case Value::number_float: return Kind::number;
    case Value::binary:
    case Value::discarded: break;
    }
    fail("unsupported JSON value: " + describe_value(*value_));
    return Kind::bad;
}

bool ValueSource::expected(Kind kind, std::string_view expectation) {
    // For `bad`, returns false without calling fail(), so the message recorded by kind() survives.
    return kind != Kind::bad && fail(invalid_type_text(describe_value(*value_), expectation));
}

bool ValueSource::read_bool(bool& out) {
    // nlohmann throws on a type mismatch, so this read needs kind() to have returned boolean;
    // read_string() likewise needs a string.
    out = value_->get<bool>();
    return true;
}

bool ValueSource::read_number(Number& out) {
    out = number_of(*value_);
    return true;
}

bool ValueSource::read_string(std::string& out) {
    out = value_->get_ref<const std::string&>();
    return true;
}

bool ValueSource::read_raw(nlohmann::ordered_json& out) {
    out = *value_;
    return true;
}

// Sources made by at() share the error pointer, so a message set deep in the tree reaches the
// outermost caller.
bool ValueSource::fail(std::string message) {
    *error_ = std::move(message);
    return false;
}

int ValueSeq::next() {
    // The tree holds no syntax to fail on, so a step gives only 1 or 0.
    if (index_ == array_->size()) return 0;
    current_ = current_.at((*array_)[index_++]);
    return 1;
}

bool ValueSeq::close_record_array(std::size_t fields) {
    // Only a surplus is an error here: with 2 fields, an array of 3 fails and reports 3, while a
    // shorter one passes.
    if (array_->size() <= fields) return true;
    return fail(invalid_length_text(array_->size(), "fewer elements in array"));
}

ValueMap::ValueMap(const ValueSource& object, std::string_view without) : current_(object) {
    const auto& members = object.value().get_ref<const nlohmann::ordered_json::object_t&>();
    members_.reserve(members.size());
    for (const auto& member : members) {
        // Stores pointers to the members, so sorting moves no keys or values and leaves the
        // object's own order alone.
        if (without.empty() || member.first != without) members_.push_back(&member);
    }
    // Compares keys as strings, not as numbers, so `a10` comes before `a9`.
    std::sort(members_.begin(), members_.end(),
              [](const Member* a, const Member* b) { return a->first < b->first; });
}

int ValueMap::next_key(std::string_view& key) {
    if (index_ == members_.size()) return 0;
    const Member* member = members_[index_++];
    // The view points at the key inside the tree, so it outlasts the next step.
    key = member->first;
    current_ = current_.at(member->second);
    return 1;
}

}  // namespace ruvo::json::detail
