/*
 * Reads JSON by moving one offset through a borrowed text: kind() looks at the next value without
 * consuming it, and the caller then issues the matching read. Containers are stepped by
 * next_element() or next_key(), which share separator() and return 1 for an item, 0 for the
 * closing bracket and -1 for an error. Offset and remaining depth are shared by all reads, so
 * whoever calls enter() must also call leave() once the container has closed. read_raw() recurses
 * within that depth, while skip_value() keeps its own stack of brackets.
 */
#include "core/json/text_reader.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/json/messages.hpp"

namespace ruvo::json {

int TextReader::peek() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would equal the -1
        // that stands for the end.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

Kind TextReader::kind() {
    switch (peek()) {
    case '"': return Kind::string;
    case '{': return Kind::object;
    case '[': return Kind::array;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Kind::number;
    case -1: fail_here("EOF while parsing a value"); return Kind::bad;
    default: fail_here("expected value"); return Kind::bad;
    }
}

// A scalar is read before the mismatch is reported, so a malformed one gives its own syntax error
// and a good one places the error at its last byte. A container is not entered, so its error lies
// just before the bracket. For `bad` the message from kind() is kept.
bool TextReader::expected(Kind kind, std::string_view expectation) {
    std::string found;
    switch (kind) {
    case Kind::bad: return false;
    case Kind::null:
        if (!read_null()) return false;
        found = "null";
        break;
    case Kind::boolean: {
        bool value = false;
        if (!read_bool(value)) return false;
        found = detail::describe_bool(value);
        break;
    }
    case Kind::number: {
        Number number;
        if (!read_number(number)) return false;
        found = detail::describe_number(number);
        break;
    }
    case Kind::string: {
        std::string text;
        if (!read_string(text)) return false;
        found = detail::describe_string(text);
        break;
    }
    case Kind::array: found = "sequence"; break;
    case Kind::object: found = "map"; break;
    }
    return fail(detail::invalid_type_text(found, expectation));
}

bool TextReader::enter() {
    // The count starts at 128, so the 127th nested level leaves 1 and passes, and the 128th
    // reaches 0 and fails with its bracket unconsumed.
    if (--remaining_depth_ == 0) return fail_here("recursion limit exceeded");
    ++pos_;
    return true;
}

// Steps over the comma before the next item of a container closed by `close`: 1 when an item
// follows, 0 when the container closed here.
int TextReader::separator(bool& first, char close, std::string_view eof, std::string_view expected) {
    // Clears the caller's flag on the first call, so the same variable must be passed for the
    // whole container.
    const bool at_start = std::exchange(first, false);
    int c = peek();
    // Testing for the closing bracket before the comma covers both an empty container and the end
    // after an item.
    if (c == close) {
        ++pos_;
        return 0;
    }
    if (!at_start) {
        if (c != ',') return step_error(c < 0 ? eof : expected);
        ++pos_;
        c = peek();
        // A comma promises another item, so `[1,]` fails here.
        if (c == close) return step_error("trailing comma");
    }
    // On 1 the offset rests on the first byte of the item, which has not been checked yet.
    return c < 0 ? step_error(eof) : 1;
}

int TextReader::next_element(bool& first) {
    return separator(first, ']', "EOF while parsing a list", "expected `,` or `]`");
}

int TextReader::next_key(bool& first, std::string_view& key) {
    const int step = separator(first, '}', "EOF while parsing an object", "expected `,` or `}`");
    if (step <= 0) return step;
    // A step of 1 means that peek() found a byte, so indexing at the offset is in range.
    if (text_[pos_] != '"') return step_error("key must be a string");
    return read_key(key) ? 1 : -1;
}

bool TextReader::colon() {
    const int c = peek();
    if (c == ':') {
        ++pos_;
        return true;
    }
    return fail_here(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

bool TextReader::close_record_array() {
    const int c = peek();
    if (c == ']') {
        ++pos_;
        // The bracket was consumed here and not by a stepping function, so the level has to be
        // given back here as well.
        leave();
        return true;
    }
    if (c < 0) return fail_here("EOF while parsing a list");
    if (c == ',') {
        ++pos_;
        if (peek() == ']') return fail_here("trailing comma");
    }
    return fail_here("trailing characters");
}

bool TextReader::end_of_document() { return peek() < 0 || fail_here("trailing characters"); }

bool TextReader::skip_value() {
    std::string open;  // the closing bracket of every container we are inside
    for (;;) {
        const Kind found = kind();
        bool first = false;
        if (found == Kind::array || found == Kind::object) {
            // Matches the limit of enter(): with 128 remaining, the 127th skipped level compares
            // 127 with 128 and passes, the 128th fails. The levels live only in `open`;
            // remaining_depth_ itself is not changed.
            if (count_skipped_levels_ && static_cast<int>(open.size()) + 1 >= remaining_depth_) {
                return fail_here("recursion limit exceeded");
            }
            open.push_back(found == Kind::array ? ']' : '}');
            ++pos_;
            first = true;
        } else if (!skip_scalar(found)) {
            return false;
        } else if (open.empty()) {
            // A scalar outside any container is the whole value; what follows it is left to the
            // caller.
            return true;
        }
        const int step = skip_step(open, first);
        // Zero means that the outermost container has closed, so the value is complete.
        if (step <= 0) return step == 0;
    }
}

// Moves to the next value inside the open containers, closing those that end on the way.
int TextReader::skip_step(std::string& open, bool first) {
    while (!open.empty()) {
        std::string_view key;
        const bool in_array = open.back() == ']';
        // After a container closes, `first` is already false, so the parent expects a comma or its
        // own bracket. In `[[],1]` the inner `]` gives 0 and is popped, then the outer step takes
        // the comma and stops at 1.
        const int step = in_array ? next_element(first) : next_key(first, key);
        if (step < 0) return -1;
        // In an object the colon must be consumed too, because skip_value() next calls kind() on
        // the value.
        if (step > 0) return in_array || colon() ? 1 : -1;
        open.pop_back();
    }
    return 0;
}

bool TextReader::skip_scalar(Kind kind) {
    bool floating = false;
    switch (kind) {
    case Kind::null: return literal("null");
    case Kind::boolean: return literal(text_[pos_] == 't' ? "true" : "false");
    case Kind::number: return scan_number(floating);
    // A null output runs the same checks on escapes and UTF-8 but stores nothing.
    case Kind::string: ++pos_; return continue_string(nullptr);
    default: return false;
    }
}

bool TextReader::read_raw(nlohmann::ordered_json& out) {
    const Kind found = kind();
    switch (found) {
    case Kind::null: out = nullptr; return read_null();
    // The node must hold a bool before get_ref<bool&>() can hand out a reference to it; the string
    // case does the same.
    case Kind::boolean: out = false; return read_bool(out.get_ref<bool&>());
    case Kind::string: out = std::string(); return read_string(out.get_ref<std::string&>());
    case Kind::array:
    case Kind::object: return read_raw_container(out, found == Kind::object);
    case Kind::bad: return false;
    case Kind::number: break;
    }
    Number number;
    if (!read_number(number)) return false;
    switch (number.type) {
    case Number::Type::unsigned_integer: out = number.unsigned_value; break;
    case Number::Type::negative_integer: out = number.negative_value; break;
    case Number::Type::floating_point: out = number.floating_value; break;
    }
    return true;
}

bool TextReader::read_raw_container(nlohmann::ordered_json& out, bool object) {
    if (!enter()) return false;
    out = object ? nlohmann::ordered_json::object() : nlohmann::ordered_json::array();
    bool first = true;
    int step = 0;
    if (object) {
        std::string_view key;
        while ((step = next_key(first, key)) > 0) {
            std::string name(key);
            // out[name] finds the entry of a repeated key or adds a null one, so
            // `{"a":1,"b":2,"a":3}` keeps `a` in first place with the value 3.
            if (!colon() || !read_raw(out[name])) return false;
        }
    } else {
        while ((step = next_element(first)) > 0) {
            // Adds a placeholder and fills it in place; the array does not grow again until that
            // element is complete, so the reference stays valid.
            out.push_back(nullptr);
            if (!read_raw(out.back())) return false;
        }
    }
    if (step < 0) return false;
    leave();
    return true;
}

std::string TextReader::located(std::string_view message, std::size_t consumed) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format("{} at line {} column {}", message, line, consumed - line_start);
}

bool TextReader::fail(std::string_view message) {
    error_ = located(message, pos_);
    return false;
}

bool TextReader::fail_here(std::string_view message) {
    // Counts the byte under the cursor as consumed, so the column points at it; the clamp keeps
    // located() inside the text when the cursor is at the end.
    error_ = located(message, std::min(pos_ + 1, text_.size()));
    return false;
}

int TextReader::step_error(std::string_view message) {
    fail_here(message);
    return -1;
}

}  // namespace ruvo::json
