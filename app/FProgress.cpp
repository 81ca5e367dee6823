#include "app/FProgress.h"

#include "app/DesignFont.h"
#include "app/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <limits>

TProgressDlg *ProgressDlg = nullptr;

TProgressDlg::TProgressDlg(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    // A dialog border without window menu or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(501, 53);
    // Hidden, it must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    setFont(DesignFont(11));
    setCursor(Qt::WaitCursor);
    PEtat->setCursor(Qt::WaitCursor);
    Gauge1->setCursor(Qt::WaitCursor);

    Gauge1->setProgress(70);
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

void TProgressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ShowForm(*this, event, [this] { FormShow(); });
}

void TProgressDlg::closeEvent(QCloseEvent *event)
{
    // Only the program hides the dialog; it goes when the main window closes.
    event->ignore();
}

void TProgressDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::setStatusText(const QString &text)
{
    PEtat->setText(text);
}

void TProgressDlg::resetGauge()
{
    Gauge1->setProgress(0);
    Gauge1->setMaxValue(0);
}

void TProgressDlg::raiseMaximum(int count)
{
    const qint64 raised = qint64(Gauge1->MaxValue()) + count;
    Gauge1->setMaxValue(int(qMin<qint64>(raised, std::numeric_limits<int>::max())));
}

void TProgressDlg::stepProgress()
{
    if (Gauge1->Progress() < std::numeric_limits<int>::max())
        Gauge1->setProgress(Gauge1->Progress() + 1);
}

void TProgressDlg::processMessages()
{
    QCoreApplication::processEvents();
}
