/*
 * Reads and writes keys of a small settings file, with the exact bytes on disk as the measure.
 * Each test gets a new temporary folder and usually reaches the file through marker(), which asks
 * for one fixed upper-case name even when the disk holds another spelling. The reading tests go
 * through a table of file contents and compare the text and the integer got for the same key. The
 * writing tests set one key, then compare the whole file, so a change to a neighbouring line, a
 * break or a byte shows up. The last tests cover permissions, path length and refused writes.
 */
#include "db/IniFile.h"
#include "fixtures/FileTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <sys/stat.h>

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QString markerPath() const { return m_dir->filePath(QStringLiteral("VORTANIX.VER")); }
    // Gives a new IniFile on each call, so nothing read through an earlier one is carried over.
    IniFile marker() const { return IniFile(QFile::encodeName(markerPath())); }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each row states the text and the integer expected for one key. An integer of -1 mostly means
    // that the default came back because the text is no valid number, as for "abc".
    void readsByProfileRules_data()
    {
        // Null and empty differ here: QByteArray() is null and writes no file, while
        // QByteArray("") would make a file of zero bytes.
        QTest::addColumn<QByteArray>("content"); // a null content: no file at all
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<int>("expectedInteger"); // with the default -1

        const QString k = QStringLiteral("DBKERNEL");
        const QByteArray longValue(3000, 'x');
        // Text values end at 2047 characters, so the 3000 written above come back shortened.
        const QString cut(2047, u'x');
        // Looks in DBKERNEL unless a row names another section, which the last row does.
        auto row = [&](const char *name, const QByteArray &content, const char *key,
                       const QString &text, int integer, const QString &section = QString()) {
            QTest::newRow(name) << content << (section.isEmpty() ? k : section)
                                << QString::fromLatin1(key) << text << integer;
        };
        const QString none;

        row("no file", QByteArray(), "DBType", none, -1);
        row("no section", "[Other]\r\nDBType=1\r\n", "DBType", none, -1);
        row("no key", "[DBKERNEL]\r\nAlias=A\r\n", "DBType", none, -1);
        row("lower-case section and key", "[dbkernel]\r\ndbtype=1\r\n", "DBType",
            QStringLiteral("1"), 1);
        row("blanks inside brackets", "[ DBKERNEL ]\r\nDBType=1\r\n", "DBType", QStringLiteral("1"),
            1);
        row("letters", "[DBKERNEL]\r\nDBType=abc\r\n", "DBType", QStringLiteral("abc"), -1);
        row("blanks around", "[DBKERNEL]\r\nDBType=  0  \r\n", "DBType", QStringLiteral("0"), 0);
        row("tabs and blanks around key", "[DBKERNEL]\r\n\t DBType \t= 1\r\n", "DBType",
            QStringLiteral("1"), 1);
        // A key with nothing after the equals sign counts as absent, so the caller's default is
        // returned. The same goes for a key without an equals sign.
        row("empty value", "[DBKERNEL]\r\nDBType=\r\n", "DBType", none, -1);
        row("no equals sign", "[DBKERNEL]\r\nDBType\r\n", "DBType", none, -1);
        row("hex 0x", "[DBKERNEL]\r\nBlobSize=0x40\r\n", "BlobSize", QStringLiteral("0x40"), 64);
        row("hex 0X", "[DBKERNEL]\r\nBlobSize=0X40\r\n", "BlobSize", QStringLiteral("0X40"), 64);
        row("hex $", "[DBKERNEL]\r\nBlobSize=$40\r\n", "BlobSize", QStringLiteral("$40"), 64);
        // All 32 bits set, taken as a signed int, are also -1, the same number as the default.
        row("hex full 32 bits", "[DBKERNEL]\r\nBlobSize=$FFFFFFFF\r\n", "BlobSize",
            QStringLiteral("$FFFFFFFF"), -1);
        // One more than 32 bits can hold gives the default; the value is not cut to its lower
        // bits, which would be 0.
        row("hex beyond 32 bits", "[DBKERNEL]\r\nBlobSize=$100000000\r\n", "BlobSize",
            QStringLiteral("$100000000"), -1);
        row("0x alone", "[DBKERNEL]\r\nBlobSize=0x\r\n", "BlobSize", QStringLiteral("0x"), -1);
        row("$ alone", "[DBKERNEL]\r\nBlobSize=$\r\n", "BlobSize", QStringLiteral("$"), -1);
        row("bad hex digit", "[DBKERNEL]\r\nBlobSize=$4G\r\n", "BlobSize", QStringLiteral("$4G"),
            -1);
        row("eleven digits", "[DBKERNEL]\r\nBlobSize=12345678901\r\n", "BlobSize",
            QStringLiteral("12345678901"), -1);
        row("negative", "[DBKERNEL]\r\nBlobSize=-5\r\n", "BlobSize", QStringLiteral("-5"), -5);
        row("plus sign", "[DBKERNEL]\r\nBlobSize=+7\r\n", "BlobSize", QStringLiteral("+7"), 7);
        row("largest", "[DBKERNEL]\r\nBlobSize=2147483647\r\n", "BlobSize",
            QStringLiteral("2147483647"), 2147483647);
        row("just too large", "[DBKERNEL]\r\nBlobSize=2147483648\r\n", "BlobSize",
            QStringLiteral("2147483648"), -1);
        // 2147483648 does not fit an int, so the smallest int is written as -2147483647 - 1.
        row("smallest", "[DBKERNEL]\r\nBlobSize=-2147483648\r\n", "BlobSize",
            QStringLiteral("-2147483648"), int(-2147483647 - 1));
        row("just too small", "[DBKERNEL]\r\nBlobSize=-2147483649\r\n", "BlobSize",
            QStringLiteral("-2147483649"), -1);
        // The whole value has to be a number: "12abc" gives the default, not 12.
        row("digits then text", "[DBKERNEL]\r\nBlobSize=12abc\r\n", "BlobSize",
            QStringLiteral("12abc"), -1);
        row("two numbers", "[DBKERNEL]\r\nBlobSize=1 2\r\n", "BlobSize", QStringLiteral("1 2"), -1);
        // Quotes come off before the number is read, so "1" in quotes is still 1.
        row("quoted number", "[DBKERNEL]\r\nDBType=\"1\"\r\n", "DBType", QStringLiteral("1"), 1);
        row("alias blanks only", "[DBKERNEL]\r\nAlias=   \r\n", "Alias", none, -1);
        // Blanks around a value are dropped, but those inside a pair of quotes belong to it.
        row("double quotes", "[DBKERNEL]\r\nAlias=\" My Alias \"\r\n", "Alias",
            QStringLiteral(" My Alias "), -1);
        row("single quotes", "[DBKERNEL]\r\nAlias='Base'\r\n", "Alias", QStringLiteral("Base"), -1);
        row("empty quotes", "[DBKERNEL]\r\nAlias=\"\"\r\n", "Alias", none, -1);
        // Quotes are removed only as a matching pair around the value. One quote alone, or a
        // double quote closed by a single one, stays in the text.
        row("lone quote", "[DBKERNEL]\r\nAlias=\"\r\n", "Alias", QStringLiteral("\""), -1);
        row("unmatched quotes", "[DBKERNEL]\r\nAlias=\"Base'\r\n", "Alias",
            QStringLiteral("\"Base'"), -1);
        row("inner quotes kept", "[DBKERNEL]\r\nAlias=a\"b\"\r\n", "Alias",
            QStringLiteral("a\"b\""), -1);
        row("equals sign in value", "[DBKERNEL]\r\nAlias=a=b\r\n", "Alias", QStringLiteral("a=b"),
            -1);
        // Both lines name the same key, since case is ignored, and the first one wins.
        row("first of two keys", "[DBKERNEL]\r\nAlias=one\r\nALIAS=two\r\n", "Alias",
            QStringLiteral("one"), -1);
        row("key of another section", "[DBKERNEL]\r\nA=1\r\n[Troubles]\r\nAlias=x\r\n", "Alias",
            none, -1);
        row("key before any section", "Alias=x\r\n[DBKERNEL]\r\nA=1\r\n", "Alias", none, -1);
        row("commented key", "[DBKERNEL]\r\n;Alias=x\r\n", "Alias", none, -1);
        row("line feeds only", "[DBKERNEL]\nAlias=x\n", "Alias", QStringLiteral("x"), -1);
        row("no final line break", "[DBKERNEL]\r\nAlias=x", "Alias", QStringLiteral("x"), -1);
        // A carriage return by itself ends a line too, even in a file whose other lines end with
        // both characters. The rows below check that keys and sections on either side of it are
        // kept apart.
        row("lone carriage returns only", "[DBKERNEL]\rAlias=x\rDBType=1\r", "DBType",
            QStringLiteral("1"), 1);
        row("lone carriage return ends a key line", "[DBKERNEL]\r\nAlias=x\rDBType=0\r\n", "Alias",
            QStringLiteral("x"), -1);
        row("key after a lone carriage return", "[DBKERNEL]\r\nAlias=x\rDBType=0\r\n", "DBType",
            QStringLiteral("0"), 0);
        row("section after a lone carriage return", "[DBKERNEL]\rA=1\r[Troubles]\rAlias=x\r",
            "Alias", none, -1);
        // The second carriage return ends an empty line, which is skipped.
        row("carriage return, then line feed alone", "[DBKERNEL]\r\rAlias=x\n", "Alias",
            QStringLiteral("x"), -1);
        // Without a byte-order mark the bytes are read as windows-1252: E9 is é, 80 is € and 9C is
        // œ. 81 has no character there and becomes U+0081, written here as the UTF-8 bytes C2 81.
        row("windows-1252 text", "[DBKERNEL]\r\nAlias=Caf\xe9 \x80 \x9c \x81\r\n", "Alias",
            QString::fromUtf8("Café € œ \xC2\x81"), -1);
        row("value cut at 2047", "[DBKERNEL]\r\nAlias=" + longValue + "\r\n", "Alias", cut, -1);
        // With its quotes the value has 3002 characters. Cutting first would lose the closing
        // quote and leave the opening one in the text.
        row("quotes removed before the cut", "[DBKERNEL]\r\nAlias=\"" + longValue + "\"\r\n",
            "Alias", cut, -1);
        // The byte-order mark switches reading to UTF-8, so C3 A9 is one é, not two characters. It
        // must not hide the section header right behind it either.
        row("utf-8 with byte-order mark", "\xEF\xBB\xBF[DBKERNEL]\r\nAlias=Caf\xC3\xA9\r\n",
            "Alias", QString::fromUtf8("Café"), -1);
        row("troubles section", "[DBKERNEL]\r\n[Troubles]\r\nInitBDESettings=1\r\n",
            "InitBDESettings", QStringLiteral("1"), 1, QStringLiteral("troubles"));
    }

    void readsByProfileRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expectedText);
        QFETCH(int, expectedInteger);
        if (!content.isNull())
            writeFile(markerPath(), content);

        const IniFile file = marker();
        QCOMPARE(file.ReadString(section, key, QString()), expectedText);
        QCOMPARE(file.ReadInteger(section, key, -1), expectedInteger);
        // An empty text was expected with an empty default, which does not show where it came
        // from. A second read with a visible default proves that the key counts as absent.
        if (expectedText.isEmpty())
            QCOMPARE(file.ReadString(section, key, QStringLiteral("default")),
                     QStringLiteral("default"));
    }

    void findsTheFileWhateverItsLetterCase_data()
    {
        QTest::addColumn<QString>("nameOnDisk");
        QTest::newRow("upper") << QStringLiteral("VORTANIX.VER");
        QTest::newRow("mixed") << QStringLiteral("Vortanix.ver");
        QTest::newRow("lower") << QStringLiteral("vortanix.ver");
    }

    void findsTheFileWhateverItsLetterCase()
    {
        QFETCH(QString, nameOnDisk);
        const QString onDisk = m_dir->filePath(nameOnDisk);
        writeFile(onDisk, "[DBKERNEL]\r\nDBType=1\r\n");

        IniFile file = marker();
        QCOMPARE(file.ReadInteger(QStringLiteral("DBKERNEL"), QStringLiteral("DBType"), -1), 1);

        // The write has to go to the file found under its own spelling. Creating "VORTANIX.VER"
        // beside "vortanix.ver" would leave two files, which the listing below would show.
        file.WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), 0);
        QCOMPARE(readFile(onDisk),
                 QByteArray("[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\nInitBDESettings=0\r\n"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{nameOnDisk});
    }

    // Each row gives the file before and after InitBDESettings is set to 0 in Troubles. Whatever
    // is not that key's line must come back byte for byte.
    void writeChangesOnlyTheKey_data()
    {
        QTest::addColumn<QByteArray>("before"); // a null content: no file at all
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("key replaced")
            << QByteArray("; made by the records application\r\n[DBKERNEL]\r\nDBType = 1 \r\n\r\n"
                          "[Troubles]\r\nInitBDESettings=-1\r\nOther = x\r\n")
            << QByteArray("; made by the records application\r\n[DBKERNEL]\r\nDBType = 1 \r\n\r\n"
                          "[Troubles]\r\nInitBDESettings=0\r\nOther = x\r\n");
        // The indentation and the key's spelling stay, but the blanks around the equals sign and
        // after the value go: "  initbdesettings  =  -1  " becomes "  initbdesettings=0".
        QTest::newRow("key with blanks and other case")
            << QByteArray("[troubles]\r\n  initbdesettings  =  -1  \r\n")
            << QByteArray("[troubles]\r\n  initbdesettings=0\r\n");
        QTest::newRow("key without value")
            << QByteArray("[Troubles]\r\nInitBDESettings\r\n[X]\r\n")
            << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n[X]\r\n");
        // The new key goes right after the section's last line with content, so the blank line
        // still separates it from the next section.
        QTest::newRow("key added to its section")
            << QByteArray("[Troubles]\r\nA=1\r\n\r\n[DBKERNEL]\r\nDBType=1\r\n")
            << QByteArray(
                   "[Troubles]\r\nA=1\r\nInitBDESettings=0\r\n\r\n[DBKERNEL]\r\nDBType=1\r\n");
        QTest::newRow("key added to an empty section")
            << QByteArray("[Troubles]\r\n[Other]\r\nx=1\r\n")
            << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n[Other]\r\nx=1\r\n");
        // The last line has to be given a break first, or the new key would run on from "A=1".
        QTest::newRow("key added after a last line without break")
            << QByteArray("[Troubles]\r\nA=1")
            << QByteArray("[Troubles]\r\nA=1\r\nInitBDESettings=0\r\n");
        // The byte E9 is written back as it was, not turned into UTF-8.
        QTest::newRow("section added") << QByteArray("[DBKERNEL]\r\nAlias=Caf\xe9\r\nDBType=1\r\n")
                                       << QByteArray("[DBKERNEL]\r\nAlias=Caf\xe9\r\nDBType=1\r\n["
                                                     "Troubles]\r\nInitBDESettings=0\r\n");
        // Added lines take the kind of break that the file already uses, here a line feed alone.
        QTest::newRow("section added, line feeds and no final break")
            << QByteArray("[DBKERNEL]\nDBType=1")
            << QByteArray("[DBKERNEL]\nDBType=1\n[Troubles]\nInitBDESettings=0\n");
        QTest::newRow("lone carriage returns, key replaced")
            << QByteArray("[Troubles]\rInitBDESettings=-1\rOther=x\r")
            << QByteArray("[Troubles]\rInitBDESettings=0\rOther=x\r");
        QTest::newRow("key after a lone carriage return replaced alone")
            << QByteArray("[Troubles]\r\nOther=5\rInitBDESettings=-1\r\n")
            << QByteArray("[Troubles]\r\nOther=5\rInitBDESettings=0\r\n");
        QTest::newRow("key before a lone carriage return replaced alone")
            << QByteArray("[Troubles]\r\nInitBDESettings=-1\rOther=5\r\n")
            << QByteArray("[Troubles]\r\nInitBDESettings=0\rOther=5\r\n");
        // The line ending with a lone carriage return keeps it, while the new line gets both
        // characters, as the file's other breaks have. A lone carriage return is used for new
        // lines where the file has no other kind.
        QTest::newRow("section ending with a lone carriage return")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\nA=1\r")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\nA=1\rInitBDESettings=0\r\n");
        QTest::newRow("lone carriage return before the next section")
            << QByteArray("[Troubles]\r\nA=1\r[X]\r\ny=2\r\n")
            << QByteArray("[Troubles]\r\nA=1\rInitBDESettings=0\r\n[X]\r\ny=2\r\n");
        QTest::newRow("lone carriage returns, key added")
            << QByteArray("[Troubles]\rA=1\r")
            << QByteArray("[Troubles]\rA=1\rInitBDESettings=0\r");
        QTest::newRow("lone carriage returns, last line without break")
            << QByteArray("[Troubles]\rA=1") << QByteArray("[Troubles]\rA=1\rInitBDESettings=0\r");
        QTest::newRow("lone carriage returns, section added")
            << QByteArray("[DBKERNEL]\rDBType=1")
            << QByteArray("[DBKERNEL]\rDBType=1\r[Troubles]\rInitBDESettings=0\r");
        QTest::newRow("lone carriage return at the end, section added")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r[Troubles]\r\nInitBDESettings=0\r\n");
        // With no break in the file to follow, carriage return and line feed are used. An empty
        // file and an absent one get the same.
        QTest::newRow("single line without break")
            << QByteArray("[Troubles]") << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n");
        QTest::newRow("empty file")
            << QByteArray("") << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n");
        QTest::newRow("no file") << QByteArray()
                                 << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n");
    }

    void writeChangesOnlyTheKey()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeFile(markerPath(), before);

        IniFile file = marker();
        // The same object reads before and after the write, so it must show the new value
        // afterwards and still give the old text for "Other". In the first row that text is "x"
        // both times.
        const QString otherBefore =
            file.ReadString(QStringLiteral("Troubles"), QStringLiteral("Other"), QString());
        file.WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), 0);
        QCOMPARE(readFile(markerPath()), after);
        QCOMPARE(file.ReadString(QStringLiteral("Troubles"), QStringLiteral("Other"), QString()),
                 otherBefore);
        QCOMPARE(
            file.ReadInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), -1), 0);
    }

    void writeKeepsPermissionsAndLeavesNoTemporaryFile()
    {
        writeFile(markerPath(), "[Troubles]\r\nInitBDESettings=-1\r\n");
        // This mode differs from what a newly created file usually gets, so a write that puts a
        // new file in place has to carry it over.
        QVERIFY(chmod(QFile::encodeName(markerPath()).constData(), 0640) == 0);

        marker().WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), 12);

        struct stat info;
        QVERIFY(stat(QFile::encodeName(markerPath()).constData(), &info) == 0);
        // The mask drops the file type bits from st_mode and leaves the permission bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(readFile(markerPath()), QByteArray("[Troubles]\r\nInitBDESettings=12\r\n"));
        // Hidden files are listed as well, so a temporary file whose name starts with a dot would
        // be noticed.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("VORTANIX.VER")});
    }

    // The temporary file may have a longer name than the marker file: a path
    // right at the length limit is written all the same.
    void writeAtThePathLengthLimit()
    {
        const QByteArray name = "VORTANIX.VER";
        QByteArray folder = QFile::encodeName(m_dir->path());
        // PATH_MAX counts the closing zero byte, and one more byte goes to the slash before the
        // name. With a limit of 4096 the folder path gets 4096 - 1 - 1 - 12 = 4082 bytes.
        const qsizetype wanted = PATH_MAX - 1 - 1 - name.size();
        while (folder.size() < wanted) {
            // Each turn adds a slash and a name, and one byte must never remain, as it would leave
            // room for a slash and no name. With 202 bytes to go the name gets 199, which leaves 2
            // for "/d"; with 201 it gets 200 and the path is complete. No name exceeds 200 bytes,
            // below the usual limit of 255 for one name.
            const qsizetype remaining = wanted - folder.size();
            const qsizetype part =
                remaining > 201 ? std::min<qsizetype>(200, remaining - 3) : remaining - 1;
            folder += '/' + QByteArray(part, 'd');
            QVERIFY(mkdir(folder.constData(), 0755) == 0);
        }
        const QByteArray path = folder + '/' + name;
        QCOMPARE(path.size(), qsizetype(PATH_MAX - 1));
        QVERIFY(WriteTestFile(path, "[Troubles]\r\nInitBDESettings=-1\r\n"));

        IniFile(path).WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"),
                                   0);
        QCOMPARE(ReadTestFile(path), QByteArray("[Troubles]\r\nInitBDESettings=0\r\n"));
        // The marker file alone may remain in the folder, so a temporary file made on the way has
        // to be gone.
        QCOMPARE(ListTree(folder), QList<QByteArray>{name});
    }

    void writeRefusedOnReadOnlyFile()
    {
        const QByteArray content("[DBKERNEL]\r\nDBType=1\r\n");
        writeFile(m_dir->filePath(QStringLiteral("Vortanix.ver")), content);
        const QByteArray onDisk =
            QFile::encodeName(m_dir->filePath(QStringLiteral("Vortanix.ver")));
        QVERIFY(chmod(onDisk.constData(), 0444) == 0);

        // Caught by hand because the text matters too: the message names the file as it is spelled
        // on disk, "Vortanix.ver", not as marker() asked for it.
        try {
            marker().WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), 0);
            QFAIL("a read-only marker file was written");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.message(),
                     QString::fromUtf8("Impossible d'écrire dans ") + QFile::decodeName(onDisk));
        }
        QCOMPARE(readFile(QFile::decodeName(onDisk)), content);
    }

    void writeRefusedInMissingFolder()
    {
        const QByteArray path =
            QFile::encodeName(m_dir->filePath(QStringLiteral("gone/VORTANIX.VER")));
        // Making the object for a path in an absent folder raises nothing; the write is what
        // fails, and it must not create the folder.
        IniFile file(path);
        QVERIFY_THROWS_EXCEPTION(
            EIniFileException,
            file.WriteInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), 0));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("gone"))));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
