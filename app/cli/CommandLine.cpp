#include "app/cli/CommandLine.h"

#include <QFile>

#ifndef OSTRIVANEL_VERSION
#define OSTRIVANEL_VERSION "0"
#endif

namespace {

CommandLine usageError(const QString &error)
{
    CommandLine line;
    line.command = CommandLine::Command::UsageError;
    line.error = error;
    return line;
}

QString text(const QByteArray &argument)
{
    return QFile::decodeName(argument);
}

CommandLine parsePurge(const QList<QByteArray> &arguments)
{
    CommandLine line;
    line.command = CommandLine::Command::Purge;
    bool targetSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        const auto value = [&](QByteArray &into) {
            if (i + 1 >= arguments.size())
                return false;
            into = arguments[++i];
            return true;
        };
        if (argument == "--letters") {
            line.letters = true;
        } else if (argument == "--images") {
            line.images = true;
        } else if (argument == "--docs") {
            line.docs = true;
        } else if (argument == "--dry-run") {
            line.dryRun = true;
        } else if (argument == "--yes") {
            line.yes = true;
        } else if (argument == "--force") {
            line.force = true;
        } else if (argument == "--quiet" || argument == "-q") {
            line.quiet = true;
        } else if (argument == "--move") {
            line.move = true;
            if (!value(line.backupFolder))
                return usageError(QStringLiteral("L'option --move demande un dossier."));
        } else if (argument == "--min-age") {
            QByteArray duration;
            if (!value(duration))
                return usageError(QStringLiteral("L'option --min-age demande une durée."));
            line.minAgeSeconds = ParseDuration(duration);
            if (line.minAgeSeconds < 0)
                return usageError(QStringLiteral("Durée incorrecte pour --min-age : « %1 » "
                                                 "(exemples : 30m, 12h, 7d).")
                                      .arg(text(duration)));
        } else if (argument == "--report") {
            if (!value(line.reportFile))
                return usageError(QStringLiteral("L'option --report demande un fichier."));
        } else if (argument.startsWith('-') && argument != "-") {
            return usageError(
                QStringLiteral("Option inconnue pour purge : %1").arg(text(argument)));
        } else if (targetSeen) {
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(argument)));
        } else {
            line.target = argument;
            targetSeen = true;
        }
    }
    if (!targetSeen || line.target.isEmpty())
        return usageError(
            QStringLiteral("Indiquez la base : un dossier de base ou son fichier VORTANIX.VER."));
    return line;
}

CommandLine parseRestore(const QList<QByteArray> &arguments)
{
    CommandLine line;
    line.command = CommandLine::Command::Restore;
    bool targetSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (argument == "--dry-run") {
            line.dryRun = true;
        } else if (argument.startsWith('-') && argument != "-") {
            return usageError(
                QStringLiteral("Option inconnue pour restore : %1").arg(text(argument)));
        } else if (targetSeen) {
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(argument)));
        } else {
            line.target = argument;
            targetSeen = true;
        }
    }
    if (!targetSeen || line.target.isEmpty())
        return usageError(QStringLiteral("Indiquez le journal à restaurer."));
    return line;
}

CommandLine parseDumpTable(const QList<QByteArray> &arguments)
{
    CommandLine line;
    line.command = CommandLine::Command::DumpTable;
    bool targetSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (argument.startsWith('-') && argument != "-") {
            return usageError(
                QStringLiteral("Option inconnue pour dump-table : %1").arg(text(argument)));
        } else if (targetSeen) {
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(argument)));
        } else {
            line.target = argument;
            targetSeen = true;
        }
    }
    if (!targetSeen || line.target.isEmpty())
        return usageError(QStringLiteral("Indiquez la table : ostrivanel-purge dump-table "
                                         "FICHIER.db"));
    return line;
}

} // namespace

qint64 ParseDuration(const QByteArray &text)
{
    if (text.size() < 2)
        return -1;
    qint64 unit = 0;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
    case 'j':
        unit = 86400;
        break;
    default:
        return -1;
    }
    const QByteArray digits = text.chopped(1);
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    // Beyond a century there is nothing left to keep apart.
    if (!ok || count > qint64(36500) * 86400 / unit)
        return -1;
    return count * unit;
}

CommandLine ParseCommandLine(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return {};
    const QByteArray &command = arguments.first();
    if (command == "--help" || command == "-h" || command == "help") {
        if (arguments.size() > 1)
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(arguments[1])));
        CommandLine line;
        line.command = CommandLine::Command::Help;
        return line;
    }
    if (command == "--version") {
        if (arguments.size() > 1)
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(arguments[1])));
        CommandLine line;
        line.command = CommandLine::Command::Version;
        return line;
    }
    if (command == "purge")
        return parsePurge(arguments);
    if (command == "restore")
        return parseRestore(arguments);
    if (command == "dump-table")
        return parseDumpTable(arguments);
    return usageError(QStringLiteral("Commande inconnue : %1").arg(text(command)));
}

