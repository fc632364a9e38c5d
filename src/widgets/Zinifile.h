#pragma once
// A settings store with one interface over either an ini file or the per-user settings that stand
// in for the registry ("Software\<name>", each section a group below it).

#include "io/IniFile.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace kel {

class ZIFile {
public:
    // Kind "INI" opens the ini file name; any other kind (the callers pass "REG") the user settings
    // under "Software\" + name. The flag asks for nothing more.
    ZIFile(const QString& name, bool flag, const QString& kind);
    ~ZIFile(); // writes pending user settings out

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void EraseSection(const QString& section);

    // The settings file of the user settings (for tests and diagnostics).
    static QString UserSettingsFile();

private:
    QString Key(const QString& section, const QString& ident) const;

    QString name_;
    std::optional<IniFile> ini_;
    std::unique_ptr<QSettings> reg_;
};

} // namespace kel
