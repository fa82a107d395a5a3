/*
 * Tests whether a report is well-formed JSON and picks single values out of it by text search,
 * without building a tree. The reader walks the text once with a single position, which each step
 * moves past what it accepts, and value() calls itself for nested values. The two lookup functions
 * do not use the reader: they rely on the report's layout, with the severity before the id, the
 * figures after it, and no blanks around the colons.
 */
#pragma once

// Reading the report of ghetto-nightly --check --json in tests.
#include <cctype>
#include <cstddef>
#include <string>

namespace ghetto::testing {

// A strict reader of one JSON value: true when text is exactly one object (and a line end, CR LF
// on Windows),
// every string free of raw control characters.
class JsonShape {
 public:
  explicit JsonShape(const std::string& text) : text_(text) {}
  bool oneObject() {
    skip();
    // value() alone would also accept an array, a string or a number, so the brace is tested
    // first.
    if (at_ >= text_.size() || text_[at_] != '{' || !value()) return false;
    skip();
    return at_ == text_.size();
  }

 private:
  void skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool literal(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool string() {
    if (text_[at_] != '"') return false;
    for (++at_; at_ < text_.size(); ++at_) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c < 0x20 || c == 0x7f) return false;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (at_ >= text_.size()) return false;
        if (text_[at_] == 'u') {
          // at_ is on the u, so the last of the four digits is at at_ + 4 and must lie inside the
          // text.
          if (at_ + 4 >= text_.size()) return false;
          for (int i = 1; i <= 4; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text_[at_ + i]))) return false;
          at_ += 4;
        } else if (std::string("\"\\/bfnrt").find(text_[at_]) == std::string::npos) {
          return false;
        }
      }
    }
    return false;
  }
  // Whole numbers only. In 1.5 the reader stops at the point, and the caller then fails for want
  // of a comma or a closing bracket.
  bool number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > start;
  }
  bool value() {
    skip();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return string();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      skip();
      // An empty object or array ends here. In the loop a closing bracket right after a comma
      // fails, because a value or key must follow.
      if (at_ < text_.size() && text_[at_] == close) return ++at_, true;
      for (;;) {
        skip();
        if (c == '{') {
          if (at_ >= text_.size() || !string()) return false;
          skip();
          if (at_ >= text_.size() || text_[at_++] != ':') return false;
        }
        if (!value()) return false;
        skip();
        if (at_ >= text_.size()) return false;
        if (text_[at_] == close) return ++at_, true;
        if (text_[at_++] != ',') return false;
      }
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }

  // A reference, so the text has to outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
};

inline bool isOneJsonObject(const std::string& text) {
  return JsonShape(text).oneObject();
}

// The severity of the first finding with that id ("" when there is none).
inline std::string severityOf(const std::string& json, const std::string& id) {
  const std::size_t at = json.find("\"id\":\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::string key = "\"severity\":\"";
  // Searches backwards from the id, which finds the severity of the same finding and not that of
  // the next.
  const std::size_t severity = json.rfind(key, at);
  if (severity == std::string::npos) return "";
  const std::size_t start = severity + key.size();
  return json.substr(start, json.find('"', start) - start);
}

// A figure of the first finding with that id; -1 when there is none.
inline long long figureOf(const std::string& json, const std::string& id, const std::string& name) {
  const std::size_t at = json.find("\"id\":\"" + id + "\"");
  if (at == std::string::npos) return -1;
  // The two braces close the figures and the finding, so a figure of the same name in a later
  // finding is not taken.
  const std::size_t end = json.find("}}", at);
  const std::size_t figure = json.find("\"" + name + "\":", at);
  if (figure == std::string::npos || figure > end) return -1;
  // The 3 skips two quotation marks and the colon: for "records":12 that is 7 + 3 = 10 characters.
  // stoll stops at the first character after the digits.
  return std::stoll(json.substr(figure + name.size() + 3));
}

}  // namespace ghetto::testing
