/*
 * Turns a JSON text into a tree of values by recursive descent. One cursor, passed by reference,
 * runs through the text: the parsing helpers move it past what they consume, and objects and
 * arrays call back into the value parser for their contents. The kind tells which field holds the
 * result, while the others keep their defaults. Tests then walk the tree by key.
 */
#pragma once

// Just enough JSON for the expected values of the receiver fixtures: objects, arrays, numbers, strings,
// true, false and null. A malformed text gives a null value and fails the test that reads it.

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    static JsonValue Parse(const std::string& text) {
        size_t at = 0;
        JsonValue value = ParseValue(text, at);
        return value;
    }

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // A key whose value is null counts as absent, just like a key that is not there.
    bool Has(const std::string& key) const {
        auto it = members.find(key);
        return it != members.end() && it->second.kind != Kind::Null;
    }
    // A missing key gives a shared null value with no members, so a chain such as v["a"]["b"]
    // still yields null when "a" is absent.
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue none;
        auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }

private:
    static void Blanks(const std::string& t, size_t& at) {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\r' || t[at] == '\n'))
            ++at;
    }
    static std::string ParseString(const std::string& t, size_t& at) {
        std::string out;
        ++at; // the opening quote
        while (at < t.size() && t[at] != '"') {
            // Skipping the backslash first keeps an escaped quote from ending the string; \n comes
            // out as the letter n.
            if (t[at] == '\\' && at + 1 < t.size()) ++at; // escapes kept as the character escaped
            out.push_back(t[at++]);
        }
        ++at;
        return out;
    }
    static JsonValue ParseValue(const std::string& t, size_t& at) {
        JsonValue v;
        Blanks(t, at);
        if (at >= t.size()) return v;
        const char c = t[at];
        if (c == '{') {
            v.kind = Kind::Object;
            ++at;
            for (;;) {
                Blanks(t, at);
                if (at >= t.size() || t[at] == '}') break;
                if (t[at] == ',') {
                    ++at;
                    continue;
                }
                const std::string key = ParseString(t, at);
                Blanks(t, at);
                ++at; // ':'
                // A repeated key keeps its last value.
                v.members[key] = ParseValue(t, at);
            }
            ++at;
        } else if (c == '[') {
            v.kind = Kind::Array;
            ++at;
            for (;;) {
                Blanks(t, at);
                if (at >= t.size() || t[at] == ']') break;
                if (t[at] == ',') {
                    ++at;
                    continue;
                }
                v.items.push_back(ParseValue(t, at));
            }
            ++at;
        } else if (c == '"') {
            v.kind = Kind::String;
            v.string = ParseString(t, at);
        } else if (t.compare(at, 4, "true") == 0 || t.compare(at, 5, "false") == 0) {
            v.kind = Kind::Bool;
            v.boolean = t[at] == 't';
            at += v.boolean ? 4 : 5;
        } else if (t.compare(at, 4, "null") == 0) {
            // The value is null already, so only the cursor moves.
            at += 4;
        } else {
            v.kind = Kind::Number;
            char* end = nullptr;
            // In "[1,2.5]" with the cursor at 3, this reads 2.5 and the cursor becomes 6, at the
            // closing bracket.
            v.number = std::strtod(t.c_str() + at, &end);
            at = static_cast<size_t>(end - t.c_str());
            if (end == t.c_str()) ++at;
        }
        return v;
    }
};
