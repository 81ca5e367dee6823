/*
 * Drives the preview from the main window as a user would: a base is written in a temporary
 * folder, the options are ticked, the preview button is clicked, and the dialog found under the
 * window is examined. The click returns only once the dry run is over, so the checks follow it
 * directly, and whatever must happen during the run is done by a timer started beforehand.
 * Expected lists come from the same specifications that wrote the bases. The tests cover the list
 * and its saved report, a stop midway, the preview of single files and the behaviour with very
 * many files.
 */
#include "TestDialogs.h"
#include "WindowRig.h"
#include "app/FileListModel.h"
#include "app/FilePreview.h"
#include "app/Gauge.h"
#include "app/Main.h"
#include "app/PreviewDialog.h"
#include "db/BaseSetup.h"
#include "db/Session.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/RealisticBase.h"
#include "fixtures/TmpfsMount.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every file and folder below root with its contents.
QList<std::pair<QByteArray, QByteArray>> Snapshot(const QByteArray &root)
{
    // A folder, known by its final "/", is entered with empty contents, so two snapshots differ as
    // soon as an entry appears, goes or changes by one byte.
    QList<std::pair<QByteArray, QByteArray>> entries;
    for (const QByteArray &entry : ListTree(root))
        entries.append({entry, entry.endsWith('/') ? QByteArray() : ReadTestFile(root + entry)});
    return entries;
}

// Encodes in memory and leaves the writing to the caller. PNG loses nothing, so a test can later
// compare a pixel with the exact colour.
QByteArray PngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF with a black square on white, as Qt writes one.
void WritePdf(const QByteArray &path)
{
    QPdfWriter writer(QFile::decodeName(path));
    writer.setPageSize(QPageSize(QPageSize::A6));
    // At 72 dots per inch one unit is one point. A6 is about 298 by 420 points, so the square of
    // 150 covers nearly a fifth of the page.
    writer.setResolution(72);
    // The page size and resolution are set before painting begins. The painter is declared after
    // the writer and so destroyed first, which ends the document and leaves a complete file on
    // return.
    QPainter painter(&writer);
    painter.fillRect(QRect(20, 20, 150, 150), Qt::black);
    painter.drawText(QPoint(20, 220), u"Compte rendu"_s);
}

// Dark pixels of an image, to tell a rendered page from a blank one.
int DarkPixels(const QImage &image)
{
    // Looks at every second pixel both ways, so the count is about a quarter of the dark area: a
    // black square of 150 by 150 gives 75 × 75 = 5625.
    int dark = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2) {
        for (int x = 0; x < rgb.width(); x += 2) {
            if (qGray(rgb.pixel(x, y)) < 64)
                ++dark;
        }
    }
    return dark;
}

} // namespace

