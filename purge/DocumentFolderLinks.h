#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct PurgeChoices;

// A chosen document folder that is a symbolic link: the run purges the folder
// it leads to, and says so.
struct DocumentFolderLink {
    // The folder as the base names it, without the trailing separator.
    QByteArray folder;
    // Where it leads, links and ".." resolved; empty when that is nowhere.
    QByteArray target;
    // "Le dossier « Images » est un lien vers « /srv/images »."
    QString text;
    // The journal's name of the phase whose folder it is.
    QString phase;
};

// The chosen document folders of baseFolder (ending with the separator)
// that are links, in the order of the phases.
QList<DocumentFolderLink> DocumentFolderLinks(const PurgeChoices &choices,
                                              const QByteArray &baseFolder);
