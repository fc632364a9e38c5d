/*
 * Reads and writes text values by section and name, either in an ini file or in the user's
 * settings. The constructor opens exactly one of ini_ and reg_, and the other methods choose by
 * testing ini_.
 */
#include "widgets/Zinifile.h"

#include <QSettings>

namespace kel {
namespace {

std::unique_ptr<QSettings> OpenUserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
}

} // namespace

// The kind is compared exactly, so "ini" in small letters opens the user settings.
ZIFile::ZIFile(const QString& name, bool /*flag*/, const QString& kind) : name_(name) {
    if (kind == QLatin1String("INI"))
        ini_.emplace(name_.toStdString());
    else
        reg_ = OpenUserSettings();
}

ZIFile::~ZIFile() {
    if (reg_) reg_->sync();
}

QString ZIFile::UserSettingsFile() {
    return OpenUserSettings()->fileName();
}

// QSettings separates groups with "/", so backslashes in the name or section are turned: name
// "tool\Main" with section "WinSizer" and ident "a" gives "Software/tool/Main/WinSizer/a". An
// empty ident gives the group itself, as EraseSection needs it.
QString ZIFile::Key(const QString& section, const QString& ident) const {
    QString path = QStringLiteral("Software/") + name_ + QLatin1Char('/') + section;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return ident.isEmpty() ? path : path + QLatin1Char('/') + ident;
}

QString ZIFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    if (ini_)
        return QString::fromStdString(
            ini_->ReadString(section.toStdString(), ident.toStdString(), def.toStdString()));
    return reg_->value(Key(section, ident), def).toString();
}

void ZIFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    if (ini_)
        ini_->WriteString(section.toStdString(), ident.toStdString(), value.toStdString());
    else
        reg_->setValue(Key(section, ident), value);
}

void ZIFile::EraseSection(const QString& section) {
    // Removing a group in QSettings also removes the groups below it.
    if (ini_)
        ini_->EraseSection(section.toStdString());
    else
        reg_->remove(Key(section, QString()));
}

} // namespace kel
