// libFuzzer entry for the settings-file reader: any byte string parses; the text it writes back parses
// undamaged into the same sections, keys and values and writes the same text again; a value set is
// read back as set; the number readers give finite numbers or nothing.

#include "io/IniFile.h"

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
    doc.SetValue("Fuzz", "Key", "1.5");
    if (doc.Value("Fuzz", "Key") != "1.5" || kel::IniDocument::Parse(doc.Text()).Damaged()) std::abort();
    return 0;
}
