/*
 * Judges a journal by its stat data alone and builds the French refusal for the person restoring.
 * Anything but a regular file is refused at once. Owner and write bits are then tested separately,
 * so one message can carry both faults, each with the command that mends it.
 */
#include "purge/journal/JournalTrust.h"

#include "common/PathText.h"

#include <QStringList>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

QString userName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // The call also returns 0 when the account does not exist, leaving found null; the number then
    // stands in for the name.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

// The path as a shell reads it back: plain, or between single quotes.
QString shellWord(const QString &text)
{
    // An empty text must be quoted as '', or the shell would see no word at all.
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+,:@%=").contains(c)))
            plain = false;
    }
    if (plain)
        return text;
    QString quoted = text;
    // Nothing can be escaped between single quotes, so each inner one closes the quoting, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// « text », with the non-breaking spaces that French puts inside guillemets.
QString quoted(const QString &text)
{
    return QStringLiteral("«\u00A0") + text + QStringLiteral("\u00A0»");
}

} // namespace

QString JournalTrustRefusal(const QByteArray &path, const struct stat &info, uid_t user)
{
    const QString name = PathText(path);
    const QString head = QStringLiteral("Journal %1 refusé\u00A0: ").arg(quoted(name));
    if (!S_ISREG(info.st_mode))
        return head + QStringLiteral("ce n'est pas un fichier ordinaire.");
    QStringList faults;
    if (info.st_uid != user && info.st_uid != 0) {
        const QString owner = userName(info.st_uid);
        const QString runner = userName(user);
        QString fault = QStringLiteral("il appartient à %1, et non à %2 qui lance la restauration")
                            .arg(quoted(owner), quoted(runner));
        if (user != 0)
            fault += QStringLiteral(" ni à root");
        fault += QStringLiteral(". Donnez-le à %1 (%2) ou lancez la restauration en tant que %3.")
                     .arg(quoted(runner),
                          quoted(QStringLiteral("chown ") + runner + u' ' + shellWord(name)),
                          quoted(owner));
        faults.append(fault);
    }
    // One of the two bits is enough: mode 0664 is refused for its group, and 664 is padded to read
    // 0664 in the message.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        faults.append(
            QString(faults.isEmpty() ? QString() : QStringLiteral("De plus, ")) +
            QStringLiteral("d'autres utilisateurs que son propriétaire peuvent le modifier "
                           "(droits %1), il pourrait donc faire déplacer n'importe quel fichier. "
                           "Retirez-leur ce droit (%2), puis relancez la restauration.")
                .arg(QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'),
                     quoted(QStringLiteral("chmod go-w ") + shellWord(name))));
    }
    if (faults.isEmpty())
        return {};
    return head + faults.join(u' ');
}
