#include "app/FProgress.h"

#include "app/Application.h"
#include "app/DesignFont.h"
#include "app/Dialogs.h"
#include "app/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <limits>

TProgressDlg *ProgressDlg = nullptr;

namespace {

const QString StopQuestion =
    QStringLiteral("Voulez-vous vraiment interrompre la purge\u00A0? Les fichiers déjà traités le "
                   "restent\u00A0; le journal dit lesquels.");

} // namespace

TProgressDlg::TProgressDlg(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    // A dialog border without window menu or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(501, 90);
    // Hidden, it must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    setFont(DesignFont(11));
    setCursor(Qt::WaitCursor);
    PEtat->setCursor(Qt::WaitCursor);
    Gauge1->setCursor(Qt::WaitCursor);
    // The one thing to click while the run works.
    BtAnnuler->setCursor(Qt::ArrowCursor);
    connect(BtAnnuler, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtAnnulerClick(); }); });

    Gauge1->setProgress(70);
    // Sky blue reads under the gauge's inverted text on light and dark button faces alike.
    Gauge1->setForeColor(QColor(166, 202, 240));
    Gauge1->setBackColor(palette().color(QPalette::Button));
    Gauge1->setFont(DesignFont(11));

    if (!ProgressDlg)
        ProgressDlg = this;
}

TProgressDlg::~TProgressDlg()
{
    if (ProgressDlg == this)
        ProgressDlg = nullptr;
}

void TProgressDlg::FormShow()
{
    raise();
    activateWindow();
}

void TProgressDlg::BtAnnulerClick()
{
    if (m_stopRequested)
        return;
    if (MessageDlg(StopQuestion, mtConfirmation, mbYes | mbNo, mbNo) != mrYes)
        return;
    m_stopRequested = true;
    // Asked once: the run stops after the file in hand.
    BtAnnuler->setEnabled(false);
}

void TProgressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ShowForm(*this, event, [this] { FormShow(); });
}

void TProgressDlg::setVisible(bool visible)
{
    const bool hadTheKeyboard = !visible && isActiveWindow();
    QDialog::setVisible(visible);
    // The keyboard goes back to the main window, as a window manager would do.
    if (hadTheKeyboard && parentWidget() && parentWidget()->isVisible())
        parentWidget()->activateWindow();
}

void TProgressDlg::closeEvent(QCloseEvent *event)
{
    // Only the program hides the dialog; it goes when the main window closes.
    event->ignore();
}

void TProgressDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (BtAnnuler->isVisible() && BtAnnuler->isEnabled())
            RunHandler([this] { BtAnnulerClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // The run disables the main window, and with it its child windows;
        // the dialog stays usable so that Annuler can be pressed.
        if (!isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
            setEnabled(true);
        break;
    case QEvent::PaletteChange:
        Gauge1->setBackColor(palette().color(QPalette::Button));
        break;
    default:
        break;
    }
}

void TProgressDlg::enterPhase(PurgePhase phase)
{
    m_phase = phase;
    PurgeProgress::enterPhase(phase);
}

void TProgressDlg::setStatusText(const QString &text)
{
    PEtat->setText(text);
    m_pumpDue = true;
}

void TProgressDlg::resetGauge()
{
    Gauge1->setProgress(0);
    Gauge1->setMaxValue(0);
    m_stopRequested = false;
    BtAnnuler->setEnabled(true);
}

void TProgressDlg::raiseMaximum(int count)
{
    const qint64 raised = qint64(Gauge1->MaxValue()) + count;
    Gauge1->setMaxValue(int(qMin<qint64>(raised, std::numeric_limits<int>::max())));
}

void TProgressDlg::stepProgress()
{
    const int shown = Gauge1->PercentDone();
    if (Gauge1->Progress() < std::numeric_limits<int>::max())
        Gauge1->setProgress(Gauge1->Progress() + 1);
    // A gauge that moved is worth painting at once.
    if (Gauge1->PercentDone() != shown)
        m_pumpDue = true;
}

void TProgressDlg::processMessages()
{
    // Handling messages after every file of a big base would cost more than
    // the purge itself: they are handled at most every 50 ms, and always
    // right after a new status text or a move of the gauge.
    if (!m_pumpDue && m_sincePump.isValid() && m_sincePump.elapsed() < kPumpMilliseconds)
        return;
    m_pumpDue = false;
    m_sincePump.start();
    QCoreApplication::processEvents();
}
