#pragma once
// Substring helpers and comma-separated field lists in which double quotes protect commas (the
// form auto-sizer keeps its control records in this form). Positions count from 1.

#include <QString>

namespace kel {

// Empty when count <= 0 or start is beyond the text; start below 1 counts as 1; count is cut at the end.
QString SubStr(const QString& s, int start, int count);
QString LeftStr(const QString& s, int n);
QString RightStr(const QString& s, int n);

// 0 for an empty text, else the commas outside double-quoted stretches plus 1.
int FieldCount(const QString& s);
// Field i (from 0), raw with its quotes; empty when i is not below FieldCount.
QString GetField(const QString& s, int i);
// The list with field i replaced by v; v = "zzDELETEzz" removes the field; an index beyond the end
// first adds empty fields up to it.
QString SetField(const QString& s, int i, const QString& v);

inline const QString kDeleteField = QStringLiteral("zzDELETEzz");

} // namespace kel
