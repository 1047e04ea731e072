#include "Json.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdio>

namespace krsdlg {

std::string jsonString(std::u16string_view text) {
    const std::string utf8 = KRSCommonDialog::toUtf8(text);
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void JsonObject::key(std::string_view name) {
    if (!m_body.empty())
        m_body += ",";
    m_body += jsonString(KRSCommonDialog::fromUtf8(name)) + ":";
}

JsonObject& JsonObject::add(std::string_view name, std::u16string_view text) {
    key(name);
    m_body += jsonString(text);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, bool value) {
    key(name);
    m_body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, int value) {
    key(name);
    m_body += std::to_string(value);
    return *this;
}

} // namespace krsdlg
