#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One option of a configuration node.
struct ConfigField {
    QString name;
    QString value;
};

// The engine's configuration store: a UTF-8 text file of nodes, each headed by
// its path in square brackets ("[\SYSTEM\INIT\]") and followed by its
// "NAME=value" lines in field order. Blank lines, comments (";" or "#") and
// anything else are kept as they are when the store is saved.
class ConfigStore {
public:
    // Reads the store; raises EDatabaseError when the file cannot be read.
    static ConfigStore Load(const QByteArray &path);
    // As Load, but a missing file reads as the stock defaults (nothing is written).
    static ConfigStore LoadOrStock(const QByteArray &path);
    // Writes the stock defaults, creating the folder, when the file is missing.
    // Raises EDatabaseError when it cannot.
    static void CreateIfMissing(const QByteArray &path);
    // The content of a new store.
    static QByteArray StockDefaults();

    const QByteArray &path() const { return m_path; }

    // Node paths in file order.
    QStringList NodePaths() const;
    // The node's fields in file order; none when the node does not exist.
    // Node paths compare without regard to letter case.
    QList<ConfigField> ReadNode(const QString &nodePath) const;
    // Replaces the node's values. The fields must be those ReadNode gives,
    // same number and names; a value must fit on one line without blanks at
    // either end. Raises EDatabaseError otherwise; nothing is changed then.
    void ModifyNode(const QString &nodePath, const QList<ConfigField> &fields);

    bool IsModified() const { return m_modified; }
    // Rewrites the file atomically; raises EDatabaseError when it cannot.
    void Save();

private:
    struct Line {
        QByteArray text;      // without its line break
        QByteArray lineBreak; // "\n", "\r\n", or empty for a last line without one
    };

    ConfigStore(QByteArray path, const QByteArray &content);
    // Indexes of the field lines of the first node of that path.
    QList<qsizetype> fieldLines(const QString &nodePath) const;

    QByteArray m_path;
    QList<Line> m_lines;
    bool m_modified = false;
};