// "Aperçu…" of the options page: the dry run of the ticked choices on real
// Paradox bases, listed, previewed and saved, with nothing changed on disk.
class TestPreviewWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_base; // ends with "/"
    std::unique_ptr<TestDialogs> m_dialogs;
    std::unique_ptr<TFMain> m_window;
    // Set by WriteImages() alone and null in the other tests. It is mounted over the folder of
    // m_dir, so it has to go before that folder does.
    std::unique_ptr<TmpfsMount> m_tmpfs;

    // The preview button must be hidden on the page shown first and visible once the options page
    // is reached.
    void openWindow()
    {
        ShowMainWindow(m_window, *m_dir);
        QVERIFY(!m_window->BtApercu->isVisible());
        OpenOptionsPage(*m_window, *m_dir, m_base);
        QVERIFY(m_window->BtApercu->isVisible());
    }

    void choose(bool letters, bool images, bool docs, bool move, const QString &backup)
    {
        ChooseOptions(*m_window, letters, images, docs, move, backup);
    }

    // Searched for anew at each call, so it gives null before the first preview and again once the
    // dialog is gone. Callers check it before use.
    PreviewDialog *preview() const
    {
        return m_window->findChild<PreviewDialog *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The listed files, relative to the base folder.
    QSet<QByteArray> listed() const
    {
        // The base path with its final "/" is cut off, leaving for example "Images/photo.png". A
        // set hides duplicates, so the tests compare the number of rows as well.
        QSet<QByteArray> files;
        for (const FileListModel::Row &row : preview()->fileList()->rows())
            files.insert(row.path.mid(m_base.size()));
        return files;
    }

    // The row is the one in the sorted and filtered view, not in the list behind it, and holds
    // only until the order or the filter changes. -1 when the name is not shown.
    int rowOf(const QString &name) const
    {
        const QSortFilterProxyModel *sorted = preview()->sortedFileList();
        for (int row = 0; row < sorted->rowCount(); ++row) {
            if (sorted->index(row, FileListModel::NameColumn).data() == name)
                return row;
        }
        return -1;
    }

    // A base whose images no row names: every one would go. It lies on a
    // tmpfs: tens of thousands of files are removed at once when it goes,
    // where a disk that discards freed blocks takes minutes.
    // Empty once written, else why not.
    QString WriteImages(int count)
    {
        // Mounted before anything is written: the base folder lies inside m_dir, and files written
        // earlier would be hidden under the mount.
        m_tmpfs = std::make_unique<TmpfsMount>(QFile::encodeName(m_dir->path()), "1g");
        if (!m_tmpfs->isMounted())
            return QString::fromUtf8(m_tmpfs->error());
        BaseSpec spec;
        spec.files.reserve(count);
        // Six digits with leading zeros make the order of names the order of numbers: 7 gives
        // IMG000007.JPG, and the last of 100 000 is IMG099999.JPG.
        for (int i = 0; i < count; ++i)
            spec.files.append("Images/IMG" + QByteArray::number(i).rightJustified(6, '0') + ".JPG");
        return WriteBase(m_base, spec);
    }

    QByteArray stateFolder() const { return QFile::encodeName(m_dir->path()) + "/state"; }

private Q_SLOTS:
    void init()
    {
        RenewWindowTestFolder(m_dir);
        m_base = QFile::encodeName(m_dir->path()) + "/Cabinet/";
        m_dialogs = std::make_unique<TestDialogs>();
    }

    // The order matters. The window goes while the dialogs and the folder still exist, and the
    // tmpfs is released before the temporary folder, which could not remove a folder still in use
    // as a mount point.
    void cleanup()
    {
        m_window.reset();
        m_tmpfs.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    // The list is exactly the files that a purge would take; nothing on
    // disk changes, no journal and no backup folder appear; the list sorts,
    // filters and saves as the command line's report.
    void listsWhatWouldGo_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("delete") << false;
        QTest::newRow("move") << true;
    }
    void listsWhatWouldGo()
    {
        QFETCH(bool, move);
        const RealisticBase base = RealisticBaseSpec();
        // This writer is given the folder without the final "/" that m_base carries.
        QCOMPARE(WriteRealisticBase(m_base.chopped(1), base), QString());
        openWindow();
        const QByteArray backup = QFile::encodeName(m_dir->path()) + "/Sauvegarde";
        choose(true, true, true, move, QFile::decodeName(backup));
        // Taken after the window is open and the options are set, so only the preview can account
        // for a difference. It covers the whole temporary folder and not just the base, so a stray
        // file beside the base is caught too.
        const auto before = Snapshot(QFile::encodeName(m_dir->path()) + '/');

        m_window->BtApercu->click();

        PreviewDialog *dialog = preview();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Already false on return from the click, which shows that the dry run was carried through
        // inside it.
        QVERIFY(!dialog->running());
        QCOMPARE(m_dialogs->shown.size(), 0);
        // Equal sets mean that no file is missing and none is listed in excess; the row count that
        // follows would betray a file listed twice.
        QCOMPARE(listed(), QSet<QByteArray>(base.unreferenced.begin(), base.unreferenced.end()));
        QCOMPARE(dialog->fileList()->rowCount(), base.unreferenced.size());
        QCOMPARE(Snapshot(QFile::encodeName(m_dir->path()) + '/'), before);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(backup)));
        // The state folder must not even be created, empty or not.
        QVERIFY(!QFileInfo::exists(QFile::decodeName(stateFolder())));
        QVERIFY(dialog->LNote->text().contains(u"décidera à nouveau, fichier par fichier"_s));
        QVERIFY(dialog->LTotal->text().contains(QString::number(base.unreferenced.size())));
        // The same button reads "Annuler" during a run and closes the dialog once the run is over.
        QCOMPARE(dialog->BtAnnuler->text(), u"&Fermer"_s);

        // Totals per folder add up to the list.
        QSet<QByteArray> folders;
        // The part before the last "/": "Images/photo.png" counts for "Images". Files of one
        // folder share one entry, hence one row in the totals.
        for (const QByteArray &file : base.unreferenced)
            folders.insert(file.left(file.lastIndexOf('/')));
        QCOMPARE(dialog->TotalsView->rowCount(), folders.size());
        int files = 0;
        // Column 1 holds the number of files as displayed. The no-break spaces that group
        // thousands are removed first, since toInt() gives 0 for text such as "1 234".
        for (int row = 0; row < dialog->TotalsView->rowCount(); ++row)
            files += dialog->TotalsView->item(row, 1)
                         ->text()
                         .remove(QChar(0x202F))
                         .remove(QChar(0xA0))
                         .toInt();
        QCOMPARE(files, base.unreferenced.size());

        // Sorted by size, largest first, through the header.
        dialog->FileView->sortByColumn(FileListModel::SizeColumn, Qt::DescendingOrder);
        const QSortFilterProxyModel *sorted = dialog->sortedFileList();
        // Compares each row with the one above it, through the sort role, which holds the size as
        // a number rather than as text for display.
        for (int row = 1; row < sorted->rowCount(); ++row)
            QVERIFY(sorted->index(row - 1, FileListModel::SizeColumn)
                        .data(FileListModel::SortRole)
                        .toLongLong() >= sorted->index(row, FileListModel::SizeColumn)
                                             .data(FileListModel::SortRole)
                                             .toLongLong());
        // Filtered to the letters.
        QTest::keyClicks(dialog->EFiltre, u"letters/"_s);
        // The filter was typed in lower case while the folder is "Letters/", so the match must
        // ignore case and look at the folder as well as the name.
        const auto letters =
            std::count_if(base.unreferenced.begin(), base.unreferenced.end(),
                          [](const QByteArray &file) { return file.startsWith("Letters/"); });
        // Without this, a base with no such letters would let an empty list pass as correctly
        // filtered.
        QVERIFY(letters > 0);
        QCOMPARE(sorted->rowCount(), int(letters));

        // Saved as the report: every file that would go, with its action.
        const QByteArray report = QFile::encodeName(m_dir->path()) + "/liste.csv";
        // The answer is queued before the click, because the save dialog is asked for and answered
        // within it.
        m_dialogs->saveAnswers = {QFile::decodeName(report)};
        dialog->BtEnregistrer->click();
        QCOMPARE(m_dialogs->kinds(), QStringList{u"Save"_s});
        QSet<QByteArray> saved;
        // The report is read back with the journal's own reader, which proves it has the same
        // format. Kept and Noted entries are passed over; each of the others must carry the dry
        // run's action for the chosen mode.
        for (const JournalEntry &entry : ReadJournal(report)) {
            if (entry.action == JournalAction::Kept || entry.action == JournalAction::Noted)
                continue;
            QCOMPARE(entry.action, move ? JournalAction::WouldMove : JournalAction::WouldDelete);
            saved.insert(entry.source.mid(m_base.size()));
        }
        // The filter is still on, but listed() reads the list behind it: the report must hold all
        // the files, not just the letters in view.
        QCOMPARE(saved, listed());

        dialog->BtAnnuler->click();
        // Retried while the event loop turns, since the dialog need not be gone as soon as the
        // click returns.
        QTRY_VERIFY(!preview());
    }

    // Annuler stops the dry run after the file in hand: the list so far stays,
    // marked incomplete.
    void annulerStopsTheDryRun()
    {
        constexpr int Count = 20000;
        QCOMPARE(WriteImages(Count), QString());
        openWindow();
        choose(false, true, false, false, QString());
        QTimer stopper;
        // An interval of zero fires at each turn of the event loop, so the stop comes soon after
        // the first rows.
        stopper.setInterval(0);
        // Waits for at least one row before clicking, otherwise the run could stop with an empty
        // list. Once the run is over the condition is false, and the button, which then closes the
        // dialog, is left alone.
        connect(&stopper, &QTimer::timeout, this, [this] {
            if (preview() && preview()->running() && preview()->fileList()->rowCount() > 0)
                preview()->BtAnnuler->click();
        });
        // Started before the click, which does not return until the dry run has ended.
        stopper.start();
        m_window->BtApercu->click();
        stopper.stop();

        PreviewDialog *dialog = preview();
        QVERIFY(dialog);
        QVERIFY(dialog->outcome().stopped);
        QVERIFY(dialog->fileList()->rowCount() > 0);
        // With the check above, this places the stop inside the run: some rows, but fewer than 20
        // 000.
        QVERIFY(dialog->fileList()->rowCount() < Count);
        QVERIFY(dialog->LTotal->text().contains(u"la liste est incomplète"_s));
        QCOMPARE(dialog->BtAnnuler->text(), u"&Fermer"_s);
        QCOMPARE(ListTree(m_base + "Images/").size(), Count);
    }

    // The selected file's preview: a picture, a PDF's first page, a text's
    // first lines, and a plain "Aperçu indisponible" for the rest.
    void previewOfTheSelectedFile()
    {
        BaseSpec spec;
        spec.files = {"Images/photo.png", "Images/scan.jpg", "Images/compte-rendu.pdf",
                      "Images/note.txt", "Images/donnees.bin"};
        // Qt writes TIFF only with an optional plugin. The file joins the base only if it can be
        // made, and the later steps ask the list whether it is there.
        if (QImageWriter::supportedImageFormats().contains("tiff"))
            spec.files.append("Images/radio.tif");
        QCOMPARE(WriteBase(m_base, spec), QString());
        // WriteBase() has already laid down every file of the list; real contents now replace what
        // it put there.
        QVERIFY(WriteTestFile(m_base + "Images/photo.png", PngBytes({64, 48}, Qt::red)));
        QImage jpeg(40, 30, QImage::Format_RGB32);
        jpeg.fill(Qt::blue);
        QVERIFY(jpeg.save(QFile::decodeName(m_base + "Images/scan.jpg"), "JPEG"));
        if (spec.files.contains("Images/radio.tif"))
            QVERIFY(jpeg.save(QFile::decodeName(m_base + "Images/radio.tif"), "TIFF"));
        WritePdf(m_base + "Images/compte-rendu.pdf");
        QVERIFY(WriteTestFile(m_base + "Images/note.txt", "Première ligne\nDeuxième ligne\n"));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end, leaving an empty file.
        QVERIFY(WriteTestFile(m_base + "Images/donnees.bin", QByteArray("\x00\x01\x02\xff", 4)));

        openWindow();
        choose(false, true, false, false, QString());
        m_window->BtApercu->click();
        PreviewDialog *dialog = preview();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileList()->rowCount(), spec.files.size());
        FilePreview *shown = dialog->Preview;
        // Nothing is selected when the list opens, so nothing is previewed.
        QCOMPARE(shown->kind(), FilePreview::Kind::None);

        // Makes the named file current in the view, with an index of the sorted list because that
        // is the model the view shows. The preview is read straight after, so it must be ready
        // when the selection returns.
        const auto select = [&](const QString &name) {
            const int row = rowOf(name);
            QVERIFY2(row >= 0, qPrintable(name));
            dialog->FileView->setCurrentIndex(dialog->sortedFileList()->index(row, 0));
        };
        select(u"photo.png"_s);
        QCOMPARE(shown->kind(), FilePreview::Kind::Image);
        QCOMPARE(shown->image().size(), QSize(64, 48));
        QCOMPARE(QColor(shown->image().pixel(10, 10)), QColor(Qt::red));
        select(u"scan.jpg"_s);
        QCOMPARE(shown->kind(), FilePreview::Kind::Image);
        // Only the size is compared: JPEG is lossy, and its blue need not come back exact.
        QCOMPARE(shown->image().size(), QSize(40, 30));
        if (spec.files.contains("Images/radio.tif")) {
            select(u"radio.tif"_s);
            QCOMPARE(shown->kind(), FilePreview::Kind::Image);
            QCOMPARE(shown->image().size(), QSize(40, 30));
        } else {
            qInfo("no TIFF plugin: the TIFF preview is not checked");
        }
        select(u"compte-rendu.pdf"_s);
