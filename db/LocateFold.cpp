/*
 * Composes text to NFC, then folds case: decomposed É matches é.
 */
#include "db/LocateFold.h"

QString FoldForLocate(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}
