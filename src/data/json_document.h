#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wxp {

// One JSON value, read by path and built member by member, with the semantics of the
// JavaScript objects the protocol code was first written against:
// - a new document's root is an empty object; members keep the order they were first set in;
// - a copy refers to the same value (a change through one is seen through the other), while
//   GetDocument / GetElementDocument give independent copies;
// - numbers are doubles, written as JavaScript writes them;
// - nothing throws or reports an error: a missing path reads as empty text, 0 or false, and
//   writes through a missing path or of invalid JSON change nothing.
//
// Paths: a member name ([A-Za-z_$][A-Za-z0-9_$]*) followed by ".name" and "[index]" steps, e.g.
// "SyncKey.List[3].Key"; a path may also begin with an index step ("[0].Name"). An empty path
// is the root for reading; writes by path need a non-empty path.
//
class JsonDocument {
  public:
    // What a value is (TypeOf, Reset). A missing value is Null.
    enum class Kind { Null, Boolean, Number, String, Object, Array };

    JsonDocument();
    JsonDocument(const JsonDocument& other);             // shares the value
    JsonDocument& operator=(const JsonDocument& other);  // shares the value
    ~JsonDocument();

    // Root := the value of the text (RFC 8259, white space around allowed). False, with a null
    // root, for text that is not JSON and for "null".
    bool Parse(std::string_view text);
    // The root as compact JSON ("null" after a failed Parse).
    std::string ToText() const;

    // Without `json`: the value as a string, backslash escapes read as in a JavaScript string
    // literal (\r, \n, \t, \b, \f, \', \", \\, \xHH, \uHHHH; any other escaped character is
    // itself). With `json`: the JSON value of the text, empty text meaning {}.
    void Set(std::string_view path, std::string_view value, bool json = false);
    // The JSON value of the text; empty text makes the member absent (not written, not read).
    void SetJson(std::string_view path, std::string_view json);
    // The number rounded to 13 significant digits.
    void SetNumber(std::string_view path, double number);

    // The number there; a string holding a decimal number gives that number; else 0.
    double GetNumber(std::string_view path) const;
    // The value as compact JSON; empty text when missing.
    std::string GetJson(std::string_view path) const;
    // With `json`, as GetJson. Otherwise: a string's characters; a number as whole digits below
    // 10^15, else with up to 15 significant digits; empty for missing or null; true/false as
    // those words; objects and arrays in JSON form.
    std::string GetText(std::string_view path, bool json = false) const;
    // An independent document holding a copy of the value (a null root when missing).
    JsonDocument GetDocument(std::string_view path) const;

    // Elements of an array, UTF-16 code units of a string, 0 for anything else.
    long Length(std::string_view path = {}) const;
    // Appends to the array at the path (replacing a non-array there by an empty array first):
    // with `raw` the JSON value of the text, otherwise the text as a string (escapes as Set).
    void Push(std::string_view value, std::string_view path = {}, bool raw = false);
    JsonDocument GetElementDocument(long index, std::string_view path = {}) const;
    std::string GetElementText(long index, std::string_view path = {}, bool json = false) const;
    // Element `index` of the root array; an index beyond the end lengthens it with nulls.
    void SetElement(long index, std::string_view value, bool raw = false);
    // Removes element `index` of the root array; later elements move down.
    void RemoveElement(long index);

    // Null or Object: root := {}; Array: root := []; any other kind: no change.
    void Reset(Kind kind);
    void SetRoot(std::string_view value, bool raw = false);
    // True when the value at the path is present and not null.
    bool Has(std::string_view path) const;
    // Fills `names` with the member names of the object at the path (for an array "0", "1",
    // ...) and returns their count; none when missing.
    long MemberNames(std::vector<std::string>& names, std::string_view path = {}) const;
    Kind TypeOf(std::string_view path = {}) const;
    // Root := {}.
    void Clear();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace wxp
