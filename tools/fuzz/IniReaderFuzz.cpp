// libFuzzer entry for the settings-file reader: any byte string parses; the text it writes back parses
// undamaged into the same sections, keys and values and writes the same text again; a value set is
// read back as set or refused, and never adds a line; the number readers give finite numbers or nothing.

#include "io/IniFile.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every section's keys and their values, in order.
std::string Content(const kel::IniDocument& d) {
    std::string s;
    for (const std::string& sec : d.Sections()) {
        s += "[" + sec + "]\n";
        for (const std::string& key : d.Keys(sec))
            s += key + "=" + d.Value(sec, key).value_or("<none>") + "\n";
    }
    return s;
}

bool SameName(const std::string& a, const char* b) {
    const std::string_view w(b);
    if (a.size() != w.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(w[i])))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kel::IniDocument doc = kel::IniDocument::Parse(text);
    const std::string written = doc.Text();
    const kel::IniDocument again = kel::IniDocument::Parse(written);
    if (again.Damaged() || again.Text() != written || Content(again) != Content(doc)) std::abort();
    for (const std::string& sec : doc.Sections())
        for (const std::string& key : doc.Keys(sec)) {
            const auto v = doc.Value(sec, key);
            if (!v) std::abort();
            if (const auto f = kel::ParseIniFloat(*v); f && !std::isfinite(*f)) std::abort();
            (void)kel::ParseIniInteger(*v);
        }
    // A plain value set under a plain key is read back as set, and the document stays whole.
    kel::IniDocument plain = doc;
    if (!plain.SetValue("Fuzz", "Key", "1.5") || plain.Value("Fuzz", "Key") != "1.5" ||
        kel::IniDocument::Parse(plain.Text()).Damaged())
        std::abort();
    // Any value (the input's first bytes) is either refused, leaving no value for its key, or read back
    // exactly as set, also from the text written; it never adds or changes another section or key.
    const std::string value(text.substr(0, 64));
    const bool stored = doc.SetValue("Fuzz", "Value", value);
    const kel::IniDocument back = kel::IniDocument::Parse(doc.Text());
    if (back.Damaged()) std::abort();
    if (stored ? back.Value("Fuzz", "Value") != value : back.Value("Fuzz", "Value").has_value()) std::abort();
    if (back.Sections().size() > again.Sections().size() + 1) std::abort();
    std::size_t keysBefore = 0, keysAfter = 0;
    for (const std::string& sec : back.Sections()) keysAfter += back.Keys(sec).size();
    for (const std::string& sec : again.Sections()) {
        keysBefore += again.Keys(sec).size();
        for (const std::string& key : again.Keys(sec))
            if (!(SameName(sec, "Fuzz") && SameName(key, "Value")) &&
                back.Value(sec, key) != again.Value(sec, key))
                std::abort();
    }
    if (keysAfter > keysBefore + 1) std::abort();
    return 0;
}
