/*
 * Turns an errno value into a short French phrase through one switch: codes that mean the same to
 * the user share a phrase, and any other code falls back on the C library's text.
 */
#include "common/SystemErrorText.h"

#include <cerrno>
#include <cstring>

// The code is a parameter, so a caller can save errno before its clean-up calls change it.
QString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disque plein");
    case EROFS:
        return QStringLiteral("système de fichiers en lecture seule");
    case ENOENT:
        return QStringLiteral("fichier ou dossier introuvable");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case EEXIST:
        return QStringLiteral("un fichier du même nom existe déjà");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("fichier en cours d'utilisation");
    case ENAMETOOLONG:
        return QStringLiteral("nom trop long");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return QStringLiteral("partage réseau injoignable");
    default:
        // strerror answers in the locale's encoding and may reuse its buffer; the QString is a
        // decoded copy.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
