#include "app/Main.h"

#include "app/Application.h"
#include "app/DesignFont.h"
#include "app/Dialogs.h"
#include "app/FProgress.h"
#include "app/Pictures.h"
#include "app/WindowPlacement.h"
#include "common/Common.h"
#include "db/Session.h"
#include "db/engine/EngineSession.h"
#include "db/engine/LockFiles.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QShowEvent>

void SetLabelCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

namespace {

// The text colour is the control's own while it is enabled; disabled, it greys as usual.
void SetColours(QWidget *widget, const QColor &text, const QColor &background = QColor())
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
    }
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

} // namespace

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
}

TFMain::~TFMain()
{
    // The login handler goes before the connection does.
    DbSource.setLoginHandler(nullptr);
}

void TFMain::applyDesignLook()
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);

    setFont(DesignFont(11));
    for (QPushButton *button : {BtFermer, BtExecuter}) {
        button->setFont(DesignFont(13));
        SetColours(button, black);
    }
    Button1->setFont(DesignFont(13));

    SetColours(PTitre, palette().color(QPalette::WindowText), white);
    Label7->setFont(DesignFont(16));
    SetColours(Label7, black);
    Label8->setFont(DesignFont(13));
    SetColours(Label8, black);

    Label3->setFont(DesignFont(16));
    LSource->setFont(DesignFont(16));
    SetColours(LSource, black);

    Panel3->setFont(DesignFont(16, true));
    SetColours(Panel3, white, palette().color(QPalette::Dark));
    ScrollBox1->setFont(DesignFont(13));

    const QPixmap folder = FolderPicture();
    Image1->setPixmap(folder);
    Image3->setPixmap(folder);
    SbRechercherSource->setIcon(QIcon(SearchPicture()));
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
}

void TFMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowForm(*this, event, [this] { FormShow(); });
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
    Label3->clear();
    PMain->hide();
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
    Table1.Close();
    Query1.Close();
    DbSource.setConnected(false);
    RemoveLockFiles(m_programFolder, ProgramLockFileNames());
    close();
}
