/*
 * Cuts text by 1-based positions and reads or changes single fields of comma-separated lists,
 * which SplitFields takes apart anew on each call.
 */
#include "widgets/Zstring.h"

#include <QStringList>

namespace kel {
namespace {

// Quotes only switch the meaning of commas and stay in the field: a,"b,c",d gives three fields. A
// comma at the end adds an empty last field, and an unclosed quote takes the rest of the text into
// one field.
QStringList SplitFields(const QString& s) {
    QStringList fields;
    if (s.isEmpty()) return fields;
    QString current;
    bool quoted = false;
    for (QChar c : s) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

} // namespace

QString SubStr(const QString& s, int start, int count) {
    if (count <= 0 || start > s.size()) return {};
    if (start < 1) start = 1;
    return s.mid(start - 1, count);
}

QString LeftStr(const QString& s, int n) {
    return SubStr(s, 1, n);
}

// For n above the length the start falls below 1 and SubStr moves it to 1, so the whole text comes
// back.
QString RightStr(const QString& s, int n) {
    return SubStr(s, static_cast<int>(s.size()) - n + 1, n);
}

int FieldCount(const QString& s) {
    return static_cast<int>(SplitFields(s).size());
}

QString GetField(const QString& s, int i) {
    const QStringList fields = SplitFields(s);
    return (i >= 0 && i < fields.size()) ? fields[i] : QString();
}

// A negative index changes nothing. A v that contains commas must bring its own quotes, or it
// reads back as several fields.
QString SetField(const QString& s, int i, const QString& v) {
    if (i < 0) return s;
    QStringList fields = SplitFields(s);
    while (fields.size() <= i) fields << QString();
    if (v == kDeleteField)
        fields.removeAt(i);
    else
        fields[i] = v;
    // Joined by position, so empty leading fields keep their place.
    return fields.join(QLatin1Char(','));
}

} // namespace kel
