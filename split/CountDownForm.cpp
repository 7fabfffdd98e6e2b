// SPDX-License-Identifier: GPL-3.0-or-later
#include "CountDownForm.h"

#include "base/Platform.h"
#include "ui_Countdown.h"

#include <QShowEvent>
#include <QStyle>

TCountDownForm::TCountDownForm(QWidget* owner, PowerControl* power)
    : FixedDialog(owner, true), m_ui(std::make_unique<Ui::TCountDownForm>()), m_power(power)
{
    m_ui->setupUi(this);
    FixSize(376, 106);
    m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // The timer ticks once per second, so from a count of 10 it takes ten ticks to reach 0.
    m_tmrCountdown.setInterval(1000);
    connect(&m_tmrCountdown, &QTimer::timeout, this, &TCountDownForm::tmrCountdownTimer);
    connect(m_ui->btnDoNow, &QPushButton::clicked, this, &TCountDownForm::btnDoNowClick);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TCountDownForm::btnCancelClick);
}

TCountDownForm::~TCountDownForm() = default;

void TCountDownForm::Prepare(int action, const QString& nowCaption, const QString& messagePrefix)
{
    m_action = action;
    m_ui->btnDoNow->setText(nowCaption);
    m_prefix = messagePrefix;
}

void TCountDownForm::showEvent(QShowEvent* event)
{
    FixedDialog::showEvent(event); // disables the main window
    if (event->spontaneous()) {
        return;
    }
    // Enter and Space stop the countdown; acting at once takes a deliberate click.
    m_ui->btnCancel->setFocus(Qt::OtherFocusReason);
    // Each showing restarts the count at 10, whatever an earlier showing left.
    m_ui->labMessage->setText(m_prefix + QStringLiteral(" 10 seconds."));
    m_secondsLeft = 10;
    m_tmrCountdown.start();
}

void TCountDownForm::tmrCountdownTimer()
{
    // The count drops before the label is updated, so the first tick shows 9 and the last shows 0
    // before the action runs.
    --m_secondsLeft;
    m_ui->labMessage->setText(m_prefix + u' ' + QString::number(m_secondsLeft) +
                              QStringLiteral(" seconds."));
    // At zero the timer stops first so the action runs only once; the dialog itself stays shown.
    if (m_secondsLeft == 0) {
        m_tmrCountdown.stop();
        btnDoNowClick();
    }
}

void TCountDownForm::btnDoNowClick()
{
    // The countdown goes on: a refused power-off leaves the dialog counting down to 0.
    if (m_action == ExitProgram) {
        emit exitRequested();
    } else if (m_action == TurnOff && m_power) {
        m_power->PowerOff();
    }
}

void TCountDownForm::btnCancelClick()
{
    // Closing hides the dialog, and hideEvent then stops the timer and emits dismissed.
    close();
}

void TCountDownForm::hideEvent(QHideEvent* event)
{
    FixedDialog::hideEvent(event); // enables the main window
    // Hides that the window system reports spontaneously, such as minimizing, keep the countdown
    // running and emit nothing.
    if (event->spontaneous()) {
        return;
    }
    m_tmrCountdown.stop();
    emit dismissed();
}
