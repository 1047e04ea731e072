// One JSON object on one line, for the --json output of the dialog commands.
#pragma once

#include <string>
#include <string_view>

namespace krsdlg {

class JsonObject {
public:
    JsonObject& add(std::string_view key, std::u16string_view text);
    JsonObject& add(std::string_view key, bool value);
    JsonObject& add(std::string_view key, int value);
    std::string str() const { return "{" + m_body + "}"; }

private:
    void key(std::string_view name);
    std::string m_body;
};

// A JSON string literal of `text` (UTF-8, control characters and quotes escaped).
std::string jsonString(std::u16string_view text);

} // namespace krsdlg