#ifdef OSTRIVANEL_HAVE_QTPDF
        QCOMPARE(shown->kind(), FilePreview::Kind::Pdf);
        QVERIFY(!shown->image().isNull());
        // A6 portrait: taller than wide, and the black square is there.
        QVERIFY(shown->image().height() > shown->image().width());
        // The bound is low on purpose. At one pixel per point the square alone would give about
        // 5625 samples, so the check holds at other scales too, while a blank page gives none.
        QVERIFY(DarkPixels(shown->image()) > 100);
#else
        // Built without Qt PDF, the program treats a PDF like any file that it cannot show.
        QCOMPARE(shown->kind(), FilePreview::Kind::Unavailable);
#endif
        select(u"note.txt"_s);
        QCOMPARE(shown->kind(), FilePreview::Kind::Text);
        QCOMPARE(shown->text(), u"Première ligne\nDeuxième ligne\n"_s);
        select(u"donnees.bin"_s);
        QCOMPARE(shown->kind(), FilePreview::Kind::Unavailable);
        QCOMPARE(shown->text(), u"Aperçu indisponible"_s);
    }

    // 100 000 files: the list fills in chunks while the event loop keeps
    // turning, and scrolls once filled.
    void hundredThousandFilesStayResponsive()
    {
        constexpr int Count = 100000;
        QCOMPARE(WriteImages(Count), QString());
        openWindow();
        choose(false, true, false, false, QString());

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Measures how long the event loop stays blocked: ticks at 10, 20 and 350 ms give a
        // longest gap of 330. The first gap counts from the start of the clock.
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - lastTick);
            lastTick = now;
            ++ticks;
            // The user scrolls while the list fills.
            if (preview() && ticks % 5 == 0)
                preview()->FileView->scrollToBottom();
        });
        clock.start();
        ticker.start();
        // The ticker can fire during this call only if the dry run lets the event loop turn.
        m_window->BtApercu->click();
        const qint64 filled = clock.elapsed();
        ticker.stop();

        PreviewDialog *dialog = preview();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileList()->rowCount(), Count);
        QCOMPARE(dialog->sortedFileList()->rowCount(), Count);

        clock.restart();
        dialog->FileView->sortByColumn(FileListModel::NameColumn, Qt::DescendingOrder);
        const qint64 sorting = clock.elapsed();
        clock.restart();
        QScrollBar *bar = dialog->FileView->verticalScrollBar();
        // Goes from top to bottom in twentieths of the range. Events are processed at each stop,
        // so the time includes drawing the rows and not just moving the bar.
        for (int step = 0; step <= 20; ++step) {
            bar->setValue(bar->maximum() * step / 20);
            QCoreApplication::processEvents();
        }
        const qint64 scrolling = clock.elapsed();
        // In descending order the highest number comes first, which shows that the sort reached
        // the whole list.
        QCOMPARE(dialog->sortedFileList()->index(0, FileListModel::NameColumn).data(),
                 QVariant(u"IMG099999.JPG"_s));
        qInfo("100 000 files: listed in %lld ms, %d ticks, longest gap between ticks %lld ms; "
              "sorted by name in %lld ms; scrolled top to bottom in 21 steps in %lld ms",
              filled, ticks, longestGap, sorting, scrolling);
        // If the ticker never fired, the longest gap would still be 0 and the next check would
        // pass for nothing.
        QVERIFY(ticks > 0);
        QVERIFY2(longestGap < 2000, qPrintable(u"longest gap %1 ms"_s.arg(longestGap)));
    }
};

// Widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(TestPreviewWindow)
#include "tst_PreviewWindow.moc"
