/*
 * Drives the main window of the purge program through its base page and its options page, with
 * real key and mouse events or direct calls to its handlers. Each test gets a fresh temporary
 * program folder and a dialog recorder; answers are queued in the recorder before the action that
 * opens a dialog, and what was shown is read back afterwards. The page state lives in the static
 * members of Main and the palette in the application, so init and cleanup put both back between
 * tests. Tests that need files or a palette at start-up must set them before the window is built.
 */
#include "Palettes.h"
#include "TestDialogs.h"
#include "app/ElidedLabel.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "db/Session.h"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWindow>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// Runs a helper that checks as it goes and ends the test at its first failure.
#define STEP_ACTIVATE()                                                                            \
    do {                                                                                           \
        activateWindow();                                                                          \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

// The lock files the window is expected to delete from its program folder, when it is built and
// again when it closes. The spelling counts, letter case included.
const QList<QByteArray> LockNames = {"PARADOX.LCK", "PDOXUSRS.LCK", "PDOXUSRS.NET"};

// QVERIFY2 returns from this helper alone, so after a failed open the test is marked failed but
// its caller runs on. The content is immaterial, since the tests look just at whether the file
// exists. The file is closed when the QFile goes out of scope.
void WriteFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("lock");
}

// The window takes its folder as encoded bytes ending in a slash, so that a file name can be
// appended directly, as a later test does with "missing/".
QByteArray FolderOf(const QTemporaryDir &dir)
{
    return QFile::encodeName(dir.path()) + '/';
}

// What the page display decides, for comparisons between two displays.
QString Snapshot(const TFMain &window)
{
    // Each widget contributes one entry: a shown and enabled PMain gives "PMain 1 1 0,57,601x377".
    // The check boxes and the backup folder field are left out, so tests that care about them
    // compare them separately.
    QStringList parts;
    for (const QWidget *widget :
         {static_cast<const QWidget *>(window.PMain), static_cast<const QWidget *>(window.PSelect),
          static_cast<const QWidget *>(window.LTitre1),
          static_cast<const QWidget *>(window.LTitre2), static_cast<const QWidget *>(window.Label7),
          static_cast<const QWidget *>(window.Label8), static_cast<const QWidget *>(window.Image3),
          static_cast<const QWidget *>(window.Button1),
          static_cast<const QWidget *>(window.BtExecuter),
          static_cast<const QWidget *>(window.BtFermer)}) {
        const QRect r = widget->geometry();
        // isVisibleTo tells whether the widget would show if the window did, so an entry does not
        // depend on the window being on screen.
        parts.append(QStringLiteral("%1 %2 %3 %4,%5,%6x%7")
                         .arg(widget->objectName())
                         .arg(widget->isVisibleTo(&window))
                         .arg(widget->isEnabled())
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height()));
    }
    parts.append(window.Label3->text());
    parts.append(window.Label7->text());
    parts.append(window.Label8->text());
    return parts.join(QLatin1Char('|'));
}

// The colour painted behind a control: that of the nearest widget that fills
// its own background, the window at the latest.
QColor ColourBehind(const QWidget *control)
{
    const QWidget *widget = control;
    // The climb ends at the latest at the window, because a widget without a parent is a window;
    // parentWidget therefore cannot give null inside the loop.
    while (!widget->isWindow() && !widget->autoFillBackground())
        widget = widget->parentWidget();
    // The role is asked of the widget found, since the title band fills with another role than the
    // frames do. The Active group keeps the answer the same when the window is disabled or lacks
    // the focus.
    return widget->palette().color(QPalette::Active, widget->backgroundRole());
}

// Labels differ in the role they draw with: the palette test expects QPalette::Text for LTitre1
// and QPalette::WindowText for LSource. Asking the control keeps this helper right for both.
QColor TextColour(const QWidget *control)
{
    return control->palette().color(QPalette::Active, control->foregroundRole());
}

// The painted pixel of a control's area that stands out most from background.
double StrongestContrast(const QImage &window, const QRect &area, const QColor &background)
{
    // 1 is the ratio of a colour to itself, so an area where nothing was painted gives 1 and fails
    // the callers' threshold. The area is in window coordinates and is used directly as image
    // pixels, which holds at a device pixel ratio of 1.
    double strongest = 1;
    // QRect::bottom and right are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = qMax(strongest, ContrastRatio(window.pixelColor(x, y), background));
    }
    return strongest;
}