QString VersionLine()
{
    return QStringLiteral("ostrivanel-purge " OSTRIVANEL_VERSION);
}

QString HelpText()
{
    return QStringLiteral(
        "Usage :\n"
        "  ostrivanel-purge                     ouvre l'assistant\n"
        "  ostrivanel-purge purge BASE [--letters] [--images] [--docs] [--move DOSSIER]\n"
        "                   [--dry-run] [--report FICHIER] [--yes] [--force]\n"
        "                   [--min-age DURÉE] [--quiet]\n"
        "  ostrivanel-purge restore JOURNAL [--dry-run]\n"
        "  ostrivanel-purge dump-table FICHIER.db\n"
        "  ostrivanel-purge --help | --version\n"
        "\n"
        "purge : supprime, ou déplace vers un dossier de sauvegarde, les fichiers des\n"
        "dossiers de documents qu'aucune fiche de la base ne référence. BASE est le\n"
        "dossier de la base ou son fichier VORTANIX.VER.\n"
        "  --letters          purge les courriers (dossier Letters)\n"
        "  --images           purge les images (dossier Images)\n"
        "  --docs             purge les documents externes (dossiers Docs et Imports)\n"
        "  --move DOSSIER     déplace les fichiers vers DOSSIER, sous le même chemin\n"
        "                     relatif, au lieu de les supprimer\n"
        "  --dry-run          ne change rien nulle part et dit ce qui serait fait\n"
        "  --report FICHIER   écrit la liste des fichiers supprimés ou déplacés (ou qui\n"
        "                     le seraient) au format CSV (« - » : la sortie standard)\n"
        "  --yes              ne demande pas de confirmation\n"
        "  --force            passe outre le frein : un dossier dont plus de la moitié\n"
        "                     des fichiers (et au moins 200) partiraient n'est purgé\n"
        "                     qu'avec cette option, ou sur réponse « o » au terminal\n"
        "                     sans --yes ; elle passe aussi outre une base en cours\n"
        "                     d'utilisation sur un autre poste\n"
        "  --min-age DURÉE    garde les fichiers modifiés depuis moins de DURÉE\n"
        "                     (30m, 12h, 7d…)\n"
        "  --quiet, -q        n'affiche ni l'avancement ni les étapes : seulement les\n"
        "                     erreurs et le résultat\n"
        "Sans --yes, la confirmation est demandée sur le terminal (o/n, ou y/n) ; sans\n"
        "terminal, la purge est refusée. Le résultat, avec l'espace libéré, va sur la\n"
        "sortie standard ; l'avancement et les messages, précédés de\n"
        "« ostrivanel-purge: », sur la sortie d'erreur.\n"
        "Une base SQL Server prend son mot de passe dans la variable d'environnement\n"
        "OSTRIVANEL_MSSQL_PASSWORD.\n"
        "\n"
        "restore : remet en place les fichiers qu'un journal dit déplacés (ou qu'une\n"
        "purge interrompue allait déplacer), sans jamais remplacer un fichier ni sortir\n"
        "de la base et du dossier de sauvegarde du journal ; un fichier absent de la\n"
        "sauvegarde ou dont la place est prise, une ligne illisible ou qui sort de ces\n"
        "dossiers est ignoré et signalé (code de retour 4). Le journal ne doit être\n"
        "modifiable que par son propriétaire : vous-même ou root. --dry-run dit ce qui\n"
        "serait fait.\n"
        "\n"
        "dump-table : écrit une table Paradox au format CSV sur la sortie standard.\n"
        "\n"
        "Journal : chaque purge qui supprime ou déplace des fichiers, et chaque\n"
        "restauration, écrit un journal CSV dans $XDG_STATE_HOME/ostrivanel-purge/journal/\n"
        "(~/.local/state/ostrivanel-purge/journal/ par défaut) ; en cas de déplacement,\n"
        "une copie est écrite à la racine du dossier de sauvegarde.\n"
        "\n"
        "Code de retour : 0 terminé, 1 erreur, 2 erreur d'utilisation ou confirmation\n"
        "refusée, 3 arrêt par une sécurité (frein, base en cours d'utilisation), 4 terminé\n"
        "mais des fichiers sont restés ou ont été ignorés (chacun est cité), 128+N arrêt\n"
        "par le signal N (Ctrl-C : 130).\n");
}
