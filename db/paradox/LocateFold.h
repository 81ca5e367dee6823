#pragma once

#include <QString>

// The key under which Locate compares a value when it ignores letter case:
// composed (NFC) and case-folded, so that accented letters match in either
// case and whether they were typed composed or not.
QString FoldForLocate(const QString &text);