// Too wide for the base frame as well as the title band. Its accents and blanks also test the
// conversion to file name bytes, and its ending "2024/" is what the elided text must still show.
const QString LongPath =
    u"/srv/partage/Cabinet médical de la rue des Acacias/Base principale 2024/"_s;

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Taken once before the first test and put back after each one, because setPalette changes the
    // whole application and would leak into the tests that follow.
    QPalette defaultPalette;
    // A new folder for each test and each data row, deleted with its contents on reset, so lock
    // files written by one test cannot reach the next.
    std::unique_ptr<QTemporaryDir> programDir;
    // Records each dialog in shown and takes its reply from the answer lists. A reply has to be
    // appended before the click or key that opens the dialog.
    std::unique_ptr<TestDialogs> dialogs;
    // Built by the tests and not by init, because some of them first write files into the program
    // folder, move the window or change the palette.
    std::unique_ptr<TFMain> window;

    // Waits for the window to be exposed, since the checks on visibility, focus and painted pixels
    // need it on screen.
    void createWindow()
    {
        window = std::make_unique<TFMain>(FolderOf(*programDir));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Puts the window on the options page as a successful base selection does.
    void goToOptionsPage(const QString &baseFolder, const QString &version)
    {
        // The caption and the version must be in place before the click, which builds the headings
        // of the options page from them. The handler is called directly because setting the text
        // does not by itself enable Button1.
        window->LSource->setText(baseFolder);
        Main::BaseVersion = version;
        window->Button1Click();
    }

    // Shows the tooltip of widget as hovering it does; empty when none shows.
    static QString hoverToolTip(QWidget *widget)
    {
        QToolTip::hideText();
        const QPoint inside(2, 2);
        // The event carries the same point twice, in the widget's coordinates and on the screen.
        // sendEvent delivers it before returning, so the tooltip can be read at once without
        // waiting.
        QHelpEvent help(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
        QApplication::sendEvent(widget, &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    }

    // Key tests need an active window: without one QApplication::focusWidget returns null and
    // keyClick has no target. Call it through STEP_ACTIVATE, because the QVERIFY here leaves this
    // helper alone and not the test.
    void activateWindow()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

private Q_SLOTS:
    void initTestCase() { defaultPalette = QApplication::palette(); }

    void init()
    {
        programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(programDir->isValid());
        dialogs = std::make_unique<TestDialogs>();
        Main::Reset();
        // Steps 5 and 7 belong to neither page. The start page test then shows that building the
        // window sets them to 0 and 1, and that it did not merely find them so.
        Main::Step = 5;
        Main::LastStep = 7;
        Main::BaseVersion.clear();
    }

    void cleanup()
    {
        // The window goes first, while the dialog recorder and the folder it works with still
        // exist. The palette comes last, when no window is left to follow the change.
        window.reset();
        dialogs.reset();
        programDir.reset();
        QApplication::setPalette(defaultPalette);
    }

    void startsOnTheBasePage()
    {
        createWindow();
        QCOMPARE(Main::Step, 0);
        QCOMPARE(Main::LastStep, 1);
        QCOMPARE(window->windowTitle(),
                 QStringLiteral("Purge des fichiers de la base de données Ostrivanel"));
        QCOMPARE(window->LSource->text(), QStringLiteral("Sélectionner la base"));
        QCOMPARE(window->Label3->text(), QString());
        // LSource still holds the text that means no base is chosen, so Next stays off; Execute
        // belongs to the last step.
        QVERIFY(!window->Button1->isEnabled());
        QVERIFY(!window->BtExecuter->isEnabled());
        QVERIFY(window->BtFermer->isEnabled());
        QVERIFY(window->PMain->isVisible());
        QVERIFY(!window->PSelect->isVisible());
        QVERIFY(window->LTitre1->isVisible());
        QVERIFY(window->LTitre2->isVisible());
        QVERIFY(!window->Label7->isVisible());
        QVERIFY(!window->Label8->isVisible());
        QVERIFY(!window->Image3->isVisible());
        QVERIFY(window->Image1->isVisible());
        QVERIFY(window->SbRechercherSource->isVisible());
        QCOMPARE(window->PMain->geometry(), QRect(0, 57, 601, 377));
        for (QCheckBox *box :
             {window->CBLetters, window->CBDocs, window->CBImages, window->CheckBox1})
            QVERIFY(!box->isChecked());
        QVERIFY(!window->Panel2->isVisibleTo(window.get()));
        QCOMPARE(window->Edit1->text(), QDir::homePath() + QStringLiteral("/Ostrivanel.SAV"));
        QCOMPARE(window->Table1.DatabaseName(), QStringLiteral("DbDest"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void isAFixedSizeWindowWithoutMaximise()
    {
        createWindow();
        QCOMPARE(window->size(), QSize(601, 487));
        // Equal minimum and maximum sizes are what stop the user from resizing the window; the
        // current size alone would not prove it.
        QCOMPARE(window->minimumSize(), QSize(601, 487));
        QCOMPARE(window->maximumSize(), QSize(601, 487));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    }

    void isCentredOnTheScreenWhenShown()
    {
        window = std::make_unique<TFMain>(FolderOf(*programDir));
        // Put in a corner before it is shown, so a centred window afterwards can come from the
        // showing alone. This is why createWindow is not used here.
        window->move(3, 4);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect screen = window->screen()->geometry();
        const QPoint centre = window->frameGeometry().center();
        // One pixel of slack covers the rounding: a frame 601 wide on a screen 1920 wide would
        // have to start at 659.5.
        QVERIFY2(qAbs(centre.x() - screen.center().x()) <= 1, "not centred across");
        QVERIFY2(qAbs(centre.y() - screen.center().y()) <= 1, "not centred down");
    }

    void controlsHaveTheirPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        // The geometry is relative to the parent named in the row. BtFermer at 496,11 inside
        // PBottom, itself at height 434, lies at 496,445 in the window.
        auto row = [](const char *name, const char *kind, const char *parent, QRect r) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                << QString::fromLatin1(parent) << r;
        };
        // The three bands fill the window's height without a gap: PTitre takes 57, PMain runs from
        // 57 to 57 + 377 = 434, and PBottom ends at 434 + 53 = 487. A change to one height has to
        // be made up in the others.
        row("PBottom", "QFrame", "TFMain", {0, 434, 601, 53});
        row("BtFermer", "QPushButton", "PBottom", {496, 11, 97, 33});
        row("BtExecuter", "QPushButton", "PBottom", {392, 11, 97, 33});
        row("Button1", "QPushButton", "PBottom", {288, 11, 97, 33});
        row("PTitre", "QFrame", "TFMain", {0, 0, 601, 57});
        row("LTitre1", "QLabel", "PTitre", {8, 8, 589, 13});
        row("LTitre2", "QLabel", "PTitre", {8, 24, 188, 13});
        row("Image3", "QLabel", "PTitre", {0, 0, 41, 41});
        // The same 144 by 20 as LSource below, as both start with the same caption at the same
        // font size. Label sizes like these follow the font, so a change of font shows up in these
        // rows.
        row("Label7", "ElidedLabel", "PTitre", {40, 10, 144, 20});
        row("Label8", "QLabel", "PTitre", {40, 34, 52, 16});
        row("PMain", "QFrame", "TFMain", {0, 57, 601, 377});
        row("SbRechercherSource", "QToolButton", "PMain", {495, 32, 57, 41});
        row("Label3", "QLabel", "PMain", {48, 88, 489, 20});
        row("Panel1", "QFrame", "PMain", {48, 32, 449, 41});
        row("LSource", "ElidedLabel", "Panel1", {40, 13, 144, 20});
        row("Image1", "QLabel", "Panel1", {0, 0, 41, 41});
        // The same rectangle as PMain: the two pages share one place and the step decides which of
        // them shows.
        row("PSelect", "QFrame", "TFMain", {0, 57, 601, 377});
        row("CBLetters", "QCheckBox", "ScrollBox1Contents", {24, 32, 433, 17});
        row("CBDocs", "QCheckBox", "ScrollBox1Contents", {24, 64, 489, 17});
        row("CBImages", "QCheckBox", "ScrollBox1Contents", {24, 96, 433, 17});
        row("CheckBox1", "QCheckBox", "ScrollBox1Contents", {24, 224, 425, 17});
        row("Panel2", "QFrame", "ScrollBox1Contents", {24, 242, 569, 81});
        row("Label1", "QLabel", "Panel2", {0, 32, 513, 16});
        row("Label2", "QLabel", "Panel2", {0, 48, 491, 16});
        row("Edit1", "QLineEdit", "Panel2", {0, 8, 441, 24});
        row("Button2", "QPushButton", "Panel2", {448, 8, 113, 25});
    }

    void controlsHaveTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        createWindow();
        // The search goes through all levels of children by object name, so the first column must
        // be the name the control was given, whichever panel holds it.
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        // The meta-object gives the control's real class, so a plain QLabel in place of an
        // ElidedLabel fails here although the pointer is just a QWidget.
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
    }

    void optionsPageLaysOutItsHeadingAndScrollBox()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4.5"));
        QCOMPARE(window->PSelect->geometry(), QRect(0, 57, 601, 377));
        // Inside a 2-pixel border the heading takes rows 2 to 42, the scroll box starts at 43 and
        // ends at 43 + 332 = 375, and 2 of the page's 377 rows remain.
        QCOMPARE(window->Panel3->geometry(), QRect(2, 2, 597, 41));
        QCOMPARE(window->ScrollBox1->geometry(), QRect(2, 43, 597, 332));
        // No bars are needed for the design's largest panel: Panel2 reaches 24 + 569 = 593 across
        // and 242 + 81 = 323 down, within 597 by 332.
        QVERIFY(!window->ScrollBox1->horizontalScrollBar()->isVisible());
        QVERIFY(!window->ScrollBox1->verticalScrollBar()->isVisible());
    }

    void captionsAreTheProgramsOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // The captions hold accents and are read as UTF-8; the control names are plain ASCII. An
        // ampersand in a caption marks the accelerator letter, so "&Fermer" answers to Alt+F.
        auto row = [](const char *name, const char *caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption);
        };
        row("BtFermer", "&Fermer");
        row("BtExecuter", "&Exécuter");
        row("Button1", "&Suivant >");
        row("LTitre1", "Ce programme va vous permettre de supprimer tous les courriers et autres "
                       "documents présents dans la base de données mais");
        row("LTitre2", "non exploités dans les dossiers patients.");
        row("Label7", "Sélectionner la base");
        row("Label8", "Version :");
        row("LSource", "Sélectionner la base");
        row("Panel3", "Données à supprimer");
        row("CBLetters", "Supprimer tous les courriers non utilisés dans les dossiers patients");
        row("CBDocs",
            "Supprimer tous les documents importés non utilisés dans les dossiers patients");
        row("CBImages", "Supprimer toutes les images non utilisées dans les dossiers patients");
        row("CheckBox1", "Déplacer les fichiers inexploités vers un répertoire de sauvegarde");
        row("Label1", "Les fichiers inexploités seront déplacés vers le répertoire ci-dessus, "
                      "tout en conservant");
        row("Label2", "l'arborescence d'origine afin de pouvoir facilement les récupérer en cas "
                      "de besoin.");
        row("Button2", "Sélectionner...");
    }

    void captionsAreTheProgramsOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        createWindow();
        QObject *control = window->findChild<QObject *>(name);
        QVERIFY(control);
        // Read through the "text" property because labels, check boxes and buttons have no common
        // base class with a text method.
        QCOMPARE(control->property("text").toString(), caption);
    }

    void captionsFitTheirControls_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"LTitre1", "LTitre2", "Label7", "Label8", "LSource", "Label3",
                                 "CBLetters", "CBDocs", "CBImages", "CheckBox1", "Label1", "Label2",
                                 "BtFermer", "BtExecuter", "Button1", "Button2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // The narrowed font keeps every caption within the width the layout gives it.
    void captionsFitTheirControls()
    {
        QFETCH(QString, name);
        createWindow();
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        // Label3 is empty on the start page and would fit trivially, so it is given one of its
        // longer messages.
        if (name == QLatin1String("Label3"))
            window->Label3->setText(QStringLiteral("Initialisation de la base de données..."));
        // The size hint is worked out from text and font even for a hidden control, so the
        // captions of the options page are measured without going there.
        QVERIFY2(
            control->sizeHint().width() <= control->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(control->sizeHint().width()).arg(control->width())));
    }

    void fontsAndColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        auto row = [](const char *name, int size, bool bold) {
            QTest::newRow(name) << QString::fromLatin1(name) << size << bold;
        };
        row("TFMain", 11, false);
        row("LTitre1", 11, false);
        row("BtFermer", 13, false);
        row("BtExecuter", 13, false);
        row("Button1", 13, false);
        row("Label7", 16, false);
        row("Label8", 13, false);
        row("Label3", 16, false);
        row("LSource", 16, false);
        row("Panel3", 16, true);
        row("CBLetters", 13, false);
        row("Edit1", 13, false);
        row("Label1", 13, false);
    }

    void fontsAndColours()
    {
        QFETCH(QString, name);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        createWindow();
        // findChild looks at the children and not at the window itself, so the window's own font
        // needs this case.
        auto *control =
            name == QLatin1String("TFMain") ? window.get() : window->findChild<QWidget *>(name);
        QVERIFY(control);
        // QFont gives -1 here for a font set in points, so the comparison also proves that the
        // size is set in pixels and does not vary with the screen's resolution.
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QCOMPARE(control->font().bold(), bold);
    }

    // The default palette gives the design's colours: a white title band with
    // black captions, black captions elsewhere, a white heading on the shadow colour.
    void titlePanelIsWhiteAndHeadingIsShadowed()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        const QColor white(Qt::white);
        const QColor black(Qt::black);
        QVERIFY(window->PTitre->autoFillBackground());
        QCOMPARE(ColourBehind(window->LTitre1), white);
        QCOMPARE(ColourBehind(window->Label7), white);
        for (QWidget *label :
             {static_cast<QWidget *>(window->LTitre1), static_cast<QWidget *>(window->LTitre2),
              static_cast<QWidget *>(window->Label7), static_cast<QWidget *>(window->Label8),
              static_cast<QWidget *>(window->LSource)})
            QCOMPARE(TextColour(label), black);
        // LSource sits in a frame on the base page, not in the white band, so its ground is the
        // button colour.
        QCOMPARE(ColourBehind(window->LSource), window->palette().color(QPalette::Button));
        QVERIFY(window->Panel3->autoFillBackground());
        QCOMPARE(ColourBehind(window->Panel3), window->palette().color(QPalette::Dark));
        QCOMPARE(TextColour(window->Panel3), white);
        QCOMPARE(window->BtFermer->palette().color(QPalette::ButtonText), black);
        QCOMPARE(window->BtExecuter->palette().color(QPalette::ButtonText), black);
        // As painted: the band is white below the version line.
        QCOMPARE(window->grab().toImage().pixelColor(300, 52), white);
        // Disabled during a run, the band and the heading keep their colours.
        window->setEnabled(false);
        // Row 52 is clear of text: Label8 ends at 34 + 16 = 50 and the band at 57.
        QCOMPARE(window->grab().toImage().pixelColor(300, 52), white);
        QCOMPARE(window->Panel3->palette().color(QPalette::Disabled, QPalette::Dark),
                 window->palette().color(QPalette::Active, QPalette::Dark));
        // The Disabled group normally greys the text, so the heading must carry its white in that
        // group too.
        QCOMPARE(
            window->Panel3->palette().color(QPalette::Disabled, window->Panel3->foregroundRole()),
            white);
        window->setEnabled(true);

        QCOMPARE(window->PMain->frameShadow(), QFrame::Raised);
        QCOMPARE(window->Panel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(window->Panel2->frameShape(), QFrame::NoFrame);
        QCOMPARE(window->SbRechercherSource->iconSize(), QSize(48, 32));
        QVERIFY(!window->Image1->pixmap().isNull());
        QCOMPARE(window->Image1->pixmap().size(), QSize(32, 32));
        QVERIFY(!window->SbRechercherSource->icon().isNull());
    }

    // Every caption reads on what lies behind it, in the default palette and
    // in a dark one, as set and as painted.
    void captionsReadInEveryPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("name");
        // Each palette gives four rows on the base page and three on the options page, because a
        // label must be visible to be judged as painted. With the single Panel3 row that makes 15.
        for (bool dark : {false, true}) {
            const char *palette = dark ? "dark" : "light";
            for (const char *name : {"LTitre1", "LTitre2", "LSource", "Label3"})
                QTest::addRow("%s, %s", palette, name) << dark << 0 << QString::fromLatin1(name);
            for (const char *name : {"Label7", "Label8", "Label1"})
                QTest::addRow("%s, %s", palette, name) << dark << 1 << QString::fromLatin1(name);
        }
        // The design's white on the light palette's grey shadow reads less
        // well (above); on a dark palette's shadow it reads as any caption.
        QTest::addRow("dark, Panel3") << true << 1 << QStringLiteral("Panel3");
    }

    void captionsReadInEveryPalette()
    {
        QFETCH(bool, dark);
        QFETCH(int, step);
        QFETCH(QString, name);
        // Set before the window is built, so this covers a program started under a dark palette; a
        // change while it runs has a test of its own.
        if (dark)
            QApplication::setPalette(DarkPalette());
        createWindow();
        if (step == 1) {
            goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4,5"));
            // Label1 lies in the backup panel, which shows just while this box is ticked.
            window->CheckBox1->setChecked(true);
        } else {
            // Without a text Label3 paints nothing, and the painted contrast would stay at 1.
            window->Label3->setText(QStringLiteral("Connexion à la base de données..."));
        }
        auto *label = window->findChild<QLabel *>(name);
        QVERIFY(label);
        QVERIFY(label->isVisible());
        const QColor behind = ColourBehind(label);
        // The first measure uses the palette's colours and the second below uses the pixels drawn.
        // They can differ, for example when a control is painted in other colours than its palette
        // says.
        const double set = ContrastRatio(TextColour(label), behind);
        QVERIFY2(set >= 4.5, qPrintable(u"contrast %1 of %2 on %3"_s.arg(set).arg(
                                 TextColour(label).name(), behind.name())));
        // The grounds follow the palette: no white band left in a dark one.
        QCOMPARE(behind.lightness() < 128, dark);

        const QImage painted = window->grab().toImage();
        // The whole window is grabbed so that the label appears on its real ground; mapTo turns
        // the label's corner into the window's coordinates for the search.
        const QRect area(label->mapTo(window.get(), QPoint(0, 0)), label->size());
        const double shown = StrongestContrast(painted, area, behind);
        QVERIFY2(shown >= 4.5, qPrintable(u"painted contrast %1"_s.arg(shown)));
    }

    // A palette that changes while the program runs (the desktop switched to
    // its dark scheme) is followed at once, the disabled state included.
    void aPaletteChangedLaterIsFollowed()
    {
        createWindow();
        // Owned by the window, which deletes it in cleanup. It is created under the default
        // palette, so its gauge has to take up the new colours while it exists.
        auto *progress = new TProgressDlg(window.get());
        const QPalette dark = DarkPalette();
        QApplication::setPalette(dark);
        // Widgets hear of the application's palette through the event loop.
        QTRY_COMPARE(ColourBehind(window->LTitre1), dark.color(QPalette::Base));
        // Once the wait above has seen the new palette arrive, plain comparisons are enough.
        QCOMPARE(TextColour(window->LTitre1), dark.color(QPalette::Text));
        QCOMPARE(TextColour(window->LSource), dark.color(QPalette::WindowText));
        // The disabled band must have the active Base colour, or it would change its look as soon
        // as a run disables the window.
        QCOMPARE(window->PTitre->palette().color(QPalette::Disabled, QPalette::Base),
                 dark.color(QPalette::Base));
        QCOMPARE(ColourBehind(window->Panel3), dark.color(QPalette::Dark));
        QCOMPARE(progress->Gauge1->BackColor(), dark.color(QPalette::Button));
    }

    void tabOrderFollowsThePanels()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        window->CheckBox1->setChecked(true);
        QStringList order;
        // The focus chain is a ring, so the walk ends when it is back at its first widget. It
        // includes hidden and disabled widgets, and the filter looks at the focus policy alone;
        // the search button is therefore listed although its page is hidden here.
        QWidget *widget = window->SbRechercherSource;
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != window->SbRechercherSource);
        // The entry "qt_spinbox_lineedit" is the name Qt gives to the editor inside a spin box,
        // here the one of SEMinAge. A new control that takes Tab has to be added to this list at
        // its place.
        QCOMPARE(order.join(QLatin1Char(' ')),
                 QStringLiteral("SbRechercherSource BtFermer BtExecuter BtApercu Button1 CBLetters "
                                "CBDocs CBImages CBMinAge SEMinAge qt_spinbox_lineedit CheckBox1 "
                                "Edit1 Button2 BtRestaurer"));
    }

    // The keys walk the options page's visible controls in that order.
    void tabWalksTheOptionsPage()
    {
        createWindow();
        STEP_ACTIVATE();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        window->CheckBox1->setChecked(true);
        window->CBLetters->setFocus();
        QStringList order;
        // The day count is left out while its option is off.
        for (int i = 0; i < 9; ++i) {
            // The name is noted before Tab is pressed, so the list starts with the box that was
            // given the focus.
            order.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // After Button2 the ring wraps round to its beginning, where the search button is hidden,
        // and goes on to BtFermer and BtExecuter.
        QCOMPARE(order.join(u' '), u"CBLetters CBDocs CBImages CBMinAge CheckBox1 Edit1 Button2 "
                                   u"BtFermer BtExecuter"_s);
    }

    // The search button, a picture only: in the tab order, pressed by Space,
    // Enter or Ctrl+O, named by its tooltip.
    void searchButtonIsReachableFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // Keypad Enter is a key code of its own and comes with the keypad modifier, so a handler
        // that checks for Return or for no modifiers at all would miss it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier);
    }

    void searchButtonIsReachableFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        createWindow();
        STEP_ACTIVATE();
        QVERIFY(window->SbRechercherSource->focusPolicy() & Qt::TabFocus);
        QVERIFY(window->SbRechercherSource->toolTip().startsWith(u"Sélectionner la base…"_s));
        QCOMPARE(QApplication::focusWidget(), window->SbRechercherSource);
        // An empty answer is a cancelled Open dialog, so the caption must afterwards still be the
        // one for no base.
        dialogs->openAnswers.append(std::nullopt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        // A shortcut presses the button as a click does, a moment later.
        QTRY_COMPARE(dialogs->kinds(), QStringList{u"Open"_s});
        QCOMPARE(window->LSource->text(), NoBaseSelected);
    }

    // On the options page the search button is gone, and Ctrl+O with it.
    void searchShortcutIsIdleOnTheOptionsPage()
    {
        createWindow();
        STEP_ACTIVATE();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        // A shortcut's click arrives a moment after the key, so an immediate check would pass even
        // if the dialog were about to open.
        QTest::qWait(300);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void everyPictureButtonHasATooltip()
    {
        createWindow();
        // A child of the main window but held on the stack: it is destroyed at the end of this
        // test, before cleanup deletes the window, so it is not deleted twice.
        TProgressDlg progress(window.get());
        for (QWidget *form :
             {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(&progress)}) {
            for (const QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
                if (button->text().isEmpty())
                    QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
            }
        }
    }

    // Enter presses the page's default button, Next on the base page and
    // Execute on the options page, wherever the focus is but on a push button,
    // which takes its own Enter.
    void enterPressesThePagesDefaultButton()
    {
        createWindow();
        STEP_ACTIVATE();
        window->LSource->setText(QStringLiteral("/srv/Cabinet/"));
        // Setting the caption alone does not update the buttons; the page display has to run for
        // Next to be enabled and take Enter.
        window->FormShow();
        // Running the page display again leaves the keyboard where it was.
        QCOMPARE(QApplication::focusWidget(), window->SbRechercherSource);
        QVERIFY(window->Button1->isDefault());
        QVERIFY(!window->BtExecuter->isDefault());
        // Away from the search button, Enter goes on to the next page.
        window->SbRechercherSource->clearFocus();
        // No widget has the focus now, so the key is sent to the window itself.
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(Main::Step, 1);

        // The options page: the keyboard is on the first box.
        QCOMPARE(QApplication::focusWidget(), window->CBLetters);
        QVERIFY(window->BtExecuter->isDefault());
        QVERIFY(!window->Button1->isDefault());
        // No element is ticked, so Execute stops at a message, which shows that Enter reached it
        // without starting a purge.
        dialogs->messageAnswers.append(mrOk);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs->kinds(), QStringList{u"MessageDlg"_s});
        QCOMPARE(dialogs->shown.last().text, u"Veuillez préciser les éléments à supprimer."_s);

        // In the backup folder field too.
        window->CheckBox1->setChecked(true);
        window->Edit1->setText(QString());
        window->Edit1->setFocus();
        dialogs->messageAnswers.append(mrOk);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        // A second box proves that Enter in the field pressed Execute again.
        QCOMPARE(dialogs->kinds().size(), 2);

        // A focused push button takes Enter for itself.
        window->BtFermer->setFocus();
        // Answering no keeps the window open for the last check. Of the two buttons involved, the
        // close question shows that the focused one won over the default one.
        dialogs->messageAnswers.append(mrNo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs->shown.last().text, u"Voulez-vous fermer le programme ?"_s);
        QVERIFY(window->isVisible());

        // With a modifier Enter is not the default button's.
        window->CBLetters->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
        // Still the three boxes from before: Shift+Enter opened nothing.
        QCOMPARE(dialogs->kinds().size(), 3);
    }

    // A base folder longer than its frame shows its beginning and end around
    // "…", and whole in the tooltip; the purge still reads the whole folder.
    void longBasePathIsElidedInTheMiddle_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("base frame") << 0;
        QTest::newRow("title band") << 1;
    }

    void longBasePathIsElidedInTheMiddle()
    {
        QFETCH(int, step);
        createWindow();
        STEP_ACTIVATE();
        ElidedLabel *label = window->LSource;
        QString whole = LongPath;
        SetLabelCaption(window->LSource, LongPath);
        if (step == 1) {
            goToOptionsPage(LongPath, QStringLiteral("4,5"));
            label = window->Label7;
            // The title band shows the path behind a prefix, and the text, the shown ends and the
            // tooltip are all compared with the prefix included.
            whole = u"Base sélectionnée : "_s + LongPath;
        }
        QCOMPARE(label->text(), whole);
        QVERIFY(label->isElided());
        const QString shown = label->shownText();
        QVERIFY2(shown.contains(u'…'), qPrintable(shown));
        // Twelve characters must survive at the front: "/srv/partage" in the base frame, "Base
        // sélecti" in the title band.
        QVERIFY2(shown.startsWith(whole.left(12)), qPrintable(shown));
        QVERIFY2(shown.endsWith(u"2024/"_s), qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        // Within its frame, left of the search button.
        const auto *frame = qobject_cast<QFrame *>(label->parentWidget());
        QVERIFY(frame->contentsRect().contains(label->geometry()));
        // The label's right edge is taken into PMain's coordinates, where the search button's x is
        // counted. The title band has no such neighbour.
        if (step == 0)
            QVERIFY(label->mapTo(window->PMain, QPoint(label->width(), 0)).x() <=
                    window->SbRechercherSource->x());
        QCOMPARE(hoverToolTip(label), whole);

        // The options are read from the label's full text; taken from the elided one, the purge
        // would look for a folder with "…" in its name.
        QCOMPARE(window->purgeOptions().baseFolder, QFile::encodeName(LongPath));
    }

    void shortBasePathShowsWhole()
    {
        createWindow();
        STEP_ACTIVATE();
        SetLabelCaption(window->LSource, QStringLiteral("/srv/Cabinet/"));
        QVERIFY(!window->LSource->isElided());
        QCOMPARE(window->LSource->shownText(), QStringLiteral("/srv/Cabinet/"));
        // A caption that fits gets exactly the size it asks for and needs no tooltip, as the next
        // check confirms.
        QCOMPARE(window->LSource->size(), window->LSource->sizeHint());
        QCOMPARE(hoverToolTip(window->LSource), QString());
        // A longer caption afterwards is elided; a short one again shows whole.
        SetLabelCaption(window->LSource, LongPath);
        // The label is reused for several bases, so the elided state must follow each new caption
        // in both directions.
        QVERIFY(window->LSource->isElided());
        SetLabelCaption(window->LSource, NoBaseSelected);
        QVERIFY(!window->LSource->isElided());
        QCOMPARE(hoverToolTip(window->LSource), QString());
    }

    // The progress dialog is a window of its own over the main window, which
    // a run disables while the dialog stays usable.
    void theProgressDialogStaysAboveTheMainWindow()
    {
        createWindow();
        auto *progress = new TProgressDlg(window.get());
        QCOMPARE(progress->parentWidget(), window.get());
        QVERIFY(progress->isWindow());
        progress->resetGauge();
        progress->show();
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        QVERIFY(progress->windowHandle());
        // The transient parent is the native link by which the window system keeps the dialog
        // above the main window; the QWidget parent checked above is a separate matter.
        QCOMPARE(progress->windowHandle()->transientParent(), window->windowHandle());

        window->setEnabled(false);
        // Disabling a widget disables its children as well, and this dialog is a child of the
        // window. It must still come out enabled, or a run could not be cancelled.
        QVERIFY(progress->isEnabled());
        QVERIFY(progress->BtAnnuler->isEnabled());
        // The cancel button asks first; the stop is requested after a yes.
        dialogs->messageAnswers.append(mrYes);
        QTest::mouseClick(progress->BtAnnuler, Qt::LeftButton);
        QCOMPARE(dialogs->kinds(), QStringList{u"MessageDlg"_s});
        QVERIFY(progress->stopRequested());
        window->setEnabled(true);
        QVERIFY(progress->isEnabled());
        // Hidden, it hands the keyboard back to the main window.
        progress->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(progress));
        progress->hide();
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        // Disabled on purpose, it stays disabled.
        progress->setEnabled(false);
        QVERIFY(!progress->isEnabled());
    }

    void pageDisplayIsIdempotentOnTheBasePage()
    {
        createWindow();
        const QString before = Snapshot(*window);
        window->FormShow();
        QCOMPARE(Snapshot(*window), before);
        // Showing the window again must end in the same display as calling FormShow directly.
        window->hide();
        window->show();
        QCOMPARE(Snapshot(*window), before);
    }

    void optionsPageShowsTheSelectedBase()
    {
        createWindow();
        // A message left from connecting to the base, which the options page has to clear.
        window->Label3->setText(QStringLiteral("Connexion à la base de données..."));
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4,5"));
        QCOMPARE(Main::Step, 1);
        QVERIFY(window->PSelect->isVisible());
        QVERIFY(!window->PMain->isVisible());
        QVERIFY(!window->LTitre1->isVisible());
        QVERIFY(!window->LTitre2->isVisible());
        QVERIFY(window->Label7->isVisible());
        QVERIFY(window->Label8->isVisible());
        QVERIFY(window->Image3->isVisible());
        QCOMPARE(window->Label7->text(), QStringLiteral("Base sélectionnée : /srv/Cabinet/"));
        QCOMPARE(window->Label8->text(), QStringLiteral("Version : 4,5"));
        // The label must grow with its new, longer caption; at the size of the old one the path
        // would be cut.
        QCOMPARE(window->Label7->size(), window->Label7->sizeHint());
        QCOMPARE(window->Label3->text(), QString());
        QVERIFY(!window->Button1->isEnabled());
        QVERIFY(window->BtExecuter->isEnabled());
        QVERIFY(window->BtFermer->isEnabled());

        const QString before = Snapshot(*window);
        // The second run must change nothing, for instance not put the prefix in front of Label7
        // again.
        window->FormShow();
        QCOMPARE(Snapshot(*window), before);
    }

    void nextAndExecuteFollowTheStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("nextEnabled");
        QTest::addColumn<bool>("executeEnabled");
        QTest::newRow("no base") << 0 << QStringLiteral("Sélectionner la base") << false << false;
        QTest::newRow("base chosen") << 0 << QStringLiteral("/srv/Cabinet/") << true << false;
        // The caption is compared exactly with the text for no base. Another letter case, a
        // missing accent or a trailing blank makes it a different text, which counts as a chosen
        // base.
        QTest::newRow("other letter case")
            << 0 << QStringLiteral("sélectionner la base") << true << false;
        QTest::newRow("no accent") << 0 << QStringLiteral("Selectionner la base") << true << false;
        QTest::newRow("trailing blank")
            << 0 << QStringLiteral("Sélectionner la base ") << true << false;
        QTest::newRow("last step with base")
            << 1 << QStringLiteral("/srv/Cabinet/") << false << true;
        // On the last step the caption no longer matters: Execute is on and Next is off with or
        // without a base.
        QTest::newRow("last step without base")
            << 1 << QStringLiteral("Sélectionner la base") << false << true;
    }

    void nextAndExecuteFollowTheStep()
    {
        QFETCH(int, step);
        QFETCH(QString, caption);
        QFETCH(bool, nextEnabled);
        QFETCH(bool, executeEnabled);
        createWindow();
        window->LSource->setText(caption);
        // The step is set directly rather than through Next, so that step and caption can be
        // combined freely.
        Main::Step = step;
        window->FormShow();
        QCOMPARE(window->Button1->isEnabled(), nextEnabled);
        QCOMPARE(window->BtExecuter->isEnabled(), executeEnabled);
        QVERIFY(window->BtFermer->isEnabled());
    }

    void performedNextRunsWhileDisabled()
    {
        createWindow();
        QVERIFY(!window->Button1->isEnabled());
        window->LSource->setText(QStringLiteral("/srv/Cabinet/"));
        // A direct call does not pass through the button's enabled state, and the handler moves on
        // without checking it. Code that calls it must make sure itself that a base is chosen.
        window->Button1Click();
        QCOMPARE(Main::Step, 1);
        QVERIFY(window->PSelect->isVisible());
    }

    void nextButtonClickAdvances()
    {
        createWindow();
        window->LSource->setText(QStringLiteral("/srv/Cabinet/"));
        // Needed before the mouse click: this run enables Button1, and a disabled button ignores
        // clicks.
        window->FormShow();
        QVERIFY(window->Button1->isEnabled());
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        QCOMPARE(Main::Step, 1);
        QVERIFY(window->PSelect->isVisible());
        QVERIFY(!window->Button1->isEnabled());
    }

    void moveOptionShowsTheBackupFolder()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        const QString initial = window->Edit1->text();
        QVERIFY(!window->Panel2->isVisible());

        QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        QVERIFY(window->CheckBox1->isChecked());
        QVERIFY(window->Panel2->isVisible());
        QCOMPARE(window->Edit1->text(), initial);

        // The typed folder must survive hiding and showing the panel, so unticking the box may not
        // reset the field.
        window->Edit1->setText(QStringLiteral("/mnt/sauvegarde"));
        QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        QVERIFY(!window->Panel2->isVisible());
        QCOMPARE(window->Edit1->text(), QStringLiteral("/mnt/sauvegarde"));

        // Ticked from code this time: the panel follows the state of the box and not just a mouse
        // click.
        window->CheckBox1->setChecked(true);
        QVERIFY(window->Panel2->isVisible());
        QCOMPARE(window->Edit1->text(), QStringLiteral("/mnt/sauvegarde"));
        QVERIFY(window->purgeOptions().move);
        QCOMPARE(window->purgeOptions().backupFolder, QByteArray("/mnt/sauvegarde"));
    }

    void otherCheckBoxesChangeNothingElse()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        const QString before = Snapshot(*window);
        for (QCheckBox *box : {window->CBLetters, window->CBDocs, window->CBImages})
            QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(window->CBLetters->isChecked() && window->CBDocs->isChecked() &&
                window->CBImages->isChecked());
        // The snapshot does not hold the check marks, so it must be equal even though three boxes
        // have changed.
        QCOMPARE(Snapshot(*window), before);
        QVERIFY(!window->Panel2->isVisible());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void folderBrowserSetsTheBackupFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << QStringLiteral("/srv/Sauvegarde")
                                << QStringLiteral("/srv/Sauvegarde/");
        QTest::newRow("folder with blank")
            << QStringLiteral("/srv/Mes sauvegardes") << QStringLiteral("/srv/Mes sauvegardes/");
        // A chosen folder gets a slash at its end, but the root is already one and must not become
        // "//".
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    }

    void folderBrowserSetsTheBackupFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        window->CheckBox1->setChecked(true);
        // An existing folder in the field does not change where the browser starts.
        window->Edit1->setText(programDir->path());
        dialogs->folderAnswers.append(chosen);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        QCOMPARE(dialogs->kinds(), QStringList{QStringLiteral("Folder")});
        QCOMPARE(dialogs->shown.first().caption, QStringLiteral("Choisir un dossier :"));
        // Both start folders are passed empty, although the field names a folder that exists.
        QCOMPARE(dialogs->shown.first().root, QString());
        QCOMPARE(dialogs->shown.first().directory, QString());
        QCOMPARE(window->Edit1->text(), expected);
    }

    void cancelledFolderBrowserKeepsTheText()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        window->CheckBox1->setChecked(true);
        window->Edit1->setText(QStringLiteral("/mnt/ailleurs"));
        dialogs->folderAnswers.append(std::nullopt);
        window->Button2Click();
        QCOMPARE(dialogs->kinds(), QStringList{QStringLiteral("Folder")});
        // Cancelling leaves the typed folder untouched, without a slash added.
        QCOMPARE(window->Edit1->text(), QStringLiteral("/mnt/ailleurs"));
    }

    void closeAsksAndFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("yes") << int(mrYes) << true;
        QTest::newRow("no") << int(mrNo) << false;
        // Closing the question by its own close box counts as a yes; a no is what keeps the
        // program open.
        QTest::newRow("close box") << int(mrCancel) << true;
    }

    void closeAsksAndFollowsTheAnswer()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet/"), QStringLiteral("4"));
        window->CheckBox1->setChecked(true);
        window->Edit1->setText(QStringLiteral("/mnt/sauvegarde"));
        // Written after the window is built, because building it already removes these files and
        // the test could not tell the two removals apart.
        for (const QByteArray &name : LockNames)
            WriteFile(programDir->filePath(QString::fromLatin1(name)));
        const QString before = Snapshot(*window);

        dialogs->messageAnswers.append(ModalResult(answer));
        QTest::mouseClick(window->BtFermer, Qt::LeftButton);

        QCOMPARE(dialogs->shown.size(), 1);
        const TestDialogs::Shown &box = dialogs->shown.first();
        QCOMPARE(box.kind, QStringLiteral("MessageDlg"));
        QCOMPARE(box.caption, QStringLiteral("Confirmation"));
        QCOMPARE(box.text, QStringLiteral("Voulez-vous fermer le programme ?"));
        QCOMPARE(box.buttons, QStringList({QStringLiteral("&Oui"), QStringLiteral("&Non")}));

        QCOMPARE(!window->isVisible(), closes);
        // The lock files go exactly when the window closes: after a no they must all still be
        // there, since the program goes on.
        for (const QByteArray &name : LockNames)
            QCOMPARE(QFile::exists(programDir->filePath(QString::fromLatin1(name))), !closes);
        if (!closes) {
            QCOMPARE(Snapshot(*window), before);
            QVERIFY(window->CheckBox1->isChecked());
            QCOMPARE(window->Edit1->text(), QStringLiteral("/mnt/sauvegarde"));
            // A later click asks again.
            dialogs->messageAnswers.append(mrYes);
            // The first refusal must leave nothing behind that suppresses the question or the
            // closing.
            window->BtFermerClick();
            QCOMPARE(dialogs->shown.size(), 2);
            QVERIFY(!window->isVisible());
        }
    }

    void performedCloseRunsWhileDisabled()
    {
        createWindow();
        window->BtFermer->setEnabled(false);
        dialogs->messageAnswers.append(mrYes);
        // As with Next, the handler itself does not look at whether its button is enabled.
        window->BtFermerClick();
        QCOMPARE(dialogs->kinds(), QStringList{QStringLiteral("MessageDlg")});
        QVERIFY(!window->isVisible());
    }

    void theProgressDialogGoesWithTheMainWindow()
    {
        createWindow();
        // It has no parent, so it is not hidden along with an owner; the main window's closing has
        // to take it down. Left open, it would keep the application without its main window.
        TProgressDlg progress;
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        // close is called on the window itself and not through BtFermer, so no answer to the
        // closing question is queued.
        QVERIFY(window->close());
        QVERIFY(!progress.isVisible());
    }

    void closingOnTheBasePageWithoutLockFiles()
    {
        createWindow();
        dialogs->messageAnswers.append(mrYes);
        window->BtFermerClick();
        // The question is the one box shown: lock files that do not exist are not reported as an
        // error.
        QCOMPARE(dialogs->kinds(), QStringList{QStringLiteral("MessageDlg")});
        QVERIFY(!window->isVisible());
    }

    void closingLeavesTheBaseFolderAlone()
    {
        QTemporaryDir baseDir;
        QVERIFY(baseDir.isValid());
        createWindow();
        for (const QByteArray &name : LockNames) {
            // The same names go into both folders, so the checks can tell a removal by folder from
            // a removal by name. They are written after the window is built, which would have
            // removed the first set.
            WriteFile(programDir->filePath(QString::fromLatin1(name)));
            WriteFile(baseDir.filePath(QString::fromLatin1(name)));
        }
        // A separate file on a case-sensitive file system, which this check relies on; where case
        // is ignored, both spellings would name one file.
        WriteFile(programDir->filePath(QStringLiteral("paradox.lck")));
        goToOptionsPage(QFile::decodeName(FolderOf(baseDir)), QStringLiteral("4"));
        dialogs->messageAnswers.append(mrYes);
        window->BtFermerClick();
        for (const QByteArray &name : LockNames) {
            QVERIFY(!QFile::exists(programDir->filePath(QString::fromLatin1(name))));
            QVERIFY(QFile::exists(baseDir.filePath(QString::fromLatin1(name))));
        }
        // The names are exact: another spelling is another file.
        QVERIFY(QFile::exists(programDir->filePath(QStringLiteral("paradox.lck"))));
    }

    void startUpRemovesStaleLockFiles()
    {
        for (const QByteArray &name : LockNames)
            WriteFile(programDir->filePath(QString::fromLatin1(name)));
        // Begins with a lock file's name but is longer, so it would be lost if names were matched
        // by their beginning.
        WriteFile(programDir->filePath(QStringLiteral("PDOXUSRS.LCK.bak")));
        // The window is built but not shown: the removal belongs to its construction.
        window = std::make_unique<TFMain>(FolderOf(*programDir));
        for (const QByteArray &name : LockNames)
            QVERIFY(!QFile::exists(programDir->filePath(QString::fromLatin1(name))));
        QVERIFY(QFile::exists(programDir->filePath(QStringLiteral("PDOXUSRS.LCK.bak"))));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void aLockFileThatCannotGoLeavesTheOthersToBeRemoved()
    {
        // A folder in place of the first name cannot be deleted as a file.
        QVERIFY(QDir(programDir->path()).mkpath(QStringLiteral("PARADOX.LCK/inside")));
        WriteFile(programDir->filePath(QStringLiteral("PDOXUSRS.LCK")));
        WriteFile(programDir->filePath(QStringLiteral("PDOXUSRS.NET")));
        window = std::make_unique<TFMain>(FolderOf(*programDir));
        // The folder stays with its contents. The failure on this name is passed over without a
        // dialog, and the two other files still go.
        QVERIFY(QFileInfo(programDir->filePath(QStringLiteral("PARADOX.LCK"))).isDir());
        QVERIFY(!QFile::exists(programDir->filePath(QStringLiteral("PDOXUSRS.LCK"))));
        QVERIFY(!QFile::exists(programDir->filePath(QStringLiteral("PDOXUSRS.NET"))));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void startUpPointsTheSessionAtTheProgramFolder()
    {
        createWindow();
        // The default session belongs to the whole process and keeps its folders after the window
        // is gone, so each new window must set them again.
        QCOMPARE(Session::Default().NetFileDir(), QFile::decodeName(FolderOf(*programDir)));
        QCOMPARE(Session::Default().PrivateDir(), QFile::decodeName(FolderOf(*programDir)));
    }

    void aProgramFolderThatCannotBePrivateOpensNormally()
    {
        // The folder is named but not created, which is what makes it unusable as a private
        // folder.
        const QByteArray missing = FolderOf(*programDir) + "missing/";
        // Read before the window is built: the session may still hold the folder of an earlier
        // test, so no fixed value can be expected.
        const QString privateBefore = Session::Default().PrivateDir();
        window = std::make_unique<TFMain>(missing);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(dialogs->shown.isEmpty());
        // The two settings differ: the net file folder takes the path although it does not exist,
        // while the private folder refuses it and keeps its previous value.
        QCOMPARE(Session::Default().NetFileDir(), QFile::decodeName(missing));
        QCOMPARE(Session::Default().PrivateDir(), privateBefore);
        QVERIFY(window->PMain->isVisible());
    }

    void settingsComeFromTheOptionsPage()
    {
        createWindow();
        goToOptionsPage(QStringLiteral("/srv/Cabinet é/"), QStringLiteral("4"));
        // Without the tick the move is off, yet the backup folder is still filled in from the
        // field, so callers have to look at move first.
        QVERIFY(!window->purgeOptions().move);
        // The path is turned into file name bytes, where é becomes the two UTF-8 bytes c3 and a9.
        QCOMPARE(window->purgeOptions().baseFolder, QByteArray("/srv/Cabinet \xc3\xa9/"));
        QCOMPARE(window->purgeOptions().backupFolder,
                 QFile::encodeName(QDir::homePath()) + "/Ostrivanel.SAV");
        window->CheckBox1->setChecked(true);
        window->CBImages->setChecked(true);
        const PurgeOptions options = window->purgeOptions();
        QVERIFY(options.move);
        // Ticking one box must set its own choice and neither of the others, which would show two
        // boxes wired crosswise.
        QVERIFY(options.choices.images && !options.choices.letters && !options.choices.docs);
    }

    void acceleratorsActOnEnabledButtons()
    {
        createWindow();
        STEP_ACTIVATE();
        // Next is disabled on the base page without a base: Alt+S does nothing.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(Main::Step, 0);
        // The answer no is queued before Alt+F, so the window stays open and its visibility can be
        // checked after the question.
        dialogs->messageAnswers.append(mrNo);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        // Waits because a shortcut presses the button a moment after the key. The single entry
        // also shows that the earlier Alt+S opened nothing.
        QTRY_COMPARE(dialogs->kinds(), QStringList{QStringLiteral("MessageDlg")});
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
