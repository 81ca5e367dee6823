/*
 * Composes text before folding its case, giving equal spellings one key.
 */
#include "db/paradox/LocateFold.h"

QString FoldForLocate(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}
