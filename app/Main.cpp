#include "app/Main.h"

#include "app/Application.h"
#include "app/DesignFont.h"
#include "app/Dialogs.h"
#include "app/FProgress.h"
#include "app/Pictures.h"
#include "app/WindowPlacement.h"
#include "common/Common.h"
#include "db/BaseConnect.h"
#include "db/Session.h"
#include "db/engine/EngineSession.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QShowEvent>

void SetLabelCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

TFMain::TFMain(const QByteArray &programFolder, QWidget *parent)
    : QWidget(parent), DbSource(Session::Default()), Table1(Session::Default()),
      Query1(Session::Default()), m_programFolder(programFolder),
      m_baseSetup(Session::Default(), programFolder, Main::DatabaseKind, Main::BaseDatabaseName)
{
    setupUi(this);
    // Single-line border, fixed size: window menu, close box and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(601, 487);
    applyDesignLook();

    Edit1->setText(QDir::homePath() + QStringLiteral("/Ostrivanel.SAV"));

    OpenDialog1.Filter = QStringLiteral("Base Ostrivanel|Vortanix.ver");
    OpenDialog1.InitialDir = DefaultBaseSearchFolder();
    OpenDialog1.AllowMultiSelect = true;
    Table1.setDatabaseName(QStringLiteral("DbDest"));
    DbSource.setLoginHandler(&m_loginHandler);

    connectHandlers();
    RunHandler([this] { FormCreate(); });
    loadKeptOptions();
}

TFMain::~TFMain()
{
    // The login handler goes before the connection does.
    DbSource.setLoginHandler(nullptr);
}

void TFMain::applyDesignLook()
{
    // Colours are palette roles, so that a dark desktop palette stays
    // readable; the default palette gives the design's white title band and
    // black captions.
    setFont(DesignFont(11));
    for (QPushButton *button : {BtFermer, BtExecuter, Button1, BtApercu}) {
        button->setFont(DesignFont(13));
        // Enter presses the focused button; elsewhere, the page's default one.
        button->setAutoDefault(true);
    }
    Button2->setAutoDefault(true);

    // The band and the labels on it take the colours of a text field.
    PTitre->setBackgroundRole(QPalette::Base);
    keepBandsWhileDisabled();
    Label7->setFont(DesignFont(16));
    Label8->setFont(DesignFont(13));

    Label3->setFont(DesignFont(16));
    LSource->setFont(DesignFont(16));

    Panel3->setFont(DesignFont(16, true));
    Panel3->setBackgroundRole(QPalette::Dark);
    Panel3->setForegroundRole(QPalette::BrightText);
    ScrollBox1->setFont(DesignFont(13));

    const QPixmap folder = FolderPicture();
    Image1->setPixmap(folder);
    Image3->setPixmap(folder);
    SbRechercherSource->setIcon(QIcon(SearchPicture()));
}

void TFMain::keepBandsWhileDisabled()
{
    // A run disables the window: its captions grey, but the title band keeps
    // its ground and the heading stays as it is. Each palette holds only its
    // own roles; every other role follows the window's.
    QPalette band;
    band.setColor(QPalette::Disabled, QPalette::Base,
                  palette().color(QPalette::Active, QPalette::Base));
    PTitre->setPalette(band);

    // White on the shadow colour, as designed; the shadow colour is darker
    // than the window in any palette, and dark in a dark one.
    QPalette heading;
    heading.setColor(QPalette::BrightText, Qt::white);
    heading.setColor(QPalette::Disabled, QPalette::Dark,
                     palette().color(QPalette::Active, QPalette::Dark));
    Panel3->setPalette(heading);
}

void TFMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        keepBandsWhileDisabled();
}

void TFMain::connectHandlers()
{
    connect(BtFermer, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtFermerClick(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button2Click(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { RunHandler([this] { CheckBox1Click(); }); });
    connect(SbRechercherSource, &QToolButton::clicked, this,
            [this] { RunHandler([this] { SbRechercherSourceClick(); }); });
    connect(BtExecuter, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtExecuterClick(); }); });
    connect(BtApercu, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtApercuClick(); }); });
    connect(BtRestaurer, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtRestaurerClick(); }); });
}

void TFMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowForm(*this, event, [this] { FormShow(); });
}

void TFMain::keyPressEvent(QKeyEvent *event)
{
    // What a dialog does with Enter: the search button when it has the
    // focus (push buttons take their own Enter), else the page's default button.
    const bool enter =
        event->modifiers() == Qt::NoModifier
            ? event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            : event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter;
    if (enter) {
        QAbstractButton *target = nullptr;
        if (focusWidget() == SbRechercherSource)
            target = SbRechercherSource;
        else
            target = defaultButton();
        if (target && target->isVisible() && target->isEnabled())
            target->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QPushButton *TFMain::defaultButton() const
{
    for (QPushButton *button : {Button1, BtExecuter}) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // Disabled, the window is in the middle of a purge run, which must end first.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The program ends with its main window; the progress dialog goes with it.
    if (event->isAccepted() && ProgressDlg)
        ProgressDlg->hide();
}

void TFMain::FormCreate()
{
    Label3->clear();
    Main::Step = 0;
    Main::LastStep = 1;
    PrepareEngineSession(Session::Default(), m_programFolder);
}

void TFMain::FormShow()
{
    // The keyboard goes to a page's first control when that page comes up.
    const bool pageChanges = Main::Step == 0   ? PMain->isHidden()
                             : Main::Step == 1 ? PSelect->isHidden()
                                               : false;
    const bool focusElsewhere = pageChanges || !focusWidget();
    Label3->clear();
    // Only the page that goes is hidden: hiding the one that stays would
    // take the keyboard focus away from it.
    if (Main::Step != 0)
        PMain->hide();
    if (Main::Step != 1)
        PSelect->hide();

    // The page fills the space between the title panel and the button bar.
    const int top = PTitre->geometry().bottom() + 1;
    const QRect pageArea(0, top, width(), PBottom->y() - top);

    if (Main::Step == 0) {
        PMain->setGeometry(pageArea);
        PMain->show();
        showPageTitle(true);
    }
    if (Main::Step == 1) {
        PSelect->setGeometry(pageArea);
        PSelect->show();
        SetLabelCaption(Label7, QStringLiteral("Base sélectionnée : ") + LSource->text());
        SetLabelCaption(Label8, QStringLiteral("Version : ") + Main::BaseVersion);
        showPageTitle(false);
    }

    Button1->setEnabled(Main::Step != Main::LastStep && LSource->text() != NoBaseSelected);
    BtExecuter->setEnabled(Main::Step == Main::LastStep);
    BtApercu->setVisible(Main::Step == Main::LastStep);
    // Enter goes on to the next page, and on the last one executes.
    Button1->setDefault(Main::Step != Main::LastStep);
    BtExecuter->setDefault(Main::Step == Main::LastStep);

    if (focusElsewhere) {
        if (Main::Step == 0)
            SbRechercherSource->setFocus();
        else if (Main::Step == 1)
            CBLetters->setFocus();
    }
}

void TFMain::showPageTitle(bool basePage)
{
    LTitre1->setVisible(basePage);
    LTitre2->setVisible(basePage);
    Label7->setVisible(!basePage);
    Label8->setVisible(!basePage);
    Image3->setVisible(!basePage);
}

void TFMain::Button1Click()
{
    ++Main::Step;
    FormShow();
}

void TFMain::Button2Click()
{
    QString folder;
    if (SelectDirectory(QStringLiteral("Choisir un dossier :"), QString(), folder))
        Edit1->setText(QFile::decodeName(AddBackslash(QFile::encodeName(folder))));
}

void TFMain::CheckBox1Click()
{
    Panel2->setVisible(CheckBox1->isChecked());
}

void TFMain::BtFermerClick()
{
    if (MessageDlg(QStringLiteral("Voulez-vous fermer le programme ?"), mtConfirmation,
                   mbYes | mbNo) == mrNo)
        return;
    DisconnectBase(DbSource, Table1, Query1, m_programFolder);
    close();
}
