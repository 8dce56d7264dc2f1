#pragma once
// The tokenizer of the strict text reader: a cursor over the whole document that reads one
// token at a time, checks the syntax as it goes and never builds a tree of the document.
// Errors carry " at line L column C": the 1-based line and the byte column of the last
// character consumed (or of the character just looked at, for syntax errors).

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/token.hpp"

namespace ruvo::json {

class TextReader {
public:
    // What may nest, counting the outermost value as the first level.
    static constexpr int max_depth = 127;

    explicit TextReader(std::string_view text) : text_(text) {}

    // Makes the values that skip_value() passes over count against the depth limit too, for
    // readers whose limit covers the whole document.
    void count_skipped_levels() { count_skipped_levels_ = true; }

    // Skips white space and classifies the next value; records a syntax error for `bad`.
    Kind kind();
    // Fails with "invalid type: <found>, expected <expectation>" for the value of `kind`,
    // consuming it when it is a scalar.
    bool expected(Kind kind, std::string_view expectation);

    // Scalars; each expects the kind() that announced it.
    bool read_null() { return literal("null"); }
    bool read_bool(bool& out);
    bool read_number(Number& out);
    bool read_string(std::string& out);
    // Any value as a tree, within the depth limit; a repeated key keeps its last value.
    bool read_raw(nlohmann::ordered_json& out);
    // Passes over any value, however deep, without recursion.
    bool skip_value();

    // Containers. enter() consumes the opening bracket that kind() announced and counts a level.
    bool enter();
    void leave() { ++remaining_depth_; }
    // After enter(): 1 when an element or key follows, 0 when the closing bracket was consumed.
    int next_element(bool& first);
    int next_key(bool& first, std::string_view& key);  // key valid until the next key
    bool colon();
    // After the last element a record takes: the array must close here.
    bool close_record_array();
    // Only white space may follow the document's value.
    bool end_of_document();

    // Fail with a position; both return false so that callers can `return fail(...)`.
    bool fail(std::string_view message);       // at the last consumed character
    bool fail_here(std::string_view message);  // at the character looked at
    const std::string& error() const { return error_; }

    std::size_t offset() const { return pos_; }
    void seek(std::size_t offset) { pos_ = offset; }
    // A replay inside a container that was already entered and left.
    void reenter() { --remaining_depth_; }

private:
    int peek();  // after white space; -1 at the end
    bool literal(std::string_view word);
    bool scan_number(bool& floating);
    bool read_floating(std::size_t start, Number& out);
    void scan_plain();
    bool continue_string(std::string* out);
    bool escape(std::string* out);
    bool unicode_escape(std::string* out);
    bool hex4(unsigned& out);
    bool read_key(std::string_view& key);
    bool skip_scalar(Kind kind);
    int skip_step(std::string& open, bool first);
    bool read_raw_container(nlohmann::ordered_json& out, bool object);
    int separator(bool& first, char close, std::string_view eof, std::string_view expected);
    int step_error(std::string_view message);  // fail_here() for the stepping functions
    std::string located(std::string_view message, std::size_t consumed) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = max_depth + 1;
    bool count_skipped_levels_ = false;
    std::string error_;
    std::string scratch_;
};

}  // namespace ruvo::json
