#pragma once
// The text reader's side of the sources: sequences and maps stepped through a TextReader,
// with the same interface as the value reader's, so that one record algorithm serves both.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/text_reader.hpp"

namespace ruvo::json::detail {

class TextSeq {
public:
    explicit TextSeq(TextReader& reader) : reader_(reader) {}
    int next() {
        const int step = reader_.next_element(first_);
        if (step == 0) reader_.leave();
        return step;
    }
    TextReader& element() { return reader_; }
    bool skip_element() { return reader_.skip_value(); }
    bool close_record_array(std::size_t) { return reader_.close_record_array(); }
    bool fail(std::string_view message) { return reader_.fail(message); }

private:
    TextReader& reader_;
    bool first_ = true;
};

class TextMap {
public:
    explicit TextMap(TextReader& reader) : reader_(reader) {}
    int next_key(std::string_view& key) {
        const int step = reader_.next_key(first_, key);
        if (step == 0) reader_.leave();
        return step;
    }
    bool begin_value() { return reader_.colon(); }
    TextReader& value() { return reader_; }
    bool skip_value() { return reader_.colon() && reader_.skip_value(); }
    bool fail(std::string_view message) { return reader_.fail(message); }

private:
    TextReader& reader_;
    bool first_ = true;
};

inline std::optional<TextSeq> open_seq(TextReader& reader) {
    if (!reader.enter()) return std::nullopt;
    return TextSeq(reader);
}

inline std::optional<TextMap> open_map(TextReader& reader) {
    if (!reader.enter()) return std::nullopt;
    return TextMap(reader);
}

// An object whose members were looked over once and are read on a second pass: a tagged
// union's tag may come last, so its variant is known only at the end of the object.
struct TextMembers {
    struct Member {
        std::string key;
        std::size_t key_end;      // just after the key's closing quote
        std::size_t value_start;  // just after the colon
    };
    std::vector<Member> members;
    std::size_t end = 0;  // just after the closing brace
};

// Reads the object at the reader (announced by kind()), taking the member `tag_key` as the
// name of one of `tags`; every other member is kept in `out` with its value passed over.
bool collect_tagged_members(TextReader& reader, std::string_view tag_key,
                            std::span<const std::string_view> tags, TextMembers& out,
                            std::optional<std::size_t>& tag);

class ReplayMap {
public:
    ReplayMap(TextReader& reader, const TextMembers& members) : reader_(reader), members_(members) {
        reader_.reenter();
    }
    int next_key(std::string_view& key);
    bool begin_value() {
        reader_.seek(members_.members[index_ - 1].value_start);
        return true;
    }
    TextReader& value() { return reader_; }
    bool skip_value() { return true; }
    bool fail(std::string_view message) { return reader_.fail(message); }

private:
    TextReader& reader_;
    const TextMembers& members_;
    std::size_t index_ = 0;
};

}  // namespace ruvo::json::detail
