/*
 * Describes the commands and their options as data that ParseCommandLine walks: it matches a
 * command by name, then looks up the dashed arguments in that command's own options and calls the
 * apply function of the entry found. Apply writes into the CommandLine being filled and returns an
 * error text, empty when the value is accepted. An entry without a value name is a flag; one with
 * a value name consumes the next argument. A new option therefore needs an entry here and a
 * CommandLine field to hold its result.
 */
#include "app/cli/CommandTable.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The member is a template argument, so each flag gets a plain function of its own with the same
// signature as the lambdas below. The value goes unused: the parser passes an empty one for flags.
template <bool CommandLine::*Flag> QString setFlag(CommandLine &line, const QByteArray &)
{
    line.*Flag = true;
    return {};
}

// Takes the raw bytes typed and decodes them for display only.
QString durationError(const QByteArray &duration)
{
    return QStringLiteral("Durée incorrecte pour --min-age : « %1 » (exemples : 30m, 12h, 7d).")
        .arg(QFile::decodeName(duration));
}

// The initialisers go by position: name, short letter (0 for none), value name, the noun that
// completes "L'option … demande …", help text, apply function. Swapping the two value strings
// would still compile but would garble the message for a missing value.
QList<OptionSpec> purgeOptions()
{
    return {
        {"--letters"_L1,
         0,
         {},
         {},
         QStringLiteral("purge les courriers (dossier Letters)"),
         &setFlag<&CommandLine::letters>},
        {"--images"_L1,
         0,
         {},
         {},
         QStringLiteral("purge les images (dossier Images)"),
         &setFlag<&CommandLine::images>},
        {"--docs"_L1,
         0,
         {},
         {},
         QStringLiteral("purge les documents externes (dossiers Docs et Imports)"),
         &setFlag<&CommandLine::docs>},
        {"--move"_L1, 0, QStringLiteral("DOSSIER"), QStringLiteral("un dossier"),
         QStringLiteral("déplace les fichiers vers DOSSIER, sous le même chemin relatif, au "
                        "lieu de les supprimer"),
         [](CommandLine &line, const QByteArray &folder) {
             // The flag is set along with the folder, so code reading the line can tell that
             // --move was given without examining the folder.
             line.move = true;
             line.backupFolder = folder;
             return QString();
         }},
        {"--dry-run"_L1,
         0,
         {},
         {},
         QStringLiteral("ne change rien nulle part et dit ce qui serait fait"),
         &setFlag<&CommandLine::dryRun>},
        {"--report"_L1, 0, QStringLiteral("FICHIER"), QStringLiteral("un fichier"),
         QStringLiteral("écrit la liste des fichiers supprimés ou déplacés (ou qui le "
                        "seraient) au format CSV («\u00a0-\u00a0»\u00a0: la sortie standard)"),
         [](CommandLine &line, const QByteArray &file) {
             // "-" gets no special treatment here; it is stored like a file name.
             line.reportFile = file;
             return QString();
         }},
        {"--yes"_L1,
         0,
         {},
         {},
         QStringLiteral("ne demande pas de confirmation"),
         &setFlag<&CommandLine::yes>},
        {"--force"_L1,
         0,
         {},
         {},
         QStringLiteral("passe outre le frein\u00a0: un dossier dont plus de la moitié des "
                        "fichiers (et au moins 200) partiraient n'est purgé qu'avec cette "
                        "option, ou sur réponse «\u00a0o\u00a0» au terminal sans --yes\u00a0; "
                        "elle passe aussi outre une base en cours d'utilisation sur un autre "
                        "poste"),
         &setFlag<&CommandLine::force>},
        {"--min-age"_L1, 0, QStringLiteral("DURÉE"), QStringLiteral("une durée"),
         QStringLiteral("garde les fichiers modifiés depuis moins de DURÉE (30m, 12h, 7d…)"),
         [](CommandLine &line, const QByteArray &duration) {
             // An unreadable duration stores -1, but the error text makes the parser return a
             // fresh line, so the -1 goes no further. "0s" is accepted and equals the default.
             line.minAgeSeconds = ParseDuration(duration);
             return line.minAgeSeconds < 0 ? durationError(duration) : QString();
         }},
        {"--quiet"_L1,
         'q',
         {},
         {},
         QStringLiteral("n'affiche ni l'avancement ni les étapes\u00a0: seulement les erreurs "
                        "et le résultat"),
         &setFlag<&CommandLine::quiet>},
    };
}

} // namespace

// The parser keeps references and pointers into this list while it reads a command's arguments, so
// the entries have to stay in place.
const QList<CommandSpec> &CommandSpecs()
{
    // Built once, on the first call. Options belong to one command: restore lists its own
    // --dry-run, "restore --yes" is refused as unknown, and dump-table, with an empty list, has no
    // options at all.
    static const QList<CommandSpec> commands = {
        {"purge"_L1, CommandLine::Command::Purge, "BASE"_L1,
         QStringLiteral("Indiquez la base : un dossier de base ou son fichier VORTANIX.VER."),
         QStringLiteral("supprime, ou déplace vers un dossier de sauvegarde, les fichiers des "
                        "dossiers de documents qu'aucune fiche de la base ne référence. BASE est "
                        "le dossier de la base ou son fichier VORTANIX.VER."),
         QStringLiteral("Sans --yes, la confirmation est demandée sur le terminal (o/n, ou "
                        "y/n)\u00a0; sans terminal, la purge est refusée. Le résultat, avec "
                        "l'espace libéré, va sur la sortie standard\u00a0; l'avancement et les "
                        "messages, précédés de «\u00a0ostrivanel-purge:\u00a0», sur la sortie "
                        "d'erreur. Une base SQL Server prend son mot de passe dans la variable "
                        "d'environnement OSTRIVANEL_MSSQL_PASSWORD."),
         purgeOptions()},
        {"restore"_L1,
         CommandLine::Command::Restore,
         "JOURNAL"_L1,
         QStringLiteral("Indiquez le journal à restaurer."),
         QStringLiteral("remet en place les fichiers qu'un journal dit déplacés (ou qu'une purge "
                        "interrompue allait déplacer), sans jamais remplacer un fichier ni sortir "
                        "de la base et du dossier de sauvegarde du journal\u00a0; un fichier "
                        "absent de la sauvegarde ou dont la place est prise, une ligne illisible "
                        "ou qui sort de ces dossiers est ignoré et signalé (code de retour 4). Le "
                        "journal ne doit être modifiable que par son propriétaire\u00a0: "
                        "vous-même ou root."),
         {},
         {{"--dry-run"_L1,
           0,
           {},
           {},
           QStringLiteral("dit ce qui serait fait, sans rien changer"),
           &setFlag<&CommandLine::dryRun>}}},
        {"dump-table"_L1,
         CommandLine::Command::DumpTable,
         "FICHIER.db"_L1,
         QStringLiteral("Indiquez la table : ostrivanel-purge dump-table FICHIER.db"),
         QStringLiteral("écrit une table Paradox au format CSV sur la sortie standard."),
         {},
         {}},
    };
    return commands;
}
